// The room plan: elements, mounts, snapping, resizing, placement of new
// fixtures and the quick plan. Pure functions; the default plan is shared
// and never changed in place.
import { clamp01, isRecord, listOf, roundStep } from './util';

type ItemKind = 'stage' | 'truss' | 'totem' | 'booth' | 'floor';
type TrussShape = 'line' | 'grid' | 'circle' | 't';
type Hang = 'up' | 'down';
export type Face = 'front' | 'right' | 'back' | 'left';

export interface PlanItem {
  id: number;
  kind: ItemKind | string;
  shape?: TrussShape | string;
  name: string;
  x: number;
  y: number;
  w: number;
  d: number;
  h: number;
  rot: number;
}
export interface Plan { w: number; d: number; items: PlanItem[] }
export interface FixtureMount { on?: number; hang?: Hang; face?: Face; z?: number }
export interface Zone { id: number; name: string; color: string; x: number; y: number; fixtures: number[] }
export interface ShowPoint { id: number; name: string; x: number; y: number }
export interface Point { x: number; y: number }

/** What the plan needs of a fixture record. */
export interface PlacedFixture { id?: number; name?: string; x: number; y: number; mount?: FixtureMount }

export interface SavedPlan {
  name: string;
  saved: string;
  plan: Plan;
  fixtures: { name: string; x: number; y: number; mount?: FixtureMount }[];
  points: ShowPoint[];
  zones: (Omit<Zone, 'fixtures'> & { fixtures: string[] })[];
}

export interface QuickPlanOptions {
  room: 'small' | 'medium' | 'large' | 'outdoor';
  stage: 'none' | 'small' | 'large';
  booth: 'stage' | 'front' | 'side' | 'none';
  truss: 'none' | 'stage' | 't' | 'grid' | 'circle';
  totems: 0 | 2 | 4;
  lights: 'truss' | 'totems' | 'floor' | 'keep';
}

export const quickPlanDefaults: Readonly<QuickPlanOptions> = Object.freeze({
  room: 'medium', stage: 'large', booth: 'stage', truss: 'stage', totems: 2, lights: 'truss',
});

const quickRoomSizes: Readonly<Record<QuickPlanOptions['room'], { w: number; d: number }>> = Object.freeze({
  small: { w: 10, d: 7 }, medium: { w: 15, d: 9 }, large: { w: 20, d: 12 }, outdoor: { w: 25, d: 16 },
});

export const itemKindNames: ReadonlyMap<string, string> = new Map([
  ['stage', 'Scène'], ['truss', 'Structure'], ['totem', 'Totem'], ['booth', 'Régie DJ'], ['floor', 'Piste de danse'],
]);

export const trussShapeNames: ReadonlyMap<string, string> = new Map([
  ['line', 'Longueur'], ['grid', 'Grille'], ['circle', 'Rond'], ['t', 'T'],
]);

export const faceAngles: Readonly<Record<Face, number>> = Object.freeze({ front: 0, right: 90, back: 180, left: -90 });

const TOLERANCE: [string, number][] = [['truss', 0.4], ['totem', 0.35], ['booth', 0], ['stage', 0]];

export function defaultItemSize(kind: string, shape: string = 'line'): { w: number; d: number; h: number } {
  switch (kind) {
    case 'stage': return { w: 6, d: 4, h: 0.8 };
    case 'totem': return { w: 0.5, d: 0.5, h: 2.5 };
    case 'booth': return { w: 2, d: 0.8, h: 1.1 };
    case 'floor': return { w: 8, d: 6, h: 0 };
    default:
      switch (shape) {
        case 'grid': return { w: 6, d: 4, h: 3.5 };
        case 'circle': return { w: 3, d: 3, h: 3.5 };
        case 't': return { w: 4, d: 2, h: 3.5 };
        default: return { w: 4, d: 0.3, h: 3.5 };
      }
  }
}

const item = (id: number, kind: ItemKind, name: string, x: number, y: number, w: number, d: number, h: number, shape?: TrussShape): PlanItem =>
  shape ? { id, kind, shape, name, x, y, w, d, h, rot: 0 } : { id, kind, name, x, y, w, d, h, rot: 0 };

function deepFreeze<T>(v: T): T {
  if (v && typeof v === 'object') {
    Object.values(v).forEach(deepFreeze);
    Object.freeze(v);
  }
  return v;
}

export const defaultPlan: Readonly<Plan> = deepFreeze({
  w: 15,
  d: 9,
  items: [
    item(1, 'floor', 'Piste de danse', 7.5, 6.5, 8, 4.5, 0),
    item(2, 'stage', 'Scène', 7.5, 2, 10, 3, 0.8),
    item(3, 'booth', 'Régie DJ', 7.5, 3, 2, 0.8, 1.9),
    item(4, 'truss', 'Structure 1', 7.5, 2.5, 10, 0.3, 3.5, 'line'),
  ],
});

/** A fresh, editable copy of the default plan. */
export const copyDefaultPlan = (): Plan => structuredClone(defaultPlan) as Plan;

/** The show's plan, or the default one; a plan whose items are not a list reads as having none. */
export function planOf(show: unknown): Plan {
  const p = isRecord(show) ? show.plan : undefined;
  if (!isRecord(p)) return defaultPlan as Plan;
  if (Array.isArray(p.items) && typeof p.w === 'number' && typeof p.d === 'number') return p as unknown as Plan;
  return {
    w: typeof p.w === 'number' && p.w > 0 ? p.w : defaultPlan.w,
    d: typeof p.d === 'number' && p.d > 0 ? p.d : defaultPlan.d,
    items: listOf<PlanItem>(p.items),
  };
}

export function newItemName(plan: Plan, kind: string): string {
  const base = itemKindNames.get(kind) ?? kind;
  const names = new Set(plan.items.map((i) => i.name));
  if ((kind === 'stage' || kind === 'booth' || kind === 'floor') && !names.has(base)) return base;
  let n = 1;
  while (names.has(`${base} ${n}`)) n++;
  return `${base} ${n}`;
}

export function nextItemId(plan: Plan): number {
  return plan.items.reduce((m, i) => Math.max(m, i.id), 0) + 1;
}

const rad = (deg: number) => (deg * Math.PI) / 180;

export function toItemLocal(e: PlanItem, p: Point): Point {
  const r = rad(e.rot || 0);
  const dx = p.x - e.x;
  const dy = p.y - e.y;
  return { x: dx * Math.cos(-r) - dy * Math.sin(-r), y: dx * Math.sin(-r) + dy * Math.cos(-r) };
}

export function fromItemLocal(e: PlanItem, p: Point): Point {
  const r = rad(e.rot || 0);
  return { x: e.x + p.x * Math.cos(r) - p.y * Math.sin(r), y: e.y + p.x * Math.sin(r) + p.y * Math.cos(r) };
}

const shapeOf = (e: PlanItem): string => (e.kind === 'truss' ? e.shape ?? 'line' : '');

export function trussSegments(e: PlanItem): [number, number, number, number][] {
  const hw = e.w / 2;
  const hd = e.d / 2;
  switch (shapeOf(e)) {
    case 'circle': return [];
    case 'grid': return [[-hw, -hd, hw, -hd], [hw, -hd, hw, hd], [hw, hd, -hw, hd], [-hw, hd, -hw, -hd]];
    case 't': return [[-hw, -hd, hw, -hd], [0, -hd, 0, hd]];
    default: return [[-hw, 0, hw, 0]];
  }
}

function nearestTrussPoint(e: PlanItem, local: Point, free = false): { x: number; y: number; dist: number } {
  const { x: u, y: v } = local;
  if (shapeOf(e) === 'circle') {
    let a = Math.atan2(v, u);
    if (!free) a = rad(roundStep((a * 180) / Math.PI, 15));
    const R = e.w / 2;
    return { x: Math.cos(a) * R, y: Math.sin(a) * R, dist: Math.abs(Math.hypot(u, v) - R) };
  }
  let best = { x: 0, y: 0, dist: Infinity };
  for (const [x1, y1, x2, y2] of trussSegments(e)) {
    let px: number;
    let py: number;
    if (y1 === y2) {
      const lo = Math.min(x1, x2);
      const hi = Math.max(x1, x2);
      px = Math.min(hi, Math.max(lo, u));
      if (!free) px = Math.min(hi, Math.max(lo, roundStep(px, 0.25)));
      py = y1;
    } else {
      const lo = Math.min(y1, y2);
      const hi = Math.max(y1, y2);
      py = Math.min(hi, Math.max(lo, v));
      if (!free) py = Math.min(hi, Math.max(lo, roundStep(py, 0.25)));
      px = x1;
    }
    const dist = Math.hypot(u - px, v - py);
    if (dist < best.dist) best = { x: px, y: py, dist };
  }
  return best;
}

export function distanceToItem(e: PlanItem, p: Point): number {
  const l = toItemLocal(e, p);
  if (e.kind === 'truss') return nearestTrussPoint(e, l, true).dist;
  return Math.hypot(Math.max(0, Math.abs(l.x) - e.w / 2), Math.max(0, Math.abs(l.y) - e.d / 2));
}

export function findMountItem(plan: Plan, p: Point): PlanItem | undefined {
  for (const [kind, tol] of TOLERANCE) {
    let best: PlanItem | undefined;
    let bestDist = Infinity;
    for (const e of plan.items) {
      if (e.kind !== kind) continue;
      const dist = distanceToItem(e, p);
      if (dist <= tol + 0.000001 && dist < bestDist) {
        best = e;
        bestDist = dist;
      }
    }
    if (best) return best;
  }
  return undefined;
}

export function fixtureRoomPoint(plan: Plan, f: PlacedFixture): Point {
  return { x: f.x * plan.w, y: f.y * plan.d };
}

const mountOf = (f: PlacedFixture): FixtureMount => (isRecord(f.mount) ? f.mount : {});

export function mountItemOf(plan: Plan, f: PlacedFixture): PlanItem | undefined {
  const on = mountOf(f).on;
  if (on === 0) return undefined;
  if (typeof on === 'number') {
    const e = plan.items.find((i) => i.id === on);
    if (e && e.kind !== 'floor') return e;
  }
  return findMountItem(plan, fixtureRoomPoint(plan, f));
}

export function hangOf(plan: Plan, f: PlacedFixture): Hang {
  const h = mountOf(f).hang;
  if (h === 'up' || h === 'down') return h;
  return mountItemOf(plan, f)?.kind === 'truss' ? 'down' : 'up';
}

export function faceOf(f: PlacedFixture): Face {
  const face = mountOf(f).face;
  return face === 'right' || face === 'back' || face === 'left' ? face : 'front';
}

export function mountHeight(plan: Plan, f: PlacedFixture): number {
  const z = mountOf(f).z;
  if (typeof z === 'number') return z;
  const e = mountItemOf(plan, f);
  if (!e) return 0.35;
  const hanging = hangOf(plan, f) === 'down';
  switch (e.kind) {
    case 'truss': return Math.max(0.3, hanging ? e.h - 0.45 : e.h + 0.45);
    case 'totem': return Math.max(0.3, hanging ? e.h - 0.35 : e.h + 0.35);
    default: return e.h + 0.35;
  }
}

export function snapFixture(plan: Plan, p: Point, free = false): Point {
  const e = findMountItem(plan, p);
  let out: Point;
  if (e && e.kind === 'truss') {
    const n = nearestTrussPoint(e, toItemLocal(e, p), free);
    out = fromItemLocal(e, n);
  } else if (e && e.kind === 'totem') out = { x: e.x, y: e.y };
  else out = free ? { ...p } : { x: roundStep(p.x, 0.25), y: roundStep(p.y, 0.25) };
  return { x: Math.min(plan.w, Math.max(0, out.x)), y: Math.min(plan.d, Math.max(0, out.y)) };
}

export function snapOntoItem(e: PlanItem, p: Point): Point {
  const l = toItemLocal(e, p);
  if (e.kind === 'truss') return fromItemLocal(e, nearestTrussPoint(e, l, false));
  if (e.kind === 'totem') return { x: e.x, y: e.y };
  const cx = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);
  return fromItemLocal(e, { x: cx(l.x, -e.w / 2 + 0.3, e.w / 2 - 0.3), y: cx(l.y, -e.d / 2 + 0.3, e.d / 2 - 0.3) });
}

export function carryPoint(a: PlanItem, b: PlanItem, p: Point): Point {
  const l = toItemLocal(a, p);
  const sx = a.w === 0 ? 1 : b.w / a.w;
  const shape = shapeOf(a);
  let sy = 1;
  if (a.kind === 'truss' && shape === 'circle') sy = sx;
  else if (a.d > 0 && a.kind !== 'totem' && !(a.kind === 'truss' && shape === 'line')) sy = b.d / a.d;
  return fromItemLocal(b, { x: l.x * sx, y: l.y * sy });
}

export function itemHandles(e: PlanItem): { h: string; x: number; y: number }[] {
  const hw = e.w / 2;
  const hd = e.d / 2;
  if (e.kind === 'totem') return [];
  if (e.kind === 'truss') {
    switch (shapeOf(e)) {
      case 'line': return [{ h: 'w', x: -hw, y: 0 }, { h: 'e', x: hw, y: 0 }];
      case 'circle': return [{ h: 'n', x: 0, y: -hw }, { h: 'e', x: hw, y: 0 }, { h: 's', x: 0, y: hw }, { h: 'w', x: -hw, y: 0 }];
      case 't': return [{ h: 'w', x: -hw, y: -hd }, { h: 'e', x: hw, y: -hd }, { h: 's', x: 0, y: hd }];
    }
  }
  return [
    { h: 'nw', x: -hw, y: -hd }, { h: 'n', x: 0, y: -hd }, { h: 'ne', x: hw, y: -hd }, { h: 'e', x: hw, y: 0 },
    { h: 'se', x: hw, y: hd }, { h: 's', x: 0, y: hd }, { h: 'sw', x: -hw, y: hd }, { h: 'w', x: -hw, y: 0 },
  ];
}

export function hasEdgeHandles(e: PlanItem): boolean {
  return e.kind === 'stage' || e.kind === 'floor' || e.kind === 'booth' || (e.kind === 'truss' && shapeOf(e) === 'grid');
}

export function resizeItem(e: PlanItem, handle: string, local: Point, fine = false, keepRatio = false): { x: number; y: number; w: number; d: number } {
  const settle = (len: number, min: number) => Math.max(min, fine ? roundStep(len, 0.01) : roundStep(len, 0.5));
  const { x: u, y: v } = local;
  const shape = shapeOf(e);
  if (shape === 'circle') {
    const dia = settle(2 * Math.hypot(u, v), 1);
    return { x: e.x, y: e.y, w: dia, d: dia };
  }
  if (shape === 't') {
    if (handle === 'e' || handle === 'w') return { x: e.x, y: e.y, w: settle(2 * Math.abs(u), 1), d: e.d };
    const depth = settle(v + e.d / 2, 0.5);
    const c = fromItemLocal(e, { x: 0, y: -e.d / 2 + depth / 2 });
    return { x: c.x, y: c.y, w: e.w, d: depth };
  }
  const min = e.kind === 'booth' || e.kind === 'truss' ? 0.5 : 1;
  let left = -e.w / 2;
  let right = e.w / 2;
  let back = -e.d / 2;
  let front = e.d / 2;
  if (handle.includes('e')) right = left + settle(u - left, min);
  if (handle.includes('w')) left = right - settle(right - u, min);
  if (shape !== 'line') {
    if (handle.includes('s')) front = back + settle(v - back, min);
    if (handle.includes('n')) back = front - settle(front - v, min);
  }
  if (keepRatio && handle.length === 2 && e.d > 0) {
    const ratio = e.w / e.d;
    let W = right - left;
    let D = front - back;
    if (W / ratio > D) D = W / ratio;
    else W = D * ratio;
    if (handle.includes('e')) right = left + W;
    else left = right - W;
    if (handle.includes('s')) front = back + D;
    else back = front - D;
  }
  const c = fromItemLocal(e, { x: (left + right) / 2, y: (back + front) / 2 });
  return { x: c.x, y: c.y, w: right - left, d: shape === 'line' ? e.d : front - back };
}

const handleAngles: Record<string, number> = { e: 0, se: 45, s: 90, sw: 135, w: 180, nw: 225, n: 270, ne: 315 };

export function handleCursor(handle: string, rotation: number): string {
  const a = ((((handleAngles[handle] ?? 0) + rotation) % 180) + 180) % 180;
  if (a < 22.5 || a >= 157.5) return 'ew-resize';
  if (a < 67.5) return 'nwse-resize';
  if (a < 112.5) return 'ns-resize';
  return 'nesw-resize';
}

export function fixturesOnItem<F extends PlacedFixture>(plan: Plan, fixtures: F[], itemId: number): F[] {
  return listOf<F>(fixtures).filter((f) => mountItemOf(plan, f)?.id === itemId);
}

/** A length to hundredths, shortest form, decimal comma. */
export function formatLength(v: number): string {
  const r = roundStep(v, 0.01);
  return String(Math.round(r * 100) / 100).replace('.', ',');
}

export const formatMetres = (v: number): string => `${formatLength(v)} m`;

export function itemSizeText(e: PlanItem): string {
  const L = formatLength;
  switch (e.kind) {
    case 'truss': {
      const shape = shapeOf(e);
      const size = shape === 'line' ? `${L(e.w)} m` : shape === 'circle' ? `Ø ${L(e.w)} m` : shape === 't' ? `${L(e.w)} + ${L(e.d)} m` : `${L(e.w)} × ${L(e.d)} m`;
      return `${size} · à ${L(e.h)} m`;
    }
    case 'totem': return `${L(e.h)} m de haut`;
    case 'floor': return `${L(e.w)} × ${L(e.d)} m`;
    default: return `${L(e.w)} × ${L(e.d)} m · ${L(e.h)} m de haut`;
  }
}

export function pointAlongTruss(e: PlanItem, t: number): Point {
  const shape = shapeOf(e);
  let l: Point;
  if (shape === 'circle') {
    const a = rad(-90 + t * 360);
    l = { x: Math.cos(a) * e.w / 2, y: Math.sin(a) * e.w / 2 };
  } else if (shape === 'grid') {
    const { w, d } = e;
    const s = t * 2 * (w + d);
    if (s < w) l = { x: -w / 2 + s, y: -d / 2 };
    else if (s - w < d) l = { x: w / 2, y: -d / 2 + (s - w) };
    else if (s - w - d < w) l = { x: w / 2 - (s - w - d), y: d / 2 };
    else l = { x: -w / 2, y: d / 2 - (s - w - d - w) };
  } else if (shape === 't') l = { x: -e.w / 2 + t * e.w, y: -e.d / 2 };
  else l = { x: -e.w / 2 + t * e.w, y: 0 };
  return fromItemLocal(e, l);
}

const toFractions = (plan: Plan, p: Point): Point => ({ x: clamp01(p.x / plan.w), y: clamp01(p.y / plan.d) });

export function placeNewFixtures(plan: Plan, fixtures: PlacedFixture[], n: number): Point[] {
  const all = listOf<PlacedFixture>(fixtures);
  const trusses = plan.items.filter((i) => i.kind === 'truss');
  if (trusses.length > 0) {
    let truss = trusses[0];
    let carried = fixturesOnItem(plan, all, truss.id);
    for (const t of trusses.slice(1)) {
      const c = fixturesOnItem(plan, all, t.id);
      if (c.length < carried.length) {
        truss = t;
        carried = c;
      }
    }
    if (carried.length === 0) return Array.from({ length: n }, (_, k) => toFractions(plan, pointAlongTruss(truss, (k + 0.5) / n)));
    const places = carried.map((f) => {
      const p = fixtureRoomPoint(plan, f);
      let best = 0;
      let dist = Infinity;
      for (let i = 0; i <= 100; i++) {
        const q = pointAlongTruss(truss, i / 100);
        const dd = Math.hypot(q.x - p.x, q.y - p.y);
        if (dd < dist) {
          dist = dd;
          best = i / 100;
        }
      }
      return best;
    });
    const out: Point[] = [];
    for (let k = 0; k < n; k++) {
      const s = [0, ...places, 1].sort((a, b) => a - b);
      let gap = -1;
      let at = 0;
      for (let i = 0; i + 1 < s.length; i++) {
        if (s[i + 1] - s[i] > gap) {
          gap = s[i + 1] - s[i];
          at = i;
        }
      }
      const t = Math.min(0.97, Math.max(0.03, (s[at] + s[at + 1]) / 2));
      places.push(t);
      out.push(toFractions(plan, pointAlongTruss(truss, t)));
    }
    return out;
  }
  const free = plan.items.filter((i) => i.kind === 'totem' && fixturesOnItem(plan, all, i.id).length === 0);
  const totems = free.slice(0, n).map((i) => toFractions(plan, { x: i.x, y: i.y }));
  const rest = n - Math.min(n, free.length);
  const stage = plan.items.find((i) => i.kind === 'stage');
  const y = stage ? stage.y + stage.d / 2 + 0.5 : 0.3 * plan.d;
  const start = stage ? stage.x - stage.w / 2 : 0.18 * plan.w;
  const width = stage ? stage.w : 0.64 * plan.w;
  const row = Array.from({ length: rest }, (_, k) => toFractions(plan, { x: start + ((k + 0.5) * width) / rest, y }));
  return [...totems, ...row];
}

interface QuickPlanResult {
  plan: Plan;
  placed: Map<number, { x: number; y: number; mount: FixtureMount }>;
  center: Point;
}

export function buildQuickPlan(o: QuickPlanOptions, fixtures: PlacedFixture[]): QuickPlanResult {
  const { w: W, d: D } = quickRoomSizes[o.room] ?? quickRoomSizes.medium;
  const items: PlanItem[] = [];
  const add = (kind: ItemKind, name: string, x: number, y: number, w: number, d: number, h: number, extra: Partial<PlanItem> = {}) => {
    const e: PlanItem = { id: items.length + 1, kind, ...(extra.shape ? { shape: extra.shape } : {}), name, x, y, w, d, h, rot: extra.rot ?? 0 };
    items.push(e);
    return e;
  };
  const clampX = (x: number) => Math.min(W - 0.5, Math.max(0.5, x));
  let stage: PlanItem | undefined;
  if (o.stage !== 'none') {
    const [sw, sd, sh] = o.stage === 'small' ? [4, 3, 0.6] : [Math.min(8, W - 4), 4, 0.8];
    stage = add('stage', 'Scène', W / 2, 0.5 + sd / 2, sw, sd, sh);
  }
  const F = stage ? stage.y + stage.d / 2 : 0.5;
  let T = F + 0.6;
  if (o.booth === 'stage' && stage) add('booth', 'Régie DJ', W / 2, F - 0.8, 2, 0.8, stage.h + 1.1);
  else if (o.booth === 'front' || o.booth === 'stage') {
    add('booth', 'Régie DJ', W / 2, F + 0.9, 2, 0.8, 1.1);
    T = F + 1.6;
  }
  const FW = Math.min(W - 4, 10);
  const FD = Math.max(3, Math.min(D - T - 0.8, 7));
  const floor = add('floor', 'Piste de danse', W / 2, T + FD / 2, FW, FD, 0);
  if (o.booth === 'side') add('booth', 'Régie DJ', clampX(floor.x + FW / 2 + 1.5), floor.y, 2, 0.8, 1.1, { rot: 90 });
  const TW = stage ? stage.w : 6;
  let truss: PlanItem | undefined;
  switch (o.truss) {
    case 'stage': truss = add('truss', 'Structure 1', W / 2, F - 0.3, TW, 0.3, 3.5, { shape: 'line' }); break;
    case 'grid': truss = add('truss', 'Structure 1', floor.x, floor.y, FW, FD, 3.5, { shape: 'grid' }); break;
    case 't': truss = add('truss', 'Structure 1', W / 2, F + 1.2, TW, 3, 3.5, { shape: 't' }); break;
    case 'circle': {
      const dia = Math.max(3, Math.round(0.6 * Math.min(FW, FD)));
      truss = add('truss', 'Structure 1', floor.x, floor.y, dia, dia, 3.5, { shape: 'circle' });
      break;
    }
  }
  const totems: PlanItem[] = [];
  if (o.totems === 2) {
    const y = stage ? F - 0.5 : floor.y - FD / 2 - 0.5;
    const s = (stage ? stage.w : FW) / 2 + 0.8;
    totems.push(add('totem', 'Totem 1', clampX(W / 2 - s), y, 0.5, 0.5, 2.5), add('totem', 'Totem 2', clampX(W / 2 + s), y, 0.5, 0.5, 2.5));
  } else if (o.totems === 4) {
    const dx = FW / 2 + 0.5;
    const dy = FD / 2 + 0.5;
    const corners: [number, number][] = [[-1, -1], [1, -1], [-1, 1], [1, 1]];
    corners.forEach(([sx, sy], i) => totems.push(add('totem', `Totem ${i + 1}`, clampX(floor.x + sx * dx), Math.min(D - 0.5, floor.y + sy * dy), 0.5, 0.5, 2.5)));
  }
  const plan: Plan = { w: W, d: D, items };
  const placed = new Map<number, { x: number; y: number; mount: FixtureMount }>();
  let mode: string = o.lights;
  if (mode === 'truss' && !truss) mode = totems.length > 0 ? 'totems' : 'floor';
  else if (mode === 'totems' && totems.length === 0) mode = truss ? 'truss' : 'floor';
  const list = mode === 'keep' ? [] : listOf<PlacedFixture>(fixtures);
  const E = list.length;
  list.forEach((f, k) => {
    let p: Point;
    if (mode === 'truss') p = pointAlongTruss(truss!, (k + 0.5) / E);
    else if (mode === 'totems') {
      const t = totems[k % totems.length];
      const H = Math.floor(k / totems.length);
      const shift = H === 0 ? 0 : (H % 2 === 1 ? 0.3 : -0.3) * Math.ceil(H / 2);
      p = { x: t.x + shift, y: t.y };
    } else p = { x: floor.x - FW / 2 + ((k + 0.5) * FW) / E, y: floor.y - FD / 2 - 0.4 };
    if (typeof f.id === 'number') placed.set(f.id, { x: clamp01(p.x / W), y: clamp01(p.y / D), mount: { face: 'front' } });
  });
  return { plan, placed, center: { x: floor.x / W, y: floor.y / D } };
}
