// The 3-D stage's geometry, apart from three.js: plan metres (x, y) become
// scene points (x, height, y); directions, ray slots, the crowd's places,
// the tubes' LEDs and the camera's home.
import type { Tube } from '../api/types';
import { distanceToItem, fromItemLocal, type Plan, type PlanItem } from './plan';
import type { Profile } from './profileTypes';

type Vec3 = [number, number, number];
const DEG = Math.PI / 180;

/** The unit vector of horizontal angle θ and angle α from straight down (degrees). */
export function beamDirection(theta: number, alpha: number): Vec3 {
  const a = alpha * DEG;
  const t = theta * DEG;
  return [Math.sin(a) * Math.sin(t), -Math.cos(a), Math.sin(a) * Math.cos(t)];
}

/** Ray slots prepared for a fixture: every ray its beams can split into. */
export function rayCapacity(p: Profile | undefined): number {
  if (!p) return 1;
  const b = p.beam3d;
  if (p.kind === 'laser') return 17;
  if (p.kind === 'effect' && b && typeof b.rays === 'number') return b.rays + Math.ceil(b.rays / 2) + 1;
  let n = 1;
  for (const facets of Object.values(b?.prisms ?? {})) n += facets + 1;
  if (b?.multipoint) n += 7;
  if (Array.isArray(b?.lenses)) n += Math.min(24, b!.lenses.length);
  return n;
}

export function hashNoise(n: number): number {
  const v = Math.sin(127.1 * n + 311.7) * 43758.5453;
  return v - Math.floor(v);
}

interface Person { x: number; y: number; z: number; scale: number; rot: number }

/** The stage a booth stands on: the first whose rectangle, turned as it is, holds the booth's centre. */
export const stageUnder = (plan: Plan, e: PlanItem): PlanItem | undefined =>
  plan.items.find((s) => s.kind === 'stage' && distanceToItem(s, { x: e.x, y: e.y }) === 0);

/** The audience on the dance floors (at most 90) and a DJ behind every booth. */
export function crowdSpots(plan: Plan): Person[] {
  const out: Person[] = [];
  let n = 0;
  let placed = 0;
  for (const f of plan.items) {
    if (f.kind !== 'floor') continue;
    for (let cx = -f.w / 2 + 0.45; cx <= f.w / 2 - 0.3 + 1e-9; cx += 1.05) {
      for (let cy = -f.d / 2 + 0.45; cy <= f.d / 2 - 0.3 + 1e-9; cy += 1.05) {
        n++;
        if (hashNoise(n) < 0.3 || placed >= 90) continue;
        const p = fromItemLocal(f, { x: cx + (hashNoise(n + 9) - 0.5) * 0.4, y: cy + (hashNoise(n + 17) - 0.5) * 0.4 });
        out.push({ x: p.x, y: 0, z: p.y, scale: 0.92 + 0.16 * hashNoise(n + 3), rot: 0.6 * hashNoise(n + 5) - 0.3 });
        placed++;
      }
    }
  }
  for (const b of plan.items) {
    if (b.kind !== 'booth') continue;
    const p = fromItemLocal(b, { x: 0, y: -b.d / 2 - 0.35 });
    out.push({ x: p.x, y: stageUnder(plan, b)?.h ?? 0, z: p.y, scale: 1, rot: 0 });
  }
  return out;
}

/** A tube's axis in the scene: its LEDs sit evenly between start and end, LED 0 nearest the start for "up". */
interface TubeSegment { start: Vec3; end: Vec3; led: number; dir: Tube['dir']; upright: boolean }

/**
 * Where every tube stands: matrix tubes upright along the stage's back, 1 cm
 * per LED, apart tubes lying on the floor in slots along its front (in the
 * room without a stage).
 */
export function tubeSegments(tubes: readonly Tube[], plan: Plan): TubeSegment[] {
  const stage = plan.items.find((i) => i.kind === 'stage');
  const span = stage ? 0.9 * stage.w : Math.min(0.6 * plan.w, 10);
  const N = Math.max(1, ...tubes.filter((t) => t.zone === 'matrix').map((t) => t.pos));
  const A = Math.max(1, ...tubes.filter((t) => t.zone === 'apart').map((t) => t.pos));
  // Points in the stage's frame (or the room's, centred on its width).
  const place = (u: number, v: number): { x: number; y: number } =>
    stage ? fromItemLocal(stage, { x: u, y: v }) : { x: plan.w / 2 + u, y: v };
  const backV = stage ? -stage.d / 2 + 0.35 : 0.6;
  const frontV = stage ? stage.d / 2 + 0.25 : 1.6;
  const foot = stage ? stage.h + 0.15 : 0.3;
  return tubes.map((t) => {
    const led = Math.max(0, t.led);
    if (t.zone === 'apart') {
      const s = span / A;
      const a = place(-span / 2 + (t.pos - 1) * s, frontV);
      const b = place(-span / 2 + (t.pos - 1) * s + 0.92 * s, frontV);
      return { start: [a.x, 0.08, a.y], end: [b.x, 0.08, b.y], led, dir: t.dir, upright: false };
    }
    const p = place(-span / 2 + ((t.pos - 0.5) / N) * span, backV);
    return { start: [p.x, foot, p.y], end: [p.x, foot + led * 0.01, p.y], led, dir: t.dir, upright: true };
  });
}

/** Scene position of every LED, tubes in table order, LEDs from the first. */
export function tubeLedPositions(tubes: readonly Tube[], plan: Plan): Float32Array {
  const segments = tubeSegments(tubes, plan);
  const out = new Float32Array(3 * segments.reduce((s, t) => s + t.led, 0));
  let k = 0;
  for (const { start, end, led, dir } of segments) {
    for (let j = 0; j < led; j++) {
      const f = ((dir === 'down' ? led - 1 - j : j) + 0.5) / led;
      for (let c = 0; c < 3; c++) out[k++] = start[c] + f * (end[c] - start[c]);
    }
  }
  return out;
}

/** The end caps of a tube: centres just past each end of an upright tube, at both ends of a lying one. */
export function tubeCaps(t: TubeSegment): Vec3[] {
  if (!t.upright) return [t.start, t.end];
  return [
    [t.start[0], t.start[1] - 0.02, t.start[2]],
    [t.end[0], t.end[1] + 0.02, t.end[2]],
  ];
}

/** A box that holds a fixture to its mount and does not turn with the head. */
interface FixedBody { size: Vec3; color: string; /** Metres up from the fixture's position (negative: down). */ lift: number }

const MOVING_KINDS = new Set(['beam', 'wash', 'spot']);

/**
 * The yoke of a moving head, or the bracket of any other whole fixture, placed
 * toward its mount: up for a hanging fixture, down for a standing one. Strobes,
 * blinders and fog machines have bodies of their own; parts hang from their bar.
 */
export function fixedBodies(kind: string, hasPan: boolean, isPart: boolean, hanging: boolean): FixedBody[] {
  const toMount = hanging ? 1 : -1;
  if (kind === 'strobe' || kind === 'blinder' || kind === 'fog') return [];
  if (MOVING_KINDS.has(kind) && hasPan) {
    const s = isPart ? 0.6 : 1;
    return [
      { size: [0.36 * s, 0.13 * s, 0.3 * s], color: '#2A2A33', lift: toMount * 0.3 * s },
      { size: [0.34 * s, 0.2 * s, 0.05 * s], color: '#24242C', lift: toMount * 0.14 * s },
    ];
  }
  if (isPart) return [];
  return [{ size: [0.06, 0.18, 0.2], color: '#24242C', lift: toMount * 0.12 }];
}

/** Where the camera starts: facing the first stage from beyond the first dance floor. */
export function cameraHome(plan: Plan, firstPoint: { x: number; y: number } | undefined): { position: Vec3; target: Vec3 } {
  const stage = plan.items.find((i) => i.kind === 'stage');
  const target: Vec3 = stage ? [stage.x, stage.h + 0.9, stage.y] : [plan.w / 2, 1.5, 0.5];
  const floor = plan.items.find((i) => i.kind === 'floor');
  if (floor) {
    const p = fromItemLocal(floor, { x: 0, y: floor.d / 2 + 4 });
    return { position: [p.x, 4.2, p.y], target };
  }
  const P = firstPoint ?? { x: plan.w / 2, y: plan.d * 0.72 };
  let dx = P.x - target[0];
  let dz = P.y - target[2];
  const len = Math.hypot(dx, dz);
  if (len < 0.1) {
    dx = 0;
    dz = 1;
  } else {
    dx /= len;
    dz /= len;
  }
  return { position: [P.x + 3.5 * dx, 2.8, P.y + 3.5 * dz], target };
}
