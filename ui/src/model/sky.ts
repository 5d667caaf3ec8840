// The sky view's drawing model: the room seen from above in a 1000-unit wide
// view, beams from the values, glyphs of effect fixtures, marks, bar bodies,
// the plan's truss zigzags and the selection helpers. No React here.
import type { AimFixture } from '../api/types';
import { beamFloorPoint, panTiltToAngles } from './aim';
import { fixtureSummary } from './color';
import { faceAngles, faceOf, type Plan } from './plan';
import { findMode, getProfile, to8 } from './profiles';
import type { Profile } from './profileTypes';
import { barLength, isPartEntry, programmerValue, type Fixture, type FixtureEntry } from './show';
import { currentMode, intensityOf, visualState } from './visual';
import { mapLabels, type MapLabels, type MapLabelStyle, type MapMark, type MapPoint, type Measure } from './labels';

export const VIEW_W = 1000;
/** Kinds that draw a glyph instead of a beam. */
const EFFECT_KINDS: readonly string[] = ['laser', 'effect', 'strobe', 'blinder', 'fog'];
const DEG = Math.PI / 180;

export interface SkyGeometry {
  /** Room size in metres. */
  w: number;
  d: number;
  /** View height in units (the width is always 1000). */
  H: number;
  /** View units per metre. */
  unit: number;
}

export function skyGeometry(plan: Plan): SkyGeometry {
  const w = plan.w > 0 ? plan.w : 1;
  const d = plan.d > 0 ? plan.d : 1;
  return { w, d, H: (VIEW_W * d) / w, unit: VIEW_W / w };
}

/** The unit vector of a direction angle in degrees: 0 toward +y (the audience), 90 toward +x. */
function dirVector(deg: number): { x: number; y: number } {
  return { x: Math.sin(deg * DEG), y: Math.cos(deg * DEG) };
}

const facingAngle = (f: FixtureEntry): number => faceAngles[faceOf(f)];

const modeHasAttr = (profile: Profile | undefined, f: FixtureEntry, attr: string): boolean => {
  const m = findMode(profile, f.mode);
  return !!m && Array.isArray(m.channels) && m.channels.some((c) => c && c.attr === attr);
};

export interface SkyBeam {
  id: number;
  /**
   * Polygon corners in view units, x then y: the triangle P, E + b·n, E − b·n,
   * or, for a beam landing under its own mark, its spot around E.
   */
  pts: number[];
  fill: string;
  opacity: number;
}

/**
 * The beam of one fixture drawn at `at` (room fractions), or null. `aim` is
 * the fixture's aim setup from its stored position (none for fixtures
 * without pan and tilt); `level` the grand master factor (0 in blackout).
 */
export function skyBeam(
  f: FixtureEntry, at: { x: number; y: number }, values: unknown, level: number, aim: AimFixture | undefined, plan: Plan, geo: SkyGeometry,
): SkyBeam | null {
  const profile = getProfile(f.profile);
  if (!profile || EFFECT_KINDS.includes(profile.kind)) return null;
  const i = intensityOf(profile, f, values);
  if (i * level <= 0.01 || shutterClosed(profile, f, values)) return null;
  const b = modeHasAttr(profile, f, 'zoom') ? 4 + (26 * programmerValue(values, f, 'zoom')) / 65535 : 4;
  const px = VIEW_W * at.x;
  const py = geo.H * at.y;
  let ex: number;
  let ey: number;
  let ux: number;
  let uy: number;
  let spot = false;
  if (!aim) {
    const u = dirVector(facingAngle(f));
    ux = u.x;
    uy = u.y;
    ex = px + 40 * ux;
    ey = py + 40 * uy;
  } else {
    const pan = programmerValue(values, f, 'pan');
    const tilt = programmerValue(values, f, 'tilt');
    const floor = beamFloorPoint(aim, pan, tilt, plan);
    if (floor) {
      ex = VIEW_W * floor.x;
      ey = geo.H * floor.y;
      const dist = Math.hypot(ex - px, ey - py);
      const len = Math.max(1, dist);
      ux = (ex - px) / len;
      uy = (ey - py) / len;
      // Near straight down the triangle has no length and hides under the mark.
      spot = dist < b + SPOT_RING;
    } else {
      const { theta, alpha } = panTiltToAngles(aim, pan, tilt);
      const len = beamLengthOffFloor(alpha);
      const u = dirVector(theta);
      ux = u.x;
      uy = u.y;
      ex = px + len * ux;
      ey = py + len * uy;
    }
  }
  // n = (−cos, sin) of the direction (sin, cos), i.e. (−uy, ux)
  const nx = -uy * b;
  const ny = ux * b;
  return {
    id: f.id,
    pts: spot ? spotPolygon(ex, ey, b + SPOT_RING) : [px, py, ex + nx, ey + ny, ex - nx, ey - ny],
    fill: fixtureSummary(f, values).hex,
    opacity: 0.15 + 0.6 * i * level,
  };
}

/** How far a spot under its own mark reaches past the beam's half width, so that it shows around the mark (radius 10). */
const SPOT_RING = 14;
const SPOT_SIDES = 24;

/** A round spot as a polygon of 24 corners. */
function spotPolygon(cx: number, cy: number, r: number): number[] {
  const out: number[] = [];
  for (let k = 0; k < SPOT_SIDES; k++) {
    const a = (2 * Math.PI * k) / SPOT_SIDES;
    out.push(cx + r * Math.cos(a), cy + r * Math.sin(a));
  }
  return out;
}

/**
 * A strobe channel at 8-bit 0..3 closes the shutter, unless the profile names
 * that value open, as the visual model reads it (many pars read 0 as
 * "Ouvert" or "Sans" strobe: their beam must show).
 */
function shutterClosed(profile: Profile | undefined, f: FixtureEntry, values: unknown): boolean {
  if (!modeHasAttr(profile, f, 'strobe')) return false;
  const s = to8(programmerValue(values, f, 'strobe'));
  if (s > 3) return false;
  const range = currentMode(profile, 'strobe', s);
  return !(range && /ouvert|sans|open/i.test(range.label));
}

/** Length of a beam that misses the floor, from its angle to straight down. */
export function beamLengthOffFloor(alpha: number): number {
  return 60 + 500 * Math.max(0, 1 - Math.abs(alpha - 90) / 90);
}

export type SkyGlyph =
  | { type: 'fog'; opacity: number; discs: { cx: number; cy: number; r: number }[] }
  | { type: 'flash'; cx: number; cy: number; r: number; fill: string; opacity: number }
  | { type: 'rays'; lines: { x1: number; y1: number; x2: number; y2: number; stroke: string }[]; opacity: number }
  | { type: 'dots'; dots: { cx: number; cy: number; fill: string }[]; opacity: number };

/** The glyph of a laser, effect, strobe, blinder or fog machine at time t (seconds), or null. */
export function skyEffectGlyph(f: FixtureEntry, at: { x: number; y: number }, values: unknown, level: number, t: number, geo: SkyGeometry): SkyGlyph | null {
  const profile = getProfile(f.profile);
  const kind = profile?.kind;
  if (!profile || !kind || !EFFECT_KINDS.includes(kind)) return null;
  const vs = visualState(profile, f, values, t);
  const p = vs.level * level;
  const phi = facingAngle(f);
  const px = VIEW_W * at.x;
  const py = geo.H * at.y;
  if (kind === 'fog') {
    const fog = vs.fog;
    if (fog <= 0.02) return null;
    const u = dirVector(phi);
    const discs = [0, 1, 2, 3].map((k) => {
      const e = 18 + k * (14 + 22 * fog) + ((12 * t) % 14);
      return { cx: px + e * u.x + 5 * Math.sin(t + k), cy: py + e * u.y, r: 9 + k * (6 + 10 * fog) };
    });
    return { type: 'fog', opacity: 0.18 + 0.4 * fog, discs };
  }
  if (p <= 0.01) return null;
  if (kind === 'strobe' || kind === 'blinder') {
    return { type: 'flash', cx: px, cy: py, r: 22 + 14 * p, fill: kind === 'strobe' ? '#FFFFFF' : '#FFD9A0', opacity: 0.25 + 0.55 * p };
  }
  const fallback = fixtureSummary(f, values).hex;
  const colorOf = (n: number) => (vs.colors && vs.colors.length ? vs.colors[n % vs.colors.length] : fallback);
  let n = 0;
  if (kind === 'laser') {
    const dir0 = vs.dir ? vs.dir[0] : 0;
    const lines: { x1: number; y1: number; x2: number; y2: number; stroke: string }[] = [];
    for (const fan of vs.fan) {
      for (let j = 0; j < fan.count; j++, n++) {
        const a = phi + dir0 + Math.sin(fan.rot + (2 * Math.PI * j) / fan.count) * 2.2 * fan.spread;
        const u = dirVector(a);
        lines.push({ x1: px, y1: py, x2: px + 150 * u.x, y2: py + 150 * u.y, stroke: colorOf(n) });
      }
    }
    return { type: 'rays', lines, opacity: 0.85 * p };
  }
  const dots: { cx: number; cy: number; fill: string }[] = [];
  for (const fan of vs.fan) {
    const r = (55 * fan.spread) / 26;
    for (let j = 0; j < fan.count; j++, n++) {
      const a = fan.rot + (2 * Math.PI * j) / fan.count;
      dots.push({ cx: px + r * Math.cos(a), cy: py + r * Math.sin(a), fill: colorOf(n) });
    }
  }
  return { type: 'dots', dots, opacity: 0.8 * p };
}

type MarkShape = 'diamond' | 'box' | 'dashed' | 'circle';

/** Body shape, corner radius of a box, and centre dot colour of a fixture mark by kind. */
export function markStyle(kind: string | undefined): { shape: MarkShape; corner: number; dot: string } {
  switch (kind) {
    case 'laser': return { shape: 'diamond', corner: 0, dot: '#19D14A' };
    case 'strobe':
    case 'blinder': return { shape: 'box', corner: 2, dot: '#FFFFFF' };
    case 'fog': return { shape: 'box', corner: 5, dot: '#c9c5d6' };
    case 'effect': return { shape: 'dashed', corner: 0, dot: '#9D9A92' };
    default: return { shape: 'circle', corner: 0, dot: '#9D9A92' };
  }
}

/** The body of a multi-part fixture: centre in view units, length in units and its rotation in SVG degrees. */
export function barBody(f: Fixture, partCount: number, centre: { x: number; y: number }, geo: SkyGeometry): { cx: number; cy: number; len: number; rot: number } {
  const len = Math.max(30, (barLength(getProfile(f.profile), partCount) * 1000) / geo.w + 18);
  return { cx: VIEW_W * centre.x, cy: geo.H * centre.y, len, rot: -facingAngle(f) };
}

/**
 * The centre of a bar during a move: its stored position moved by the
 * displacement of the first of its parts that has a preview.
 */
export function barCentre(f: Fixture, parts: FixtureEntry[], preview: ReadonlyMap<number, { x: number; y: number }> | null): { x: number; y: number } {
  if (preview) {
    for (const p of parts) {
      const at = preview.get(p.id);
      if (at) return { x: f.x + at.x - p.x, y: f.y + at.y - p.y };
    }
  }
  return { x: f.x, y: f.y };
}

/** The selection after a band: fixtures inside the rectangle (edges included), a part standing for its whole fixture. */
export function bandSelection(
  entries: readonly FixtureEntry[], rect: { x0: number; y0: number; x1: number; y1: number },
): number[] {
  const lx = Math.min(rect.x0, rect.x1);
  const hx = Math.max(rect.x0, rect.x1);
  const ly = Math.min(rect.y0, rect.y1);
  const hy = Math.max(rect.y0, rect.y1);
  const parents = new Set<number>();
  const out: number[] = [];
  const seen = new Set<number>();
  for (const e of entries) {
    if (e.x < lx || e.x > hx || e.y < ly || e.y > hy) continue;
    if (isPartEntry(e)) parents.add(e.parent);
    else if (!seen.has(e.id)) {
      seen.add(e.id);
      out.push(e.id);
    }
  }
  if (parents.size) {
    for (const e of entries) {
      if (isPartEntry(e) && parents.has(e.parent) && !seen.has(e.id)) {
        seen.add(e.id);
        out.push(e.id);
      }
    }
  }
  return out;
}

/** The header's pick buttons: every fixture, the 2nd, 4th… ("even") or the 1st, 3rd… ("odd"). */
export function pickIds(entries: readonly { id: number }[], which: 'all' | 'even' | 'odd'): number[] {
  if (which === 'all') return entries.map((e) => e.id);
  const rest = which === 'even' ? 1 : 0;
  return entries.filter((_, i) => i % 2 === rest).map((e) => e.id);
}

/** "{n} appareil(s)", then " · {k} sélectionné(s)" when the selection is not empty. */
export function skyHeaderText(fixtures: number, selected: number): string {
  const head = `${fixtures} appareil${fixtures > 1 ? 's' : ''}`;
  return selected > 0 ? `${head} · ${selected} sélectionné${selected > 1 ? 's' : ''}` : head;
}

/** True once the pointer has travelled 5 view units from the press (positions in room fractions). */
export function dragStarted(x0: number, y0: number, x: number, y: number, geo: SkyGeometry): boolean {
  return Math.hypot((x - x0) * VIEW_W, (y - y0) * geo.H) >= 5;
}

const clampEdge = (v: number) => Math.min(0.98, Math.max(0.02, v));

/** Where dragged fixtures are shown: each start position plus the displacement, kept 2 % inside the room. */
export function movePreview(start: ReadonlyMap<number, { x: number; y: number }>, dx: number, dy: number): Map<number, { x: number; y: number }> {
  const out = new Map<number, { x: number; y: number }>();
  for (const [id, p] of start) out.set(id, { x: clampEdge(p.x + dx), y: clampEdge(p.y + dy) });
  return out;
}

/** The sky view's labels: fixture names at 12 units, aim point and zone names at 13 beside their marks. */
export const skyLabelStyle: MapLabelStyle = {
  nameSize: 12, pointSize: 13, pointName: { dx: 20, dy: -16 }, zoneName: { dx: 18, dy: -14, below: 26 }, markR: 15, gap: 3, step: 15, left: 0, right: VIEW_W,
};

/** No name of the sky view is drawn smaller than this on the screen, in px: a name that has no room at that size is left out. */
export const MIN_NAME_PX = 9;

/**
 * The labels' style for a view drawn at `pxPerUnit` screen pixels per unit
 * (0 when not yet measured): the sizes above, raised where they would fall
 * under MIN_NAME_PX, with the gaps and the second line's step grown alike.
 */
export function skyLabelStyleAt(pxPerUnit: number): MapLabelStyle {
  const least = pxPerUnit > 0 ? MIN_NAME_PX / pxPerUnit : 0;
  const nameSize = Math.max(skyLabelStyle.nameSize, least);
  const grow = nameSize / skyLabelStyle.nameSize;
  return { ...skyLabelStyle, nameSize, pointSize: Math.max(skyLabelStyle.pointSize, least), gap: skyLabelStyle.gap * grow, step: skyLabelStyle.step * grow };
}

/** How far under its mark a name's baseline goes: `base` at the usual size, as much more as the text grew above it, so its top stays clear of the mark. */
export const nameDyAt = (base: number, style: MapLabelStyle): number => base + 0.95 * (style.nameSize - skyLabelStyle.nameSize);

export const skyLabels = (marks: readonly MapMark[], points: readonly MapPoint[], zones: readonly MapPoint[], measure: Measure, style: MapLabelStyle = skyLabelStyle): MapLabels =>
  mapLabels(marks, points, zones, [], measure, style);
