// What the stores take from the pure models. The show-document, plan, matrix,
// colour and aiming models are still being written; until they land, the
// small stand-ins below keep the stores working, and each goes as soon as
// its model exports the real one.
import type { AimFixture, AimPoint, AimSetup, EffectSpec, MatrixLook, ResolvedMatrixLook, Rgb } from '../api/types';
import { findControl, findMode, getProfile, modeHas, profileDefault, registerProfiles, type Profile } from '../model/profiles';
import { clamp01, isRecord, listOf } from '../model/util';

export { clamp01, isRecord, listOf };
export { findControl, findMode, getProfile, modeHas, profileDefault };
export { dimmerEffectKinds, colorAttrs, autoUseFamilies, isBuiltinProfile } from '../model/profiles';
export { registerProfiles };
export type { Profile, AutoUseFamily } from '../model/profiles';

// ---- document records ----

export interface FixtureMount { on?: number; hang?: 'up' | 'down'; face?: 'front' | 'right' | 'back' | 'left'; z?: number }
export interface Fixture {
  id: number;
  name: string;
  profile: string;
  mode: string;
  universe: number;
  address: number;
  x: number;
  y: number;
  mount?: FixtureMount;
  autoUse?: string[];
  [extra: string]: unknown;
}
export interface PartFixture extends Fixture { parent: number; part: string }
export type Entry = Fixture | PartFixture;

export interface Scene {
  id: number;
  name: string;
  fade: number;
  values: Record<string, number>;
  effects: EffectSpec[];
  matrix?: MatrixLook;
  swatch?: string;
  auto?: boolean;
  zone?: number;
  [extra: string]: unknown;
}
export interface Executor {
  id: number;
  name: string;
  named?: boolean;
  cues: number[];
  priority?: number;
  live?: string;
  auto?: boolean;
  zone?: number;
  [extra: string]: unknown;
}
export interface PositionSlot { name: string; values: Record<string, { pan: number; tilt: number }> }
export interface ShowPoint { id: number; name: string; x: number; y: number }
export interface Zone { id: number; name: string; color: string; x: number; y: number; fixtures: number[] }
export interface PlanItem {
  id: number;
  kind: string;
  shape?: string;
  name: string;
  x: number;
  y: number;
  w: number;
  d: number;
  h: number;
  rot: number;
}
export interface Plan { w: number; d: number; items: PlanItem[] }
export interface Calibration {
  panC?: number;
  tiltC?: number;
  calX?: number;
  calY?: number;
  window?: [number, number, number, number];
  [extra: string]: unknown;
}
export interface SavedPlan {
  name: string;
  saved: string;
  plan: Plan;
  fixtures: { name: string; x: number; y: number; mount?: FixtureMount }[];
  points: ShowPoint[];
  zones: (Omit<Zone, 'fixtures'> & { fixtures: string[] })[];
}
export interface ShowDocument {
  version: 1;
  name?: string;
  notes?: string;
  fixtures: Fixture[];
  profiles?: Profile[];
  plan?: Plan;
  points?: ShowPoint[];
  zones?: Zone[];
  scenes?: Scene[];
  executors?: Executor[];
  execCount?: number;
  positions?: (PositionSlot | null)[];
  shortcuts?: Record<string, unknown>;
  calibration?: Record<string, Calibration>;
  autoProg?: unknown;
  [extra: string]: unknown;
}

export const defaultShow: ShowDocument = Object.freeze({ version: 1, name: 'Nouveau show', fixtures: [] }) as ShowDocument;

// ---- identifiers ----

export const TUBE_BASE = 100_000;
export const PART_BASE = 1_000_000;
export const isTubeId = (id: number): boolean => id >= TUBE_BASE && id < PART_BASE;
export const tubeFixtureId = (i: number): number => TUBE_BASE + i;
export const partFixtureId = (f: number, p: number): number => PART_BASE + 64 * f + p;
export const isPartId = (id: number): boolean => id >= PART_BASE;
export const parentFixtureId = (id: number): number => (id >= PART_BASE ? Math.floor((id - PART_BASE) / 64) : id);
export const zonePointId = (zone: number | { id: number }): number => 1000 + (typeof zone === 'number' ? zone : zone.id);

export function isShowDocument(v: unknown): v is ShowDocument {
  return isRecord(v) && v.version === 1 && Array.isArray(v.fixtures);
}

// ---- plan (stand-ins) ----

export const defaultPlan: Plan = Object.freeze({
  w: 15,
  d: 9,
  items: [
    { id: 1, kind: 'floor', name: 'Piste de danse', x: 7.5, y: 6.5, w: 8, d: 4.5, h: 0, rot: 0 },
    { id: 2, kind: 'stage', name: 'Scène', x: 7.5, y: 2, w: 10, d: 3, h: 0.8, rot: 0 },
    { id: 3, kind: 'booth', name: 'Régie DJ', x: 7.5, y: 3, w: 2, d: 0.8, h: 1.9, rot: 0 },
    { id: 4, kind: 'truss', shape: 'line', name: 'Structure 1', x: 7.5, y: 2.5, w: 10, d: 0.3, h: 3.5, rot: 0 },
  ],
}) as Plan;

export function planOf(show: ShowDocument): Plan {
  return isRecord(show.plan) ? (show.plan as Plan) : defaultPlan;
}
export function nextItemId(plan: Plan): number {
  return Math.max(0, ...listOf<PlanItem>(plan.items).map((i) => i.id)) + 1;
}
const kindNames: Record<string, string> = { stage: 'Scène', truss: 'Structure', totem: 'Totem', booth: 'Régie DJ', floor: 'Piste de danse' };
export function newItemName(plan: Plan, kind: string): string {
  const base = kindNames[kind] ?? kind;
  const names = new Set(listOf<PlanItem>(plan.items).map((i) => i.name));
  if ((kind === 'stage' || kind === 'booth' || kind === 'floor') && !names.has(base)) return base;
  let n = 1;
  while (names.has(`${base} ${n}`)) n++;
  return `${base} ${n}`;
}
export function defaultItemSize(kind: string, shape = 'line'): { w: number; d: number; h: number } {
  if (kind === 'truss') {
    const t: Record<string, { w: number; d: number; h: number }> = {
      line: { w: 4, d: 0.3, h: 3.5 }, grid: { w: 6, d: 4, h: 3.5 }, circle: { w: 3, d: 3, h: 3.5 }, t: { w: 4, d: 2, h: 3.5 },
    };
    return t[shape] ?? t.line;
  }
  const k: Record<string, { w: number; d: number; h: number }> = {
    stage: { w: 6, d: 4, h: 0.8 }, totem: { w: 0.5, d: 0.5, h: 2.5 }, booth: { w: 2, d: 0.8, h: 1.1 }, floor: { w: 8, d: 6, h: 0 },
  };
  return k[kind] ?? { w: 1, d: 1, h: 0 };
}
export function fixtureRoomPoint(plan: Plan, f: { x: number; y: number }): { x: number; y: number } {
  return { x: f.x * plan.w, y: f.y * plan.d };
}
export function mountItemOf(plan: Plan, f: Fixture): PlanItem | undefined {
  const on = f.mount?.on;
  if (on === 0) return undefined;
  const items = listOf<PlanItem>(plan.items);
  if (typeof on === 'number') {
    const it = items.find((i) => i.id === on);
    if (it && it.kind !== 'floor') return it;
  }
  const p = fixtureRoomPoint(plan, f);
  return items.find(
    (i) => i.kind !== 'floor' && Math.abs(p.x - i.x) <= i.w / 2 + 0.01 && Math.abs(p.y - i.y) <= Math.max(i.d, 0.3) / 2 + 0.01,
  );
}
export function fixturesOnItem(plan: Plan, fixtures: Fixture[], id: number): Fixture[] {
  return fixtures.filter((f) => mountItemOf(plan, f)?.id === id);
}
function toItemLocal(it: PlanItem, p: { x: number; y: number }) {
  const r = (-it.rot * Math.PI) / 180;
  const dx = p.x - it.x;
  const dy = p.y - it.y;
  return { x: dx * Math.cos(r) - dy * Math.sin(r), y: dx * Math.sin(r) + dy * Math.cos(r) };
}
function fromItemLocal(it: PlanItem, u: number, v: number) {
  const r = (it.rot * Math.PI) / 180;
  return { x: it.x + u * Math.cos(r) - v * Math.sin(r), y: it.y + u * Math.sin(r) + v * Math.cos(r) };
}
export function carryPoint(a: PlanItem, b: PlanItem, p: { x: number; y: number }): { x: number; y: number } {
  const l = toItemLocal(a, p);
  const sx = a.w ? b.w / a.w : 1;
  const line = a.kind === 'truss' && (a.shape ?? 'line') === 'line';
  const sy = a.kind === 'truss' && a.shape === 'circle' ? sx : a.d > 0 && a.kind !== 'totem' && !line ? b.d / a.d : 1;
  return fromItemLocal(b, l.x * sx, l.y * sy);
}
export function compactRecord<T extends Record<string, unknown>>(r: T | undefined): T | undefined {
  if (!r) return undefined;
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(r)) if (v !== undefined) out[k] = v;
  return Object.keys(out).length ? (out as T) : undefined;
}
function withMount<F extends { mount?: FixtureMount }>(f: F, mount: FixtureMount | undefined): F {
  const out = { ...f };
  const m = compactRecord(mount as Record<string, unknown> | undefined);
  if (m) out.mount = m as FixtureMount;
  else delete out.mount;
  return out;
}
export { withMount };
export function placeFixtureOnPlan(plan: Plan, f: Fixture, x: number, y: number, _free: boolean): Fixture {
  const before = mountItemOf(plan, f)?.id ?? 0;
  const mount = { ...(f.mount ?? {}) };
  delete mount.on;
  let out = withMount({ ...f, x: clamp01(x / plan.w), y: clamp01(y / plan.d) }, mount);
  const after = mountItemOf(plan, out)?.id ?? 0;
  if (after !== before && out.mount?.hang) out = withMount(out, { ...out.mount, hang: undefined });
  return out;
}

// ---- document functions (stand-ins) ----

export const defaultPoints: ShowPoint[] = [{ id: 1, name: 'Centre', x: 0.5, y: 0.72 }];
export function pointsOf(show: ShowDocument): ShowPoint[] {
  return Array.isArray(show.points) && show.points.length ? show.points : defaultPoints;
}
export function zonesOf(show: ShowDocument): Zone[] {
  return listOf<Zone>(show.zones);
}
export function zoneOfFixture(show: ShowDocument, id: number): Zone | undefined {
  const p = parentFixtureId(id);
  return zonesOf(show).find((z) => listOf<number>(z.fixtures).includes(p));
}
export function aimTargets(show: ShowDocument): ShowPoint[] {
  return [...pointsOf(show), ...zonesOf(show).map((z) => ({ id: zonePointId(z), name: z.name, x: z.x, y: z.y }))];
}
export function homePointOf(show: ShowDocument, id: number): ShowPoint {
  const z = zoneOfFixture(show, id);
  if (z) return { id: zonePointId(z), name: z.name, x: z.x, y: z.y };
  return pointsOf(show)[0];
}
export const zoneColors = ['#FF5A00', '#00B4FF', '#19D14A', '#FF00C8', '#FFCE61', '#8A00FF', '#FF2A2A', '#00E5C0'];
const zoneNames = ['Piste', 'Bar', 'Scène', 'Terrasse', 'Entrée', 'Salle'];
export function newZoneName(show: ShowDocument): string {
  const used = new Set(zonesOf(show).map((z) => String(z.name).toLowerCase()));
  const free = zoneNames.find((n) => !used.has(n.toLowerCase()));
  if (free) return free;
  let n = 1;
  while (used.has(`zone ${n}`)) n++;
  return `Zone ${n}`;
}
export function normaliseAutoUse(list: readonly string[] | undefined): string[] | undefined {
  if (!list) return undefined;
  const fams = ['intensity', 'color', 'position', 'beam', 'effects'];
  const out = fams.filter((f) => list.includes(f));
  return out.length === fams.length ? undefined : out;
}
export function updateExecutor(show: ShowDocument, id: number, change: (e: Executor) => Executor): ShowDocument {
  const list = [...listOf<Executor>(show.executors)];
  const i = list.findIndex((e) => e.id === id);
  const next = change(i >= 0 ? list[i] : { id, name: '', cues: [] });
  if (i >= 0) list[i] = next;
  else list.push(next);
  list.sort((a, b) => a.id - b.id);
  return { ...show, executors: list };
}
export const effectKinds: { kind: string; name: string; beats: number; size: number }[] = [
  { kind: 'circle', name: 'Cercle', beats: 4, size: 0.5 },
  { kind: 'eight', name: 'Huit', beats: 8, size: 0.5 },
  { kind: 'wave', name: 'Vague', beats: 4, size: 0.5 },
  { kind: 'sweep', name: 'Balayage', beats: 8, size: 0.6 },
  { kind: 'ballet', name: 'Ballet', beats: 8, size: 0.5 },
  { kind: 'stab', name: 'Coups', beats: 2, size: 0.4 },
  { kind: 'pulse', name: 'Pulsation', beats: 2, size: 0.8 },
  { kind: 'chase', name: 'Chenillard', beats: 4, size: 1 },
  { kind: 'sparkle', name: 'Scintille', beats: 2, size: 1 },
  { kind: 'colors', name: 'Couleurs', beats: 8, size: 1 },
  { kind: 'hit', name: 'Battement', beats: 1, size: 1 },
  { kind: 'bounce', name: 'Aller-retour', beats: 4, size: 1 },
  { kind: 'center', name: 'Centre → bords', beats: 2, size: 1 },
  { kind: 'roll', name: 'Ondulation', beats: 4, size: 1 },
  { kind: 'oddEven', name: 'Pair / Impair', beats: 2, size: 1 },
  { kind: 'halves', name: 'Gauche / Droite', beats: 2, size: 1 },
];
export const effectPalette = ['#FF1A1A', '#FFAA22', '#FF2AA0', '#1F3BFF', '#00D2FF', '#19D14A'];
export function hexToBytes(hex: string): Rgb {
  const h = String(hex).replace(/^#/, '');
  const n = (i: number) => {
    const v = parseInt(h.slice(i, i + 2), 16);
    return Number.isFinite(v) ? v : 0;
  };
  return [n(0), n(2), n(4)];
}
export function hexDistance(a: string, b: string): number {
  const x = hexToBytes(a);
  const y = hexToBytes(b);
  return (x[0] - y[0]) ** 2 + (x[1] - y[1]) ** 2 + (x[2] - y[2]) ** 2;
}
export function programmerValue(values: Record<string, number>, f: { id: number; profile?: string }, attr: string): number {
  const v = values[`${f.id}.${attr}`];
  if (typeof v === 'number') return v;
  return profileDefault(getProfile(f.profile), attr) ?? 0;
}

// Multi-part fixtures become their parts; cached per fixtures list and plan.
let expandCache: { fixtures: unknown; plan: unknown; out: Entry[] } | null = null;
export function fixtureParts(f: Fixture) {
  const mode = findMode(getProfile(f.profile), f.mode);
  const parts = mode?.parts;
  return Array.isArray(parts) && parts.length > 1 ? parts : null;
}
export function expandFixtures(show: ShowDocument): Entry[] {
  const plan = planOf(show);
  if (expandCache && expandCache.fixtures === show.fixtures && expandCache.plan === plan) return expandCache.out;
  const out: Entry[] = [];
  for (const f of listOf<Fixture>(show.fixtures)) {
    const parts = fixtureParts(f);
    if (!parts) {
      out.push(f);
      continue;
    }
    parts.slice(0, 64).forEach((p, i) => {
      const [u = 0, row = 0] = Array.isArray(p.at) ? p.at : [];
      const L = 0.25 + 0.2 * parts.length;
      const e: PartFixture = {
        ...f,
        id: partFixtureId(f.id, i),
        name: `${f.name} · ${p.name}`,
        profile: p.profile.id,
        mode: p.profile.defaultMode,
        x: clamp01(f.x + (u * L) / plan.w),
        y: clamp01(f.y + (row * 0.18) / plan.d),
        parent: f.id,
        part: p.id,
      };
      out.push(e);
    });
  }
  expandCache = { fixtures: show.fixtures, plan, out };
  return out;
}
export function fixtureAndPartIds(show: ShowDocument, id: number): number[] {
  return expandFixtures(show)
    .filter((e) => e.id === id || (e as PartFixture).parent === id)
    .map((e) => e.id);
}
export function normaliseShow(show: ShowDocument): ShowDocument {
  // Profiles carried by the file must resolve before anything reads them.
  if (Array.isArray(show.profiles)) {
    registerProfiles(show.profiles);
  }
  let out = show;
  if (!isRecord(out.plan)) out = { ...out, plan: defaultPlan };
  return out;
}

// ---- matrix looks (stand-ins) ----

export function tubeIds(show: ShowDocument, tubeCount: number): number[] {
  void show;
  return Array.from({ length: tubeCount }, (_, i) => tubeFixtureId(i));
}
function followIds(show: ShowDocument, sel: unknown): number[] {
  const movers = expandFixtures(show).filter((e) => modeHas(getProfile(e.profile), e.mode, 'pan'));
  if (sel === 'all') return movers.map((e) => e.id);
  if (sel === 'odd') return movers.filter((_, i) => i % 2 === 0).map((e) => e.id);
  if (sel === 'even') return movers.filter((_, i) => i % 2 === 1).map((e) => e.id);
  if (typeof sel === 'number') return [sel];
  return [];
}
export function resolveFollow(look: MatrixLook, show: ShowDocument): ResolvedMatrixLook {
  const f = Array.isArray(look.follow) ? look.follow : [];
  const one = (s: unknown) => (s === undefined || s === null ? null : followIds(show, s));
  return { ...look, follow: [one(f[0]), one(f[1])] };
}
export const tubeChannels = ['dimmer', 'red', 'green', 'blue', 'mix'].map((attr) => ({
  attr,
  fine: false,
  default: attr === 'dimmer' ? 65535 : 0,
  intensity: false,
  fade: true,
}));
const wheelTables = new Map<string, Rgb[] | undefined>();
export function wheelColorTable(profile: Profile | undefined): Rgb[] | undefined {
  if (!profile) return undefined;
  if (wheelTables.has(profile.id)) return wheelTables.get(profile.id);
  const c = findControl(profile, 'color');
  let table: Rgb[] | undefined;
  if (c && c.type === 'wheel' && c.slots.some((s) => s.hex)) {
    table = [];
    for (let v = 0; v < 256; v++) {
      let slot = c.slots[0];
      for (const s of c.slots) if ((s.value >> 8) <= v) slot = s;
      table.push(slot.hex ? hexToBytes(slot.hex) : [255, 255, 255]);
    }
  }
  wheelTables.set(profile.id, table);
  return table;
}

// ---- colour (stand-in) ----

export function colorValuesFor(profile: Profile | undefined, hex: string, modeId?: string): Record<string, number> | undefined {
  if (!profile) return undefined;
  const [r, g, b] = hexToBytes(hex);
  const mode = modeId ?? profile.defaultMode;
  if (modeHas(profile, mode, 'red') && modeHas(profile, mode, 'green') && modeHas(profile, mode, 'blue')) {
    return { red: r * 257, green: g * 257, blue: b * 257 };
  }
  const c = findControl(profile, 'color');
  if (c && c.type === 'wheel') {
    let best: { value: number; d: number } | null = null;
    for (const s of c.slots) {
      if (!s.hex) continue;
      const d = hexDistance(s.hex, hex);
      if (!best || d < best.d) best = { value: s.value, d };
    }
    if (best) return { color: best.value };
  }
  return undefined;
}

// ---- aiming (stand-in) ----

export function buildAimSetup(show: ShowDocument): AimSetup {
  const plan = planOf(show);
  const points: AimPoint[] = aimTargets(show).map((p) => ({ id: p.id, x: p.x * plan.w, y: p.y * plan.d }));
  const fixtures: AimFixture[] = [];
  for (const e of expandFixtures(show)) {
    const p = getProfile(e.profile);
    if (!p || !modeHas(p, e.mode, 'pan') || !modeHas(p, e.mode, 'tilt')) continue;
    fixtures.push({
      id: e.id,
      x: e.x * plan.w,
      y: e.y * plan.d,
      h: 3.5,
      panDeg: p.panDeg ?? 540,
      tiltDeg: p.tiltDeg ?? 270,
      panOff: 0,
      tiltOff: 0,
      panSign: 1,
      tiltSign: 1,
      panRef: 0,
      calibrated: false,
      measured: false,
      window: [0, 65535, 0, 65535],
      home: homePointOf(show, e.id).id,
    });
  }
  return { fixtures, points };
}
