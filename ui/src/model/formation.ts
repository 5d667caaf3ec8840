// The formation of moving heads on the floor: where their beams land, the
// snapshot taken when a gesture starts, and the pan/tilt that moves the
// whole formation to a point while gathering or spreading it.
import type { AimFixture } from '../api/types';
import { panTiltToAngles, solvePanTilt } from './aim';
import type { Plan } from './plan';

export interface FloorPoint { x: number; y: number }
export interface Participant { id: number; setup: AimFixture; pan: number; tilt: number }
export interface FormationSnapshot { centre: FloorPoint; offsets: Map<number, FloorPoint> }

const DEG = Math.PI / 180;

/** Where a beam meets the floor, in metres; a beam above 80° from straight down counts as 80°. */
export function floorPointOf(a: AimFixture, pan: number, tilt: number): FloorPoint {
  const { theta, alpha } = panTiltToAngles(a, pan, tilt);
  const r = a.h * Math.tan(Math.min(alpha, 80) * DEG);
  return { x: a.x + r * Math.sin(theta * DEG), y: a.y + r * Math.cos(theta * DEG) };
}

export function formationMiddle(points: readonly FloorPoint[]): FloorPoint | null {
  if (!points.length) return null;
  let x = 0;
  let y = 0;
  for (const p of points) {
    x += p.x;
    y += p.y;
  }
  return { x: x / points.length, y: y / points.length };
}

export function takeSnapshot(parts: readonly Participant[]): FormationSnapshot | null {
  const pts = parts.map((p) => floorPointOf(p.setup, p.pan, p.tilt));
  const centre = formationMiddle(pts);
  if (!centre) return null;
  const offsets = new Map<number, FloorPoint>();
  parts.forEach((p, i) => offsets.set(p.id, { x: pts[i].x - centre.x, y: pts[i].y - centre.y }));
  return { centre, offsets };
}

/** Pan and tilt of every participant aimed at target + k × its offset. */
export function applyFormation(
  parts: readonly Participant[], snap: FormationSnapshot | null, target: FloorPoint, k: number,
): Record<number, { pan: number; tilt: number }> {
  const out: Record<number, { pan: number; tilt: number }> = {};
  if (!snap) return out;
  for (const p of parts) {
    const off = snap.offsets.get(p.id);
    if (!off) continue;
    out[p.id] = solvePanTilt(p.setup, target.x + k * off.x, target.y + k * off.y);
  }
  return out;
}

interface PadGeometry { g: number; left: number; top: number; width: number; height: number; plan: Plan }

/** Pixels per metre and the room's offset, the room centred in a pad of width × height pixels. */
export function padGeometry(width: number, height: number, plan: Plan): PadGeometry {
  const g = Math.max(1, Math.min((width - 8) / plan.w, (height - 8) / plan.d));
  return { g, left: (width - plan.w * g) / 2, top: (height - plan.d * g) / 2, width, height, plan };
}

export const padPoint = (pg: PadGeometry, p: FloorPoint): { left: number; top: number } => ({ left: pg.left + p.x * pg.g, top: pg.top + p.y * pg.g });

/** A pointer position in the pad back to metres, kept inside the room. */
export function padToRoom(pg: PadGeometry, px: number, py: number): FloorPoint {
  const x = (px - pg.left) / pg.g;
  const y = (py - pg.top) / pg.g;
  return { x: Math.min(pg.plan.w, Math.max(0, x)), y: Math.min(pg.plan.d, Math.max(0, y)) };
}
