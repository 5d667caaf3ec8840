// Edits of the room: fixtures' places, plan elements, aim points, zones and
// calibration, as pure functions that return a new document.
import type { Calibration } from './aim';
import { maxId, fixturesOf } from './patchEdits';
import {
  carryPoint, defaultItemSize, fixtureRoomPoint, fixturesOnItem, newItemName, nextItemId, planOf,
  type FixtureMount, type Plan, type PlanItem, type SavedPlan, type ShowPoint, type Zone,
} from './plan';
import type { Values } from './programmerEdits';
import {
  compactRecord, expandFixtures, homePointOf, newZoneName, parentFixtureId, placeFixtureOnPlan, pointsOf, programmerValue,
  zoneColors, type ShowDocument,
} from './show';
import { clamp01, listOf } from './util';

type Calibrations = Record<string, Calibration>;
const calibrationOf = (show: ShowDocument): Calibrations => ({ ...((show.calibration ?? {}) as Calibrations) });
const zonesIn = (show: ShowDocument): Zone[] => listOf<Zone>(show.zones);

/** The fixture with its mount replaced, compacted (no empty mount left). */
export function withMount<F extends { mount?: FixtureMount }>(f: F, mount: FixtureMount | undefined): F {
  const out = { ...f };
  const m = compactRecord(mount);
  if (m) out.mount = m;
  else delete out.mount;
  return out;
}

/**
 * Fixtures moved to room points (fractions), snapped to the plan; a part id
 * moves its whole fixture by the part's displacement unless the fixture has a target already.
 */
export function moveFixtures(show: ShowDocument, moves: Record<number, { x: number; y: number }>): ShowDocument | null {
  const plan = planOf(show);
  const byId = new Map(expandFixtures(show).map((e) => [e.id, e]));
  const own = new Map(fixturesOf(show).map((f) => [f.id, f]));
  const targets = new Map<number, { x: number; y: number }>();
  const ids = Object.keys(moves).map(Number).sort((a, b) => a - b);
  for (const id of ids) if (own.has(id)) targets.set(id, moves[id]);
  for (const id of ids) {
    if (own.has(id)) continue;
    const part = byId.get(id);
    const parent = own.get(parentFixtureId(id));
    if (!part || !parent || targets.has(parent.id)) continue;
    const p = moves[id];
    targets.set(parent.id, { x: parent.x + (p.x - part.x), y: parent.y + (p.y - part.y) });
  }
  if (!targets.size) return null;
  const list = fixturesOf(show).map((f) => {
    const t = targets.get(f.id);
    return t ? placeFixtureOnPlan(plan, f, t.x * plan.w, t.y * plan.d, false) : f;
  });
  return { ...show, fixtures: list };
}

export function placeFixture(show: ShowDocument, id: number, x: number, y: number, free: boolean): ShowDocument | null {
  const plan = planOf(show);
  const list = fixturesOf(show);
  if (!list.some((f) => f.id === id)) return null;
  return { ...show, fixtures: list.map((f) => (f.id === id ? placeFixtureOnPlan(plan, f, x, y, free) : f)) };
}

export function setMount(show: ShowDocument, id: number, changes: Partial<FixtureMount>): ShowDocument | null {
  const list = fixturesOf(show);
  if (!list.some((f) => f.id === id)) return null;
  return { ...show, fixtures: list.map((f) => (f.id === id ? withMount(f, { ...(f.mount ?? {}), ...changes }) : f)) };
}

// ---- aim points and zones ----

export function movePoint(show: ShowDocument, id: number, x: number, y: number): ShowDocument | null {
  const pts = pointsOf(show);
  if (!pts.some((p) => p.id === id)) return null;
  return { ...show, points: pts.map((p) => (p.id === id ? { ...p, x: clamp01(x), y: clamp01(y) } : p)) };
}

export function moveZone(show: ShowDocument, id: number, x: number, y: number): ShowDocument | null {
  const zones = zonesIn(show);
  if (!zones.some((z) => z.id === id)) return null;
  return { ...show, zones: zones.map((z) => (z.id === id ? { ...z, x: clamp01(x), y: clamp01(y) } : z)) };
}

/** A new aim point beside the first one. */
export function addPoint(show: ShowDocument, name: string): { show: ShowDocument; id: number } {
  const pts = pointsOf(show);
  const id = maxId(pts) + 1;
  const p: ShowPoint = { id, name, x: Math.min(0.95, pts[0].x + 0.12), y: pts[0].y };
  return { show: { ...show, points: [...pts, p] }, id };
}

export function renamePoint(show: ShowDocument, id: number, name: string): ShowDocument | null {
  const pts = pointsOf(show);
  if (!pts.some((p) => p.id === id)) return null;
  return { ...show, points: pts.map((p) => (p.id === id ? { ...p, name } : p)) };
}

/** Point 1 ("Centre") always stays. */
export function deletePoint(show: ShowDocument, id: number): ShowDocument | null {
  if (id === 1) return null;
  const pts = pointsOf(show);
  if (!pts.some((p) => p.id === id)) return null;
  return { ...show, points: pts.filter((p) => p.id !== id) };
}

/** A new zone with the first colour no zone uses. */
export function addZone(show: ShowDocument, at?: { x: number; y: number }): { show: ShowDocument; id: number } {
  const zones = zonesIn(show);
  const id = maxId(zones) + 1;
  const used = new Set(zones.map((z) => String(z.color).toUpperCase()));
  const color = zoneColors.find((c) => !used.has(c)) ?? zoneColors[zones.length % 8];
  const z: Zone = {
    id,
    name: newZoneName(show),
    color,
    x: clamp01(at?.x ?? 0.5 + 0.08 * (zones.length % 4) - 0.12),
    y: clamp01(at?.y ?? 0.62),
    fixtures: [],
  };
  return { show: { ...show, zones: [...zones, z] }, id };
}

export function updateZone(show: ShowDocument, id: number, changes: Partial<Zone>): ShowDocument | null {
  const zones = zonesIn(show);
  if (!zones.some((z) => z.id === id)) return null;
  return { ...show, zones: zones.map((z) => (z.id === id ? { ...z, ...changes, id } : z)) };
}

/** The zone goes; the key goes with the last one. */
export function removeZone(show: ShowDocument, id: number): ShowDocument {
  const zones = zonesIn(show).filter((z) => z.id !== id);
  const doc: ShowDocument = { ...show, zones };
  if (!zones.length) delete doc.zones;
  return doc;
}

/** The fixtures (parts count as their fixture) leave every zone and join zoneId. */
export function setZoneOf(show: ShowDocument, ids: readonly number[], zoneId: number): ShowDocument {
  const moved = [...new Set(ids.map(parentFixtureId))];
  const picked = new Set(moved);
  const zones = zonesIn(show).map((z) => {
    const kept = listOf<number>(z.fixtures).filter((id) => !picked.has(id));
    return { ...z, fixtures: z.id === zoneId ? [...kept, ...moved] : kept };
  });
  return { ...show, zones };
}

// ---- room and plan elements ----

/** A new room size (3..200 m); fixtures, points, zones and calibration keep their places in metres. */
export function setRoom(show: ShowDocument, w: number, d: number): ShowDocument {
  const plan = planOf(show);
  const nw = Math.min(200, Math.max(3, w));
  const nd = Math.min(200, Math.max(3, d));
  const fx = plan.w / nw;
  const fy = plan.d / nd;
  const scale = <T extends { x: number; y: number }>(p: T): T => ({ ...p, x: clamp01(p.x * fx), y: clamp01(p.y * fy) });
  const doc: ShowDocument = {
    ...show,
    plan: { ...plan, w: nw, d: nd },
    fixtures: fixturesOf(show).map(scale),
    points: pointsOf(show).map(scale),
  };
  if (Array.isArray(show.zones)) doc.zones = show.zones.map(scale);
  if (show.calibration) {
    const cal: Calibrations = {};
    for (const [k, c] of Object.entries(show.calibration as Calibrations)) {
      cal[k] = typeof c.calX === 'number' && typeof c.calY === 'number' ? { ...c, calX: c.calX * fx, calY: c.calY * fy } : c;
    }
    doc.calibration = cal;
  }
  return doc;
}

export function addItem(show: ShowDocument, kind: string, shape?: string, at?: { x: number; y: number }): { show: ShowDocument; id: number } {
  const plan = planOf(show);
  const id = nextItemId(plan);
  const half = (v: number) => Math.floor(v / 0.5 + 0.5) * 0.5;
  const sh = kind === 'truss' ? shape ?? 'line' : undefined;
  const item: PlanItem = {
    id,
    kind,
    ...(sh ? { shape: sh } : {}),
    name: newItemName(plan, kind),
    x: half(at?.x ?? plan.w / 2),
    y: half(at?.y ?? plan.d / 2),
    ...defaultItemSize(kind, sh),
    rot: 0,
  } as PlanItem;
  return { show: { ...show, plan: { ...plan, items: [...listOf<PlanItem>(plan.items), item] } }, id };
}

/** The element takes the changes; the fixtures it carries move with it. */
export function updateItem(show: ShowDocument, id: number, changes: Partial<PlanItem>, carried?: readonly number[]): ShowDocument | null {
  const plan = planOf(show);
  const old = listOf<PlanItem>(plan.items).find((i) => i.id === id);
  if (!old) return null;
  const item = { ...old, ...changes, id };
  const carriedIds = new Set(carried ?? fixturesOnItem(plan, fixturesOf(show), id).map((f) => f.id));
  const newPlan: Plan = { ...plan, items: listOf<PlanItem>(plan.items).map((i) => (i.id === id ? item : i)) };
  const list = fixturesOf(show).map((f) => {
    if (!carriedIds.has(f.id)) return f;
    const p = carryPoint(old, item, fixtureRoomPoint(plan, f));
    return { ...f, x: clamp01(p.x / newPlan.w), y: clamp01(p.y / newPlan.d) };
  });
  return { ...show, plan: newPlan, fixtures: list };
}

/** The element goes; fixtures mounted on it lose their `on`. */
export function removeItem(show: ShowDocument, id: number): ShowDocument {
  const plan = planOf(show);
  const list = fixturesOf(show).map((f) => (f.mount?.on === id ? withMount(f, { ...f.mount, on: undefined }) : f));
  return { ...show, plan: { ...plan, items: listOf<PlanItem>(plan.items).filter((i) => i.id !== id) }, fixtures: list };
}

/** A copy one metre to the right, or mirrored across the room. */
export function duplicateItem(show: ShowDocument, id: number, mirror = false): { show: ShowDocument; id: number } | null {
  const plan = planOf(show);
  const it = listOf<PlanItem>(plan.items).find((i) => i.id === id);
  if (!it) return null;
  let x = mirror ? plan.w - it.x : it.x + 1;
  if (mirror && Math.abs(x - it.x) < 0.3) x = it.x + 1;
  const nid = nextItemId(plan);
  const copy: PlanItem = { ...it, id: nid, name: newItemName(plan, it.kind), x: Math.min(plan.w, x), rot: mirror ? -it.rot : it.rot };
  return { show: { ...show, plan: { ...plan, items: [...listOf<PlanItem>(plan.items), copy] } }, id: nid };
}

export function applyPlan(
  show: ShowDocument,
  plan: Plan,
  placements?: Record<number, { x: number; y: number; mount?: FixtureMount }>,
  centre?: { x: number; y: number },
): ShowDocument {
  const list = fixturesOf(show).map((f) => {
    const p = placements?.[f.id];
    return p ? withMount({ ...f, x: p.x, y: p.y }, p.mount) : f;
  });
  const doc: ShowDocument = { ...show, plan, fixtures: list };
  if (centre) doc.points = pointsOf(show).map((p) => (p.id === 1 ? { ...p, x: centre.x, y: centre.y } : p));
  return doc;
}

/** A saved plan recalled: fixtures and zones matched by name, points by id. */
export function recallPlan(show: ShowDocument, saved: SavedPlan): ShowDocument {
  const byName = new Map<string, SavedPlan['fixtures'][number]>();
  for (const f of listOf<SavedPlan['fixtures'][number]>(saved.fixtures)) byName.set(f.name, f);
  const list = fixturesOf(show).map((f) => {
    const s = byName.get(f.name);
    return s ? withMount({ ...f, x: s.x, y: s.y }, s.mount) : f;
  });
  const savedPts = listOf<ShowPoint>(saved.points);
  const cur = pointsOf(show);
  const curIds = new Set(cur.map((p) => p.id));
  const points = [...cur.map((p) => savedPts.find((s) => s.id === p.id) ?? p), ...savedPts.filter((s) => !curIds.has(s.id))];
  const doc: ShowDocument = { ...show, fixtures: list, points, plan: structuredClone(saved.plan) };
  if (Array.isArray(saved.zones)) {
    const idOfName = new Map<string, number>();
    for (const f of list) idOfName.set(f.name, f.id);
    const zones = saved.zones.map((z) => ({
      ...z,
      fixtures: [...new Set(listOf<string>(z.fixtures).map((n) => idOfName.get(n)).filter((v): v is number => v !== undefined))],
    }));
    if (zones.length) doc.zones = zones;
    else delete doc.zones;
  }
  return doc;
}

// ---- calibration ----

/** The programmer's pan and tilt taken as each entry's centre, at its home point. */
export function calibrateCenter(show: ShowDocument, values: Values, ids: readonly number[]): { show: ShowDocument; count: number } {
  const byId = new Map(expandFixtures(show).map((e) => [e.id, e]));
  const cal = calibrationOf(show);
  let count = 0;
  for (const id of ids) {
    const e = byId.get(id);
    if (!e) continue;
    const home = homePointOf(show, id);
    cal[id] = { ...(cal[id] ?? {}), panC: programmerValue(values, e, 'pan'), tiltC: programmerValue(values, e, 'tilt'), calX: home.x, calY: home.y };
    count++;
  }
  return { show: { ...show, calibration: cal }, count };
}

export function setCalib(show: ShowDocument, ids: readonly number[], changes: Partial<Calibration>): ShowDocument {
  const cal = calibrationOf(show);
  for (const id of ids) cal[id] = compactRecord({ ...(cal[id] ?? {}), ...changes } as Calibration) ?? {};
  return { ...show, calibration: cal };
}

/** Each entry keeps only its window. */
export function clearCalib(show: ShowDocument, ids: readonly number[]): ShowDocument {
  const cal = calibrationOf(show);
  for (const id of ids) {
    const w = cal[id]?.window;
    cal[id] = w ? { window: w } : {};
  }
  return { ...show, calibration: cal };
}
