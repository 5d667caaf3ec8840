// The show document: what counts as one, migration and normalisation of
// loaded documents, the expansion of multi-part fixtures, zones, aim points,
// the patch checks and the one reader of attribute values.
import type { EffectSpec, MatrixLook } from '../api/types';
import { findMode, getProfile, modeChannelCount, modeHas, profileDefault, registerProfiles, type AutoUseFamily, autoUseFamilies } from './profiles';
import type { Profile, ProfilePart } from './profileTypes';
import {
  copyDefaultPlan, faceAngles, faceOf, hangOf, mountHeight, mountItemOf, planOf, snapFixture,
  type FixtureMount, type Plan, type ShowPoint, type Zone,
} from './plan';
import { clamp01, isRecord, listOf, ownNumber } from './util';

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
  autoUse?: AutoUseFamily[];
  [extra: string]: unknown;
}

interface PartFixture extends Fixture {
  parent: number;
  part: string;
}

export type FixtureEntry = Fixture | PartFixture;

/** An entry of the expanded list that stands for one part of a fixture. */
export const isPartEntry = (e: FixtureEntry): e is PartFixture => typeof e.parent === 'number';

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
  /** Scene ids in playing order (older documents held cue objects here). */
  cues: number[];
  priority?: number;
  live?: string;
  auto?: boolean;
  zone?: number;
  [extra: string]: unknown;
}

export interface PositionSlot { name: string; values: Record<string, { pan: number; tilt: number }> }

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
  calibration?: Record<string, unknown>;
  autoProg?: Record<string, unknown>;
  [extra: string]: unknown;
}

export const defaultShow: Readonly<ShowDocument> = Object.freeze({ version: 1, name: 'Nouveau show', fixtures: [] as Fixture[] });

/** A new show from the menu: the default show with its own copy of the default plan. */
export const newShowDocument = (): ShowDocument => ({ version: 1, name: 'Nouveau show', fixtures: [], plan: copyDefaultPlan() });

// ---- identifiers ----
export const partFixtureId = (fixtureId: number, part: number): number => 1_000_000 + 64 * fixtureId + part;
export const isPartId = (id: number): boolean => id >= 1_000_000;
export const parentFixtureId = (id: number): number => (id >= 1_000_000 ? Math.floor((id - 1_000_000) / 64) : id);
export function zonePointId(zone: number | { id: number }): number {
  return 1000 + (typeof zone === 'number' ? zone : zone.id);
}

// ---- vocabulary ----
export const zoneColors: readonly string[] = ['#FF5A00', '#00B4FF', '#19D14A', '#FF00C8', '#FFCE61', '#8A00FF', '#FF2A2A', '#00E5C0'];
export const zoneNames: readonly string[] = ['Piste', 'Bar', 'Scène', 'Terrasse', 'Entrée', 'Salle'];

export const effectKinds: readonly { kind: string; name: string; beats: number; size: number }[] = [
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
export const effectName = (kind: string): string => effectKinds.find((e) => e.kind === kind)?.name ?? kind;
export const effectPalette: readonly string[] = ['#FF1A1A', '#FFAA22', '#FF2AA0', '#1F3BFF', '#00D2FF', '#19D14A'];

type AutoUsePresetKey = 'all' | 'ambiance' | 'color' | 'none' | 'custom';
export const autoUsePresets: readonly { key: Exclude<AutoUsePresetKey, 'custom'>; label: string; hint: string; families: AutoUseFamily[] | undefined }[] = [
  { key: 'all', label: 'Tout', hint: 'toutes ses fonctions', families: undefined },
  { key: 'ambiance', label: 'Ambiance', hint: 'intensité seule : juste un fader', families: ['intensity'] },
  { key: 'color', label: 'Couleur seule', hint: 'seulement dans Couleurs', families: ['color'] },
  { key: 'none', label: 'Rien', hint: 'hors page auto', families: [] },
];
export const autoUsePresetLabels: ReadonlyMap<AutoUsePresetKey, string> = new Map([
  ...autoUsePresets.map((p) => [p.key, p.label] as [AutoUsePresetKey, string]),
  ['custom', 'Personnalisé'],
]);

// ---- document rules ----

export function isShowDocument(v: unknown): v is ShowDocument {
  return isRecord(v) && v.version === 1 && Array.isArray(v.fixtures);
}

export function migrateInlineCues<T extends ShowDocument>(show: T): T {
  const executors = listOf<Executor>(show.executors);
  if (!executors.some((e) => isRecord(e) && listOf<unknown>(e.cues).some((c) => isRecord(c)))) return show;
  const scenes: Scene[] = [...listOf<Scene>(show.scenes)];
  let next = scenes.reduce((m, s) => Math.max(m, isRecord(s) && typeof s.id === 'number' ? s.id : 0), 0) + 1;
  const rebuilt = executors.map((e) => {
    if (!isRecord(e)) return e;
    const cues = listOf<unknown>(e.cues).map((c) => {
      if (!isRecord(c)) return c;
      const scene: Scene = {
        id: next++,
        name: c.name as string,
        fade: c.fade as number,
        values: c.values as Record<string, number>,
        effects: Array.isArray(c.effects) ? (c.effects as EffectSpec[]) : [],
      };
      scenes.push(scene);
      return scene.id;
    });
    return { id: e.id, name: e.name, cues } as unknown as Executor;
  });
  return { ...show, scenes, executors: rebuilt };
}

export function normaliseShow<T extends ShowDocument>(input: T): T {
  registerProfiles(input.profiles);
  let show = migrateInlineCues(input);
  if (!isRecord(show.plan)) {
    const plan = copyDefaultPlan();
    const truss = plan.items.find((i) => i.kind === 'truss');
    const fixtures = listOf<Fixture>(show.fixtures).map((f) => {
      if (!isRecord(f) || !truss) return f;
      const p = getProfile(f.profile);
      if (!modeHas(p, f.mode, 'pan') || mountItemOf(plan, f)?.kind !== 'stage') return f;
      const x = Math.min(truss.x + truss.w / 2, Math.max(truss.x - truss.w / 2, f.x * plan.w)) / plan.w;
      return { ...f, x, y: truss.y / plan.d };
    });
    show = { ...show, plan, fixtures };
  }
  return show;
}

// ---- expansion ----

export function fixtureParts(f: Fixture): ProfilePart[] | null {
  const mode = findMode(getProfile(f.profile), f.mode);
  const parts = mode && Array.isArray(mode.parts) ? mode.parts : null;
  return parts && parts.length > 1 ? parts : null;
}

export function barLength(profile: Profile | undefined, partCount: number): number {
  const w = profile && Array.isArray(profile.size) ? profile.size[0] : undefined;
  return typeof w === 'number' && w > 0.1 ? w : Math.min(1.6, 0.25 + 0.2 * partCount);
}

const expandCache = new WeakMap<object, { plan: Plan; list: FixtureEntry[] }>();

export function expandFixtures(show: ShowDocument): FixtureEntry[] {
  const fixtures = show.fixtures;
  const plan = planOf(show);
  if (!Array.isArray(fixtures)) return [];
  const hit = expandCache.get(fixtures);
  if (hit && hit.plan === plan) return hit.list;
  const list: FixtureEntry[] = [];
  for (const f of fixtures) {
    if (!isRecord(f)) continue;
    const parts = fixtureParts(f);
    if (!parts) {
      list.push(f);
      continue;
    }
    const profile = getProfile(f.profile);
    const count = Math.min(64, parts.length);
    const L = barLength(profile, parts.length);
    const a = (faceAngles[faceOf(f)] * Math.PI) / 180;
    const m = { x: Math.cos(a), y: -Math.sin(a) };
    const p = { x: Math.sin(a), y: Math.cos(a) };
    const mount: FixtureMount = {
      ...(isRecord(f.mount) ? f.mount : {}),
      on: mountItemOf(plan, f)?.id ?? 0,
      hang: hangOf(plan, f),
      z: mountHeight(plan, f),
    };
    for (let i = 0; i < count; i++) {
      const part = parts[i];
      const u = Array.isArray(part.at) && typeof part.at[0] === 'number' ? part.at[0] : 0;
      const row = Array.isArray(part.at) && typeof part.at[1] === 'number' ? part.at[1] : 0;
      const dx = u * L * m.x - row * 0.18 * p.x;
      const dy = u * L * m.y - row * 0.18 * p.y;
      const entry: PartFixture = {
        id: partFixtureId(f.id, i),
        name: `${f.name} · ${part.name}`,
        profile: part.profile?.id,
        mode: part.profile?.defaultMode,
        universe: f.universe,
        address: f.address,
        x: clamp01(f.x + dx / plan.w),
        y: clamp01(f.y + dy / plan.d),
        mount: { ...mount },
        parent: f.id,
        part: part.id,
      };
      if (f.autoUse) entry.autoUse = f.autoUse;
      list.push(entry);
    }
  }
  expandCache.set(fixtures, { plan, list });
  return list;
}

const parentOf = (show: ShowDocument, id: number): Fixture | undefined =>
  listOf<Fixture>(show.fixtures).find((f) => isRecord(f) && f.id === id);

export function followedPartId(show: ShowDocument, entry: FixtureEntry): number | null {
  if (!isPartEntry(entry)) return null;
  const parent = parentOf(show, entry.parent);
  const parts = parent ? fixtureParts(parent) : null;
  const part = parts?.find((p) => p.id === entry.part);
  if (!parts || !part || !part.follow) return null;
  const index = parts.findIndex((p) => p.id === part.follow);
  return index < 0 ? null : partFixtureId(entry.parent, index);
}

export function fixtureAndPartIds(show: ShowDocument, fixtureId: number): number[] {
  return expandFixtures(show)
    .filter((e) => e.id === fixtureId || (isPartEntry(e) && e.parent === fixtureId))
    .map((e) => e.id);
}

// ---- zones ----
export const zonesOf = (show: ShowDocument): Zone[] => listOf<Zone>(show.zones).filter(isRecord) as Zone[];
export const zoneById = (show: ShowDocument, id: number): Zone | undefined => zonesOf(show).find((z) => z.id === id);
export function zoneOfFixture(show: ShowDocument, id: number): Zone | undefined {
  const parent = parentFixtureId(id);
  return zonesOf(show).find((z) => listOf<number>(z.fixtures).includes(parent));
}
export function newZoneName(show: ShowDocument): string {
  const used = new Set(zonesOf(show).map((z) => String(z.name).toLowerCase()));
  const free = zoneNames.find((n) => !used.has(n.toLowerCase()));
  if (free) return free;
  let n = 1;
  while (used.has(`zone ${n}`)) n++;
  return `Zone ${n}`;
}

// ---- auto-use ----
export const autoUseOf = (f: { autoUse?: AutoUseFamily[] }): AutoUseFamily[] => (Array.isArray(f.autoUse) ? f.autoUse : [...autoUseFamilies]);
export function normaliseAutoUse(list: readonly string[] | undefined | null): AutoUseFamily[] | undefined {
  if (!Array.isArray(list)) return undefined;
  const out = autoUseFamilies.filter((f) => list.includes(f));
  return out.length === autoUseFamilies.length ? undefined : out;
}
export function autoUsePresetKey(list: readonly string[] | undefined | null): AutoUsePresetKey {
  const n = normaliseAutoUse(list);
  for (const p of autoUsePresets) {
    if (p.families === undefined) {
      if (n === undefined) return p.key;
    } else if (n !== undefined && n.length === p.families.length && p.families.every((f) => n.includes(f))) return p.key;
  }
  return 'custom';
}

// ---- aim points ----
const defaultPoints: readonly ShowPoint[] = Object.freeze([Object.freeze({ id: 1, name: 'Centre', x: 0.5, y: 0.72 })]);
export function pointsOf(show: ShowDocument): ShowPoint[] {
  const pts = listOf<ShowPoint>(show.points).filter(isRecord) as ShowPoint[];
  return pts.length > 0 ? pts : (defaultPoints as ShowPoint[]);
}
export function aimTargets(show: ShowDocument): ShowPoint[] {
  return [...pointsOf(show), ...zonesOf(show).map((z) => ({ id: zonePointId(z), name: z.name, x: z.x, y: z.y }))];
}
export function homePointOf(show: ShowDocument, id: number): ShowPoint {
  const z = zoneOfFixture(show, id);
  if (z) return { id: zonePointId(z), name: z.name, x: z.x, y: z.y };
  return pointsOf(show)[0];
}

// ---- patch checks ----
export function channelRange(f: Fixture): [number, number] {
  const p = getProfile(f.profile);
  const n = p ? modeChannelCount(p, f.mode) : 1;
  return [f.address, f.address + n - 1];
}

const inRange = (v: unknown, min: number, max: number): boolean => Number.isInteger(v) && (v as number) >= min && (v as number) <= max;

/**
 * Fixture id → conflict text; a later text replaces an earlier one. A place
 * outside the 64 universes of 512 channels comes last: the backend refuses
 * the whole patch for it, so it is what must be mended first.
 */
export function checkPatch(fixtures: Fixture[]): Map<number, string> {
  const list = listOf<Fixture>(fixtures).filter(isRecord) as Fixture[];
  const out = new Map<number, string>();
  const ranges = list.map(channelRange);
  list.forEach((f, i) => {
    if (ranges[i][1] > 512) out.set(f.id, `dépasse le canal 512 (finit à ${ranges[i][1]})`);
  });
  for (let i = 0; i < list.length; i++) {
    for (let j = i + 1; j < list.length; j++) {
      if (list[i].universe !== list[j].universe) continue;
      const [a1, a2] = ranges[i];
      const [b1, b2] = ranges[j];
      if (a1 <= b2 && b1 <= a2) {
        out.set(list[i].id, `chevauche ${list[j].name}`);
        out.set(list[j].id, `chevauche ${list[i].name}`);
      }
    }
  }
  for (const f of list) {
    if (!inRange(f.universe, 1, 64)) out.set(f.id, `univers ${f.universe} hors de 1 à 64`);
    else if (!inRange(f.address, 1, 512)) out.set(f.id, `adresse ${f.address} hors de 1 à 512`);
  }
  return out;
}

export function findFreeAddress(fixtures: Fixture[], universe: number, n: number): number {
  const ranges = (listOf<Fixture>(fixtures).filter(isRecord) as Fixture[]).filter((f) => f.universe === universe).map(channelRange);
  let address = 1;
  for (;;) {
    const hit = ranges.find(([a, b]) => a <= address + n - 1 && address <= b);
    if (!hit) return address;
    address = hit[1] + 1;
    if (address > 512) return 1;
  }
}

// ---- plan placement ----

/** The record without undefined keys; undefined when nothing is left. */
export function compactRecord<T extends object>(record: T | undefined): T | undefined {
  if (!record) return undefined;
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(record)) if (v !== undefined) out[k] = v;
  return Object.keys(out).length > 0 ? (out as T) : undefined;
}

export function placeFixtureOnPlan<F extends Fixture>(plan: Plan, f: F, x: number, y: number, free = false): F {
  const s = snapFixture(plan, { x, y }, free);
  const before = mountItemOf(plan, f)?.id ?? 0;
  const moved = { ...f, x: clamp01(s.x / plan.w), y: clamp01(s.y / plan.d) };
  let mount: FixtureMount | undefined = { ...(isRecord(f.mount) ? f.mount : {}), on: undefined };
  const probe = { ...moved, mount: compactRecord(mount) };
  const after = mountItemOf(plan, probe)?.id ?? 0;
  if (after !== before && mount.hang !== undefined) mount = { ...mount, hang: undefined };
  mount = compactRecord(mount);
  if (mount) moved.mount = mount;
  else delete moved.mount;
  return moved;
}

// ---- scenes and executors ----
export function updateExecutor(show: ShowDocument, id: number, change: (e: Executor) => Executor): ShowDocument {
  const list = [...listOf<Executor>(show.executors)];
  const i = list.findIndex((e) => isRecord(e) && e.id === id);
  const current = i >= 0 ? list[i] : { id, name: '', cues: [] };
  const next = change(current);
  if (i >= 0) list[i] = next;
  else list.push(next);
  list.sort((a, b) => (a?.id ?? 0) - (b?.id ?? 0));
  return { ...show, executors: list };
}

export const scenesOf = (show: ShowDocument): Scene[] => listOf<Scene>(show.scenes).filter(isRecord) as Scene[];
export const executorsOf = (show: ShowDocument): Executor[] => listOf<Executor>(show.executors).filter(isRecord) as Executor[];
export const cuesOf = (e: Executor): number[] => listOf(e.cues).filter((c): c is number => typeof c === 'number');
export const sceneValues = (s: Scene): Record<string, number> => (isRecord(s.values) ? s.values : {});
export const findScene = (show: ShowDocument, id: number): Scene | undefined => scenesOf(show).find((s) => s.id === id);

export function hexDistance(a: string, b: string): number {
  const c = (h: string, i: number) => parseInt(h.slice(1 + 2 * i, 3 + 2 * i), 16) || 0;
  let d = 0;
  for (let i = 0; i < 3; i++) d += (c(a, i) - c(b, i)) ** 2;
  return d;
}

/** The value under "{fixture id}.{attr}", else the profile's default, else 0. */
export function programmerValue(values: unknown, fixture: { id: number; profile?: string }, attr: string): number {
  const v = ownNumber(values, `${fixture.id}.${attr}`);
  if (v !== undefined) return v;
  return profileDefault(getProfile(fixture.profile), attr) ?? 0;
}
