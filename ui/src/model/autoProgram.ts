// Automatic programming: a whole playing page of scenes and executors built
// from the patched fixtures alone. Pure functions of the show document; the
// store puts the merged show in place and the sync sends it.
import type { EffectSpec, MatrixLook, Rgb } from '../api/types';
import { calibrationOf, fixtureAimSetup, solvePanTilt } from './aim';
import { canMixColor, colorValuesFor, hexToRgb } from './color';
import { planOf, type PlanItem, type Zone } from './plan';
import { findControl, findMode, getProfile, profileDefault, to16, type AutoUseFamily, type Profile } from './profiles';
import {
  aimTargets, autoUseOf, expandFixtures, followedPartId, homePointOf, zoneById, zoneOfFixture, zonePointId, zonesOf,
  type Executor, type FixtureEntry, type Scene, type ShowDocument,
} from './show';
import { listOf } from './util';

// ---- options ----

export interface AutoOptions {
  theme: string;
  event: string;
  energy: number;
  impro: boolean;
  moods: boolean;
  zone?: number;
}

type NamedColor = readonly [name: string, hex: string];

export const colorThemes: Readonly<Record<string, { label: string; colors: readonly NamedColor[] }>> = {
  brivane: { label: 'Brivane', colors: [['Orange', '#FF5A00'], ['Or', '#FFB000'], ['Rouge', '#FF0000'], ['Magenta', '#FF00C8'], ['Bleu', '#0028FF']] },
  froid: { label: 'Froid', colors: [['Bleu', '#0028FF'], ['Cyan', '#00E5FF'], ['Violet', '#8A00FF'], ['Bleu ciel', '#0090FF'], ['Magenta', '#FF00C8']] },
  arcenciel: {
    label: 'Arc-en-ciel',
    colors: [['Rouge', '#FF0000'], ['Orange', '#FF4A00'], ['Jaune', '#FFE600'], ['Vert', '#00FF00'], ['Cyan', '#00E5FF'], ['Bleu', '#0028FF'], ['Violet', '#8A00FF'], ['Magenta', '#FF00C8']],
  },
  mariage: { label: 'Mariage', colors: [['Blanc chaud', '#FFD9A0'], ['Or', '#FFB000'], ['Rose', '#FF6FA8'], ['Ambre', '#FF9000'], ['Lavande', '#C8B4E6']] },
  eglise: { label: 'Église', colors: [['Blanc chaud', '#FFD9A0'], ['Ambre', '#FF9000'], ['Bleu doux', '#4F7BFF'], ['Or', '#FFB000'], ['Violet doux', '#8B6BFF']] },
};

export const eventTypes: Readonly<Record<string, string>> = { dj: 'Soirée DJ', concert: 'Concert', mariage: 'Mariage', eglise: 'Église' };
export const energyLevels: readonly { value: 1 | 2 | 3; label: string }[] = [
  { value: 1, label: 'Douce' },
  { value: 2, label: 'Moyenne' },
  { value: 3, label: 'Forte' },
];
export const defaultAutoOptions: Readonly<AutoOptions> = Object.freeze({ theme: 'brivane', event: 'dj', energy: 2, impro: true, moods: true });

export const basicColors: readonly NamedColor[] = [
  ['Blanc', '#FFFFFF'], ['Rouge', '#FF0000'], ['Orange', '#FF4A00'], ['Ambre', '#FF9000'], ['Jaune', '#FFE600'], ['Vert', '#00FF00'],
  ['Cyan', '#00E5FF'], ['Bleu', '#0028FF'], ['Violet', '#8A00FF'], ['Magenta', '#FF00C8'], ['Rose', '#FF6FA8'],
];

/** Kinds that never join a family: they get their own scenes (specials, lasers, smoke) or none. */
export const autoExcludedKinds: readonly string[] = ['laser', 'fog', 'strobe', 'blinder', 'other'];

const calmEvents = new Set(['mariage', 'eglise']);

// ---- colours ----

const sqDistance = (a: string, b: string): number => {
  const [r1, g1, b1] = hexToRgb(a);
  const [r2, g2, b2] = hexToRgb(b);
  return (r1 - r2) ** 2 + (g1 - g2) ** 2 + (b1 - b2) ** 2;
};

const themeColors = (theme: string): readonly NamedColor[] => (colorThemes[theme] ?? colorThemes.brivane).colors;

/** The theme's colours then the basic ones, near and same-named colours skipped, white second, at most 12. */
export function themePalette(theme: string): [string, string][] {
  const out: [string, string][] = [];
  for (const [name, hex] of [...themeColors(theme), ...basicColors]) {
    if (out.some(([n, h]) => n === name || sqDistance(h, hex) < 0.06)) continue;
    out.push([name, hex]);
  }
  const white = out.findIndex(([n]) => n === 'Blanc');
  if (white >= 2) out.splice(1, 0, ...out.splice(white, 1));
  return out.slice(0, 12);
}

function hueOf(hex: string): number {
  const [r, g, b] = hexToRgb(hex);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const c = max - min;
  if (c === 0) return 0;
  let h: number;
  if (max === r) h = ((g - b) / c) % 6;
  else if (max === g) h = (b - r) / c + 2;
  else h = (r - g) / c + 4;
  return (h * 60 + 360) % 360;
}

const toHex = (r: number, g: number, b: number): string =>
  `#${[r, g, b].map((v) => Math.round(v * 255).toString(16).padStart(2, '0')).join('')}`;

function hsvFull(h: number): string {
  const x = h / 60;
  const a = 1 - Math.abs((x % 2) - 1);
  const [r, g, b] = x < 1 ? [1, a, 0] : x < 2 ? [a, 1, 0] : x < 3 ? [0, 1, a] : x < 4 ? [0, a, 1] : x < 5 ? [a, 0, 1] : [1, 0, a];
  return toHex(r, g, b);
}

/** The basic colour (not white) nearest to the opposite hue. */
export function complementColor(hex: string): string {
  const target = hsvFull((hueOf(hex) + 180) % 360);
  let best = basicColors[1][1];
  let bestD = Infinity;
  for (const [name, h] of basicColors) {
    if (name === 'Blanc') continue;
    const d = sqDistance(h, target);
    if (d < bestD) {
      bestD = d;
      best = h;
    }
  }
  return best;
}

/** Fixture i of n spread over the colour circle from red. */
export function hueColor(i: number, n: number): string {
  const h = ((Math.max(0, i) / Math.max(1, n)) * 6) % 6;
  const a = 1 - Math.abs((h % 2) - 1);
  const [r, g, b] = h < 1 ? [1, a, 0] : h < 2 ? [a, 1, 0] : h < 3 ? [0, 1, a] : h < 4 ? [0, a, 1] : h < 5 ? [a, 0, 1] : [1, 0, a];
  return toHex(r, g, b);
}

const rgbOf = (hex: string): Rgb => hexToRgb(hex).map((v) => Math.round(v * 255)) as Rgb;

// ---- controls ----

export interface Choice { label: string; from: number; to: number }

export function controlChoices(profile: Profile | undefined, attr: string): Choice[] {
  const c = findControl(profile, attr);
  if (!c) return [];
  if (c.type === 'modes') return listOf<Choice>(c.modes);
  if (c.type === 'fader') return listOf<Choice>(c.presets);
  if (c.type === 'wheel') return listOf<{ label: string; value: number }>(c.slots).map((s) => ({ label: s.label, from: s.value, to: s.value }));
  return [];
}

/** A label that means "off": one of these words as a whole word at its start. */
export const offChoicePattern = /^(?:laser éteint|sans|éteint|noir|fermé|arrêt|blackout|black|off|none|aucun|closed|close)(?![\p{L}\p{N}_])/iu;

/** A choice (by number, or the first whose label matches) of the control's choices that are not off, as a 16-bit value. */
export function choiceValue(profile: Profile | undefined, attr: string, selector: number | RegExp): number | undefined {
  const choices = controlChoices(profile, attr).filter((c) => !offChoicePattern.test(String(c.label ?? '')));
  const pick = typeof selector === 'number'
    ? choices[((selector % Math.max(1, choices.length)) + Math.max(1, choices.length)) % Math.max(1, choices.length)]
    : choices.find((c) => selector.test(String(c.label ?? '')));
  return pick ? to16(Math.round((pick.from + pick.to) / 2)) : undefined;
}

export type StrobeMode = 'slow' | 'fast' | 'pulse' | 'random';

/** An 8-bit value of the strobe's modes control for a strobe style, or nothing. */
export function strobeModeValue(profile: Profile | undefined, mode: StrobeMode): number | undefined {
  const c = findControl(profile, 'strobe');
  if (!c || c.type !== 'modes') return undefined;
  const ranges = listOf<Choice>(c.modes).filter((r) => r.from !== r.to);
  const label = (r: Choice) => String(r.label ?? '');
  if (mode === 'random') {
    const random = ranges.filter((r) => /al[ée]atoire/i.test(label(r)));
    if (random.length) {
      const r = random[Math.floor(random.length / 2)];
      return Math.round((r.from + r.to) / 2);
    }
  }
  if (mode === 'pulse') {
    const r = ranges.find((x) => /impuls/i.test(label(x)));
    if (r) return Math.round(r.from + 0.6 * (r.to - r.from));
  }
  const r = ranges.find((x) => /strobe/i.test(label(x))) ?? ranges[0];
  if (!r) return undefined;
  const k = mode === 'fast' ? 0.85 : mode === 'slow' ? 0.25 : 0.55;
  return Math.round(r.from + k * (r.to - r.from));
}

// ---- fixtures ----

type Values = Record<string, number>;
type ValueFn = (f: FixtureEntry, profile: Profile, index: number) => Record<string, number> | undefined | null;

const profileOf = (f: FixtureEntry): Profile | undefined => getProfile(f.profile);

// A page asks each fixture about its channels, and writes its value keys,
// thousands of times: both are worked out once per fixture (and again when
// its profile or mode changes).
interface FixtureInfo { profile: Profile | undefined; mode: unknown; channels: ReadonlySet<string>; keys: Map<string, string> }
const fixtureInfos = new WeakMap<FixtureEntry, FixtureInfo>();
function infoOf(f: FixtureEntry): FixtureInfo {
  const profile = profileOf(f);
  let info = fixtureInfos.get(f);
  if (!info || info.profile !== profile || info.mode !== f.mode) {
    const m = findMode(profile, f.mode);
    const channels = new Set(Array.isArray(m?.channels) ? m!.channels.filter((c) => c && typeof c.attr === 'string').map((c) => c.attr) : []);
    info = { profile, mode: f.mode, channels, keys: new Map() };
    fixtureInfos.set(f, info);
  }
  return info;
}
const has = (f: FixtureEntry, attr: string): boolean => infoOf(f).channels.has(attr);
function valueKeyOf(f: FixtureEntry, info: FixtureInfo, attr: string): string {
  let k = info.keys.get(attr);
  if (k === undefined) info.keys.set(attr, (k = `${f.id}.${attr}`));
  return k;
}

// The colour values of a profile for a colour, computed once per pair.
const colorCache = new WeakMap<Profile, Map<string, Record<string, number> | null>>();
function colorRecord(profile: Profile, hex: string): Record<string, number> | null {
  let byHex = colorCache.get(profile);
  if (!byHex) colorCache.set(profile, (byHex = new Map()));
  let rec = byHex.get(hex);
  if (rec === undefined) {
    const m = colorValuesFor(profile, hex);
    rec = m ? Object.fromEntries(m) : null;
    byHex.set(hex, rec);
  }
  return rec;
}
const takes = (f: FixtureEntry, family: AutoUseFamily): boolean => autoUseOf(f).includes(family);
const kindOf = (f: FixtureEntry): string => profileOf(f)?.kind || 'other';
const hasIntensity = (f: FixtureEntry): boolean => listOf<string>(profileOf(f)?.intensity).some((a) => has(f, a));
const byPlace = (a: FixtureEntry, b: FixtureEntry): number => a.x - b.x || a.id - b.id;
const inPlaceOrder = (list: readonly FixtureEntry[]): FixtureEntry[] => [...list].sort(byPlace);
const clamp16 = (v: number): number => Math.min(65535, Math.max(0, Math.floor(v + 0.5)));
const isFader = (p: Profile | undefined, attr: string): boolean => findControl(p, attr)?.type === 'fader';

/**
 * Scene values of the fixtures, only for the channels each one has ("aim"
 * needs pan and tilt), written over `into` when given (later maps win).
 */
export function fixtureValues(list: readonly FixtureEntry[], fn: ValueFn, into: Values = {}): Values {
  const out = into;
  for (let i = 0; i < list.length; i++) {
    const f = list[i];
    const info = infoOf(f);
    if (!info.profile) continue;
    const vals = fn(f, info.profile, i);
    if (!vals) continue;
    const ch = info.channels;
    for (const attr in vals) {
      const v = vals[attr];
      const counts = ch.has(attr) || (attr === 'aim' && ch.has('pan') && ch.has('tilt'));
      if (counts && Number.isFinite(v)) out[valueKeyOf(f, info, attr)] = clamp16(v);
    }
  }
  return out;
}

export interface Family {
  label: string;
  fixtures: FixtureEntry[];
  movers: boolean;
  heads: boolean;
  has(attr: string): boolean;
}

function family(label: string, fixtures: FixtureEntry[], movers = false, heads = false): Family {
  return { label, fixtures, movers, heads, has: (attr) => fixtures.some((f) => has(f, attr)) };
}

const modelLabel = (f: FixtureEntry): string => {
  const p = profileOf(f);
  return String(p?.short ?? p?.model ?? '').replace(/\s*\d+$/, '');
};

function groupByLabel(list: readonly FixtureEntry[], movers = false, heads = false): Family[] {
  const labels: string[] = [];
  for (const f of list) if (!labels.includes(modelLabel(f))) labels.push(modelLabel(f));
  return labels.map((l) => family(l, inPlaceOrder(list.filter((f) => modelLabel(f) === l)), movers, heads));
}

const colorCapable = (f: FixtureEntry): boolean => {
  const p = profileOf(f);
  return !!p && (has(f, 'color') || canMixColor(p));
};

/** The fixtures taken, grouped as the page plays them: movers, heads, the colour family, the rest by model. */
export function fixtureFamilies(show: ShowDocument, fixtures: readonly FixtureEntry[]): Family[] {
  const candidates = fixtures.filter((f) => !autoExcludedKinds.includes(kindOf(f)));
  const movers = candidates.filter((f) => has(f, 'pan') && has(f, 'tilt'));
  const moverSet = new Set(movers);
  const byId = new Map(expandFixtures(show).map((e) => [e.id, e]));
  const heads = candidates.filter((f) => {
    if (moverSet.has(f)) return false;
    const followed = followedPartId(show, f);
    const src = followed === null ? undefined : byId.get(followed);
    return !!src && has(src, 'pan') && has(src, 'tilt') && (colorCapable(f) || has(f, 'dimmer'));
  });
  const headSet = new Set(heads);
  const rest = inPlaceOrder(candidates.filter((f) => !moverSet.has(f) && !headSet.has(f) && colorCapable(f)));
  const colored = rest.filter((f) => takes(f, 'color'));
  const families = [...groupByLabel(movers, true), ...groupByLabel(heads, false, true)];
  if (colored.length) {
    const one = colored.every((f) => f.profile === colored[0].profile);
    const p = profileOf(colored[0]);
    families.push(family(one ? String(p?.short ?? p?.model ?? 'Projecteurs') : 'Projecteurs', colored));
  }
  families.push(...groupByLabel(rest.filter((f) => !takes(f, 'color'))));
  return families;
}

// ---- the page ----

export interface AutoScene extends Scene {
  auto: true;
}
export interface AutoExec extends Omit<Executor, 'id'> {
  live: string;
  priority: number;
  auto: true;
}
export interface AutoPage {
  scenes: AutoScene[];
  execs: AutoExec[];
  families: { label: string; count: number }[];
  zone: Zone | undefined;
}

/** Collects the page's scenes and executors; names end with the zone tag. */
export class AutoPageBuilder {
  scenes: AutoScene[] = [];
  execs: AutoExec[] = [];
  private readonly tag: string;

  constructor(private next: number, readonly zone: Zone | undefined) {
    this.tag = zone ? ` · ${zone.name}` : '';
  }

  scene(name: string, values: Values, effects: EffectSpec[] = [], fade = 0.5, look?: MatrixLook, swatch?: string): number {
    const id = this.next++;
    const s = { id, name: name + this.tag, fade, values, effects } as AutoScene;
    if (look) s.matrix = look;
    if (swatch) s.swatch = swatch;
    s.auto = true;
    if (this.zone) s.zone = this.zone.id;
    this.scenes.push(s);
    return id;
  }

  exec(name: string, live: string, ids: number[], priority = 0): void {
    const picked = new Set(ids);
    const mine = this.scenes.filter((s) => picked.has(s.id));
    const empty = mine.every((s) => !Object.keys(s.values).length && !s.effects.length && !s.matrix);
    if (!ids.length || empty) {
      this.scenes = this.scenes.filter((s) => !picked.has(s.id));
      return;
    }
    const e = { name: name + this.tag, named: true, cues: [...ids], live, priority, auto: true } as AutoExec;
    if (this.zone) e.zone = this.zone.id;
    this.execs.push(e);
  }
}

interface Area { key: number; x: number; y: number; w: number }
interface BeamLook { gobo?: number; prism1?: boolean; prism2?: boolean; rot?: boolean; frost?: boolean; zoom?: number; multi?: 'fixe' | 'tourne' }
interface LookOptions { colors?: [string, string]; motion?: string; size?: number; dir?: string; level?: number; free?: boolean }
type Layout = { name: string; point(f: FixtureEntry, i: number, n: number, a: Area): { x: number; y: number } };

const isOpenLabel = (label: unknown): boolean => /ouvert|open/i.test(String(label ?? ''));

function goboWheel(profile: Profile | undefined) {
  const c = findControl(profile, 'gobo');
  return c && c.type === 'wheel' ? c : undefined;
}

/** The gobo wheel value for gobo n of a profile (the open slot without n). */
function goboValue(profile: Profile | undefined, n: number | undefined): number {
  const wheel = goboWheel(profile);
  if (!wheel) return 0;
  const slots = listOf<{ label: string; value: number }>(wheel.slots);
  const open = slots.find((s) => isOpenLabel(s.label));
  const gobos = slots.filter((s) => s !== open);
  if (n !== undefined && gobos.length) return to16(gobos[n % gobos.length].value);
  return open ? to16(open.value) : 0;
}

const matrixRows: readonly [string, string, number, number, string, number, LookOptions][] = [
  ['Pulsation', 'pulse', 2, 0.8, 'solid', 2, { motion: 'pulse' }],
  ['Respiration', 'pulse', 8, 1, 'solid', 8, { motion: 'pulse' }],
  ['Battement', 'hit', 1, 1, 'ripples', 1, { size: 0.4 }],
  ['Chenillard', 'chase', 2, 1, 'chaseGroups', 2, {}],
  ['Aller-retour', 'bounce', 4, 1, 'scanner', 4, { size: 0.3 }],
  ['Centre → bords', 'center', 2, 1, 'chaseGroups', 2, { dir: 'up' }],
  ['Ondulation', 'roll', 4, 1, 'solid', 4, { motion: 'wave', size: 0.1 }],
  ['Pair / Impair', 'oddEven', 2, 1, 'flipTubes', 2, {}],
  ['Gauche / Droite', 'halves', 2, 1, 'flipSides', 2, {}],
  ['Scintille', 'sparkle', 2, 1, 'stars', 2, { size: 0.7 }],
];

const matrixScenes: readonly [string, string, number, LookOptions][] = [
  ['Étoiles', 'stars', 4, { size: 0.4 }],
  ['Étincelles', 'sparks', 2, { size: 0.5 }],
  ['Bougies', 'candles', 4, { size: 0.5 }],
  ['Vagues croisées', 'waveLine', 4, { size: 0.3 }],
  ['Balayage', 'scanner', 4, { size: 0.3 }],
  ['Rideau', 'curtain', 4, {}],
  ['Chevrons', 'chevrons', 1, { size: 0.4 }],
  ['Ondes', 'ripples', 1, { size: 0.4 }],
  ['Égaliseur', 'equalizer', 2, {}],
  ['Pluie', 'rain', 2, { size: 0.5 }],
  ['Chenillard', 'chaseGroups', 2, {}],
  ['Bicolore', 'alternate', 4, {}],
  ['Arc-en-ciel', 'rainbow', 8, { motion: 'scroll', free: true }],
];

const WHITE: [string, string] = ['#FFFFFF', '#FFFFFF'];

/** The generated page for a show already stripped of the page it replaces. */
export function generateAutoPage(show: ShowDocument, options: AutoOptions, matrixAllowed: boolean): AutoPage {
  const plan = planOf(show);
  const { w, d } = plan;
  const zones = zonesOf(show);
  const zoned = zones.length > 0;
  const target = options.zone === undefined ? undefined : zoneById(show, options.zone);
  const general = !target;
  const entries = expandFixtures(show);
  const zoneOfEntry = new Map(entries.map((f) => [f.id, zoneOfFixture(show, f.id)]));
  const zoneOf = (f: FixtureEntry) => zoneOfEntry.get(f.id);
  const taken = entries.filter((f) => autoUseOf(f).length > 0 && (!target || zoneOf(f)?.id === target.id));
  const matrix = matrixAllowed && !target;
  const families = fixtureFamilies(show, taken);
  const all = families.flatMap((f) => f.fixtures);
  const moving = inPlaceOrder(families.filter((f) => f.movers).flatMap((f) => f.fixtures));
  const movingAndHeads = inPlaceOrder(families.filter((f) => f.movers || f.heads).flatMap((f) => f.fixtures));
  const movingAndHeadsSet = new Set(movingAndHeads);
  const fixed = families.filter((f) => !f.movers && !f.heads).flatMap((f) => f.fixtures);
  const fixedSet = new Set(fixed);
  const sorted = inPlaceOrder(all);
  const full = all.filter((f) => takes(f, 'intensity') && autoUseOf(f).length >= 2);
  const members = (list: readonly FixtureEntry[], fam: AutoUseFamily) => list.filter((f) => takes(f, fam));

  const palette = themePalette(options.theme);
  const theme = themeColors(options.theme);
  const [P, T, E] = [0, 1, 2].map((i) => (theme[i] ?? theme[0])[1]);
  const calm = calmEvents.has(options.event);
  const energy = options.energy === 1 || options.energy === 3 ? options.energy : 2;
  const beatFactor = { 1: 2, 2: 1, 3: 0.5 }[energy] * (calm ? 1.5 : 1);
  const sizeFactor = { 1: 0.7, 2: 1, 3: 1.25 }[energy] * (calm ? 0.7 : 1);
  const strobesAllowed = !calm || energy === 3;

  const b = new AutoPageBuilder(Math.max(0, ...listOf<Scene>(show.scenes).map((s) => (typeof s?.id === 'number' ? s.id : 0))) + 1, target);
  const items = listOf<PlanItem>(plan.items);
  const floor = items.find((i) => i.kind === 'floor');
  const stage = items.find((i) => i.kind === 'stage');
  const booth = items.find((i) => i.kind === 'booth');

  // ---- areas ----
  const audience: Area = floor ? { key: -1, x: floor.x, y: floor.y, w: floor.w } : { key: -1, x: w / 2, y: 0.6 * d, w: 0.6 * w };
  const zoneAreas = new Map<number, Area>();
  for (const z of zones) {
    const xs = taken.filter((f) => zoneOf(f)?.id === z.id).map((f) => f.x * w);
    const width = xs.length ? Math.min(Math.max(3, audience.w), Math.max(3, Math.max(...xs) - Math.min(...xs) + 2)) : 3;
    zoneAreas.set(z.id, { key: z.id, x: z.x * w, y: z.y * d, w: width });
  }
  const areaOf = (f: FixtureEntry): Area => (zoned ? zoneAreas.get(zoneOf(f)?.id ?? NaN) ?? audience : audience);
  const areaGroups = (list: readonly FixtureEntry[]): FixtureEntry[][] => {
    const groups = new Map<number, FixtureEntry[]>();
    for (const f of list) {
      const k = areaOf(f).key;
      if (!groups.has(k)) groups.set(k, []);
      groups.get(k)!.push(f);
    }
    return [...groups.values()];
  };

  // ---- odd fixtures, beams, follow pair ----
  const odd = new Set(families.flatMap((fam) => members(fam.fixtures, 'color').filter((_, i) => i % 2 === 0)));
  const oddList = all.filter((f) => odd.has(f));
  const beamFixtures = members(all, 'beam');
  const reference = beamFixtures.find((f) => has(f, 'gobo'));
  const refProfile = reference ? profileOf(reference) : undefined;
  const refWheel = goboWheel(refProfile);
  const gobos = refWheel ? listOf<{ label: string; value: number }>(refWheel.slots).filter((s) => !isOpenLabel(s.label)) : [];
  let pair: [number, number] | undefined;
  {
    const lists = families
      .map((fam) => members(fam.fixtures, 'color').filter((f) => has(f, 'color') || canMixColor(profileOf(f))))
      .filter((l) => l.length > 0);
    const chosen =
      lists.find((l) => l.length >= 2 && l.every((f) => canMixColor(profileOf(f)))) ?? lists.find((l) => l.length >= 2) ?? lists[0];
    if (chosen) pair = [chosen[0].id, (chosen[1] ?? chosen[0]).id];
  }

  // ---- layouts ----
  const clampTo = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
  const layouts: Layout[] = [
    { name: 'Public', point: (_f, _i, _n, a) => ({ x: a.x, y: a.y }) },
    { name: 'Croisé', point: (f, _i, _n, a) => ({ x: clampTo(2 * a.x - f.x * w, a.x - a.w / 2, a.x + a.w / 2), y: a.y }) },
    { name: 'Éventail', point: (_f, i, n, a) => ({ x: a.x - a.w / 2 + ((i + 0.5) / n) * a.w, y: a.y }) },
    { name: 'Au-dessus du public', point: (f) => ({ x: f.x * w, y: d + 25 }) },
  ];
  if (stage) layouts.push({ name: 'Scène', point: () => ({ x: stage.x, y: stage.y + stage.d / 2 - 0.6 }) });
  if (booth) layouts.push({ name: 'DJ', point: () => ({ x: booth.x, y: booth.y }) });

  // ---- value builders ----
  const intensity = (list: readonly FixtureEntry[], level: number, into?: Values): Values =>
    fixtureValues(list, (_f, p) => {
      const v: Record<string, number> = { dimmer: level * 65535 };
      for (const a of ['strobe', 'shutter']) {
        const def = profileDefault(p, a);
        if (def !== undefined) v[a] = def;
      }
      return v;
    }, into);
  const colour = (list: readonly FixtureEntry[], hex: string | ((f: FixtureEntry, i: number) => string), into?: Values): Values =>
    fixtureValues(list, (f, p, i) => colorRecord(p, typeof hex === 'string' ? hex : hex(f, i)), into);
  const aims = new Map<FixtureEntry, ReturnType<typeof fixtureAimSetup>>();
  const aimOf = (f: FixtureEntry) => {
    if (!aims.has(f)) aims.set(f, fixtureAimSetup(f, calibrationOf(show, f.id), plan));
    return aims.get(f);
  };
  const positions = (list: readonly FixtureEntry[], layout: Layout, into: Values = {}): Values => {
    for (const group of areaGroups(list)) {
      fixtureValues(group, (f, _p, i) => {
        const aim = aimOf(f);
        if (!aim) return undefined;
        const pt = layout.point(f, i, group.length, areaOf(f));
        return solvePanTilt(aim, pt.x, pt.y);
      }, into);
    }
    return into;
  };
  const beam = (list: readonly FixtureEntry[], look: BeamLook, into?: Values): Values =>
    fixtureValues(members(list, 'beam'), (_f, p) => {
      const focusDefault = profileDefault(p, 'focus') ?? 32767.5;
      const shift = look.frost ? (focusDefault >= 32767.5 ? -1 : 1) * 0.35 * 65535 : 0;
      return {
        gobo: goboValue(p, look.gobo),
        prism1: look.prism1 ? to16(200) : 0,
        prism2: look.prism2 ? to16(200) : 0,
        prismRot: look.rot ? to16(150) : 0,
        frost: look.frost ? to16(200) : 0,
        zoom: (look.zoom ?? 0.5) * 65535,
        zoomRot: look.multi === 'fixe' ? to16(84) : look.multi === 'tourne' ? to16(205) : 0,
        focus: focusDefault + shift,
      };
    }, into);
  const effect = (kind: string, list: readonly FixtureEntry[], beats: number, size: number): EffectSpec =>
    ({ kind, fixtures: list.map((f) => f.id), beats: Math.max(0.5, beats * beatFactor), size: Math.min(1, size * sizeFactor) }) as EffectSpec;
  const areaEffects = (kind: string, list: readonly FixtureEntry[], beats: number, size: number): EffectSpec[] =>
    areaGroups(list).map((g) => effect(kind, g, beats, size));
  const look = (pattern: string, beats: number, o: LookOptions = {}): MatrixLook | undefined => {
    if (!matrix) return undefined;
    const [a, c] = o.colors ?? [P, T];
    const l: MatrixLook = {
      pattern,
      colors: [rgbOf(a), rgbOf(c)],
      motion: o.motion ?? 'still',
      beats: Math.max(0.25, beats * beatFactor),
      size: o.size ?? 0.5,
      dir: o.dir ?? 'right',
      level: o.level ?? 1,
    };
    if (!o.free && pair) l.follow = [pair[0], pair[1]];
    return l;
  };

  // ---- 1. Intensité ----
  const intensityGroups: { label: string; fixtures: FixtureEntry[] }[] = [];
  if (general && zoned) {
    for (const z of zones) intensityGroups.push({ label: z.name, fixtures: members(all, 'intensity').filter((f) => zoneOf(f)?.id === z.id) });
    for (const fam of families) intensityGroups.push({ label: fam.label, fixtures: members(fam.fixtures, 'intensity').filter((f) => !zoneOf(f)) });
  } else {
    for (const fam of families) intensityGroups.push({ label: fam.label, fixtures: members(fam.fixtures, 'intensity') });
  }
  for (const g of intensityGroups) {
    b.exec(`Intensité · ${g.label}`, 'dimmer', [b.scene(`${g.label} · plein`, intensity(g.fixtures, 1), [], 0.3)]);
  }

  // ---- 2, 3. Couleurs ----
  const colorMembers = members(all, 'color');
  b.exec('Couleurs', 'color', palette.map(([name, hex]) => b.scene(`Couleur · ${name}`, colour(colorMembers, hex), [], 0.3, undefined, hex)));
  b.exec('Couleurs · Impairs', 'color', palette.map(([name, hex]) => b.scene(`Impairs · ${name}`, colour(oddList, hex), [], 0.3, undefined, hex)), 1);

  // ---- 4, 5. Positions, Mouvements ----
  const movers = members(moving, 'position');
  if (movers.length) {
    const ids: number[] = [];
    if (general && zoned) ids.push(b.scene('Vers les zones', fixtureValues(movers, (f) => ({ aim: homePointOf(show, f.id).id })), [], 1));
    let targets = aimTargets(show);
    if (target) {
      const own = zonePointId(target);
      targets = [...targets.filter((p) => p.id === own), ...targets.filter((p) => p.id !== own)];
    }
    for (const p of targets) ids.push(b.scene(`Vers ${p.name}`, fixtureValues(movers, () => ({ aim: p.id })), [], 1));
    for (const l of layouts) ids.push(b.scene(l.name, positions(movers, l), [], 1));
    b.exec('Positions', 'move', ids);

    const moves: [string, string, number, number][] = [
      ['Cercle', 'circle', 4, 0.5],
      ['Huit', 'eight', 8, 0.5],
      ['Vague', 'wave', 4, 0.45],
      ['Balayage', 'sweep', 8, 0.6],
      ['Ballet', 'ballet', 8, 0.5],
    ];
    if (energy >= 2 && !calm) moves.push(['Coups', 'stab', 2, 0.4]);
    const mIds = moves.map(([name, kind, beats, size]) => b.scene(name, {}, areaEffects(kind, movers, beats, size), 0));
    mIds.push(b.scene('Immobile', {}, [], 0));
    b.exec('Mouvements', 'move', mIds);
  }

  // ---- 6. Faisceaux ----
  if (beamFixtures.some((f) => ['gobo', 'prism1', 'frost', 'zoom', 'zoomRot', 'focus'].some((a) => has(f, a)))) {
    const looks: [string, BeamLook][] = [
      ['Net', { zoom: 1 }],
      ['Large', { frost: true, zoom: 0 }],
    ];
    if (gobos.length) {
      const n = gobos.length;
      looks.push([`Gobo · ${gobos[0].label}`, { gobo: 0, zoom: 1 }]);
      looks.push([`Gobo · ${gobos[Math.min(4, n - 1)].label}`, { gobo: Math.min(4, n - 1), zoom: 0.6 }]);
      looks.push([`Gobo · ${gobos[Math.min(8, n - 1)].label}`, { gobo: Math.min(8, n - 1), multi: 'fixe' }]);
    }
    const p1 = refProfile?.beam3d?.prisms?.prism1;
    const p2 = refProfile?.beam3d?.prisms?.prism2;
    if (p1) {
      looks.push([`Prisme ${p1} faces`, { prism1: true, multi: 'fixe' }]);
      looks.push([`Prisme ${p1} qui tourne`, { prism1: true, rot: true, multi: 'tourne' }]);
    }
    if (p2) looks.push([`Prisme ${p2} faces`, { prism2: true, zoom: 1 }]);
    if (gobos.length && p1) looks.push(['Gobo + prisme', { gobo: 2, prism1: true, rot: true, zoom: 0.8 }]);
    if (beamFixtures.some((f) => has(f, 'zoomRot'))) looks.push(['Multipoint qui tourne', { multi: 'tourne', zoom: 0.5 }]);
    b.exec('Faisceaux', 'list', looks.map(([name, l]) => b.scene(name, beam(beamFixtures, l), [], 0.3)));
  }

  // ---- 7. Effets lumière ----
  const lightFixtures = members(sorted, 'effects').filter(hasIntensity);
  const fxIds = matrixRows.map(([name, kind, beats, size, pattern, lookBeats, o]) =>
    b.scene(name, {}, lightFixtures.length ? [effect(kind, lightFixtures, beats, size)] : [], 0, look(pattern, lookBeats, o)),
  );
  fxIds.push(b.scene('Sans effet', {}, [], 0));
  b.exec('Effets lumière', 'list', fxIds);

  // ---- 8. Matrice LED ----
  if (matrix) {
    b.exec('Matrice LED', 'list', matrixScenes.map(([name, pattern, beats, o]) => b.scene(`Matrice · ${name}`, {}, [], 0.5, look(pattern, beats, o))));
  }

  // ---- 9. Spéciaux ----
  const strobeFixtures = [
    ...members(all, 'effects').filter((f) => has(f, 'strobe')),
    ...inPlaceOrder(members(taken, 'effects').filter((f) => kindOf(f) === 'strobe' || kindOf(f) === 'blinder')),
  ];
  const strobe = (mode: StrobeMode): Values => {
    const v = intensity(strobeFixtures, 1);
    fixtureValues(strobeFixtures, (_f, p) => {
      const x: Record<string, number> = {};
      const s = strobeModeValue(p, mode);
      if (s !== undefined) x.strobe = to16(s);
      if (isFader(p, 'strobeRate')) x.strobeRate = (mode === 'slow' ? 0.2 : mode === 'fast' ? 0.9 : 0.6) * 65535;
      return x;
    }, v);
    return colour(members(strobeFixtures, 'color'), '#FFFFFF', v);
  };
  const fullPositionMovers = members(full.filter((f) => moving.includes(f)), 'position');
  const spIds: number[] = [];
  if (strobesAllowed && strobeFixtures.length) {
    spIds.push(b.scene('Strobe lent', strobe('slow'), [], 0, look('solid', 0.5, { motion: 'strobe', colors: WHITE, free: true })));
    spIds.push(b.scene('Strobe rapide', strobe('fast'), [], 0, look('solid', 0.25, { motion: 'strobe', colors: WHITE, free: true })));
    spIds.push(b.scene('Impulsions', strobe('pulse'), [], 0, look('solid', 0.25, { motion: 'pulse', colors: WHITE, free: true })));
    spIds.push(b.scene('Strobe aléatoire', strobe('random'), [], 0, look('stars', 0.25, { size: 1, colors: WHITE, free: true })));
  }
  const fullColor = members(full, 'color');
  const flash = intensity(full, 1);
  colour(fullColor, '#FFFFFF', flash);
  beam(full, { zoom: 0 }, flash);
  spIds.push(b.scene('Flash blanc', flash, [], 0, look('solid', 4, { colors: WHITE, free: true })));
  const houseLights = intensity(full, 1);
  colour(fullColor, '#FFD9A0', houseLights);
  positions(fullPositionMovers, layouts[0], houseLights);
  beam(full, { frost: true, zoom: 0 }, houseLights);
  spIds.push(
    b.scene(
      'Plein feu public',
      houseLights,
      [],
      1,
      look('solid', 4, { colors: ['#FFD9A0', '#FFD9A0'], free: true }),
    ),
  );
  b.exec('Spéciaux', 'list', spIds, 2);

  // ---- 10. Lasers ----
  const lasers = inPlaceOrder(members(taken, 'effects').filter((f) => kindOf(f) === 'laser'));
  if (lasers.length) {
    const lIds: number[] = [];
    for (let k = 1; k <= 6; k++) {
      const n = k - 1;
      const values = fixtureValues(lasers, (_f, p) => {
        const v: Record<string, number> = {};
        if (findControl(p, 'dimmer')) v.dimmer = 65535;
        const open = choiceValue(p, 'strobe', /ouvert/i);
        if (open !== undefined) v.strobe = open;
        let mode = choiceValue(p, 'laserMode', /dmx|manuel|manual/i);
        if (mode === undefined && n % 2 === 1) mode = choiceValue(p, 'laserMode', n % 4 === 1 ? /↻|clockwise|horaire/i : /↺|anti|inverse/i);
        if (mode !== undefined) v.laserMode = mode;
        const pattern = choiceValue(p, 'laserPattern', n);
        if (pattern !== undefined) v.laserPattern = pattern;
        const color = choiceValue(p, 'laserColor', n);
        if (color !== undefined) v.laserColor = color;
        if (isFader(p, 'laserSize')) v.laserSize = (0.4 + 0.15 * (n % 4)) * 65535;
        return v;
      });
      lIds.push(b.scene(`Laser · motif ${k}`, values, [], 0));
    }
    lIds.push(b.scene('Laser éteint', fixtureValues(lasers, (_f, p) => ({ ...(p.defaults ?? {}) })), [], 0));
    b.exec('Lasers', 'list', lIds, 1);
  }

  // ---- 11. Fumée ----
  const fogs = members(taken, 'effects').filter((f) => kindOf(f) === 'fog');
  if (fogs.length) {
    const fogValue = (p: Profile, attr: string, level: number): number | undefined => {
      const c = findControl(p, attr);
      if (!c) return undefined;
      if (c.type === 'fader') return level * 65535;
      const choices = controlChoices(p, attr);
      if (level <= 0) {
        const off = choices.find((x) => offChoicePattern.test(String(x.label ?? '')));
        return off ? to16(off.from) : undefined;
      }
      const on = choices.filter((x) => !offChoicePattern.test(String(x.label ?? '')));
      if (!on.length) return undefined;
      const x = on[Math.min(on.length - 1, Math.round(level * (on.length - 1)))];
      return to16(Math.round(x.from + (x.to - x.from) * level));
    };
    const fogScene = (name: string, level: number, fade: number) =>
      b.scene(
        name,
        fixtureValues(fogs, (_f, p) => {
          const v: Record<string, number> = {};
          for (const a of ['fog', 'fogFan']) {
            const x = fogValue(p, a, level);
            if (x !== undefined) v[a] = x;
          }
          return v;
        }),
        [],
        fade,
      );
    b.exec('Fumée', 'list', [fogScene('Fumée légère', 0.3, 2), fogScene('Fumée moyenne', 0.6, 2), fogScene('Fumée forte', 1, 1), fogScene('Sans fumée', 0, 2)]);
  }

  // ---- 12. Ambiances ----
  const fullMovers = full.filter((f) => movingAndHeadsSet.has(f));
  const fullFixed = full.filter((f) => fixedSet.has(f));
  const moodLights = inPlaceOrder(members(fullFixed, 'effects').filter(hasIntensity));
  const goboFamily = families.find((fam) => fam.has('gobo'));
  const goboFixtures = goboFamily ? goboFamily.fixtures.filter((f) => full.includes(f) && takes(f, 'effects')) : [];
  const darkest = [P, T, E].reduce((best, c) => {
    const sum = (h: string) => hexToRgb(h).reduce((s, v) => s + v, 0);
    return sum(c) < sum(best) ? c : best;
  });
  const layoutAt = (k: number) => layouts[k % layouts.length];
  type Colour = string | ((f: FixtureEntry, i: number) => string);
  interface Mood {
    name: string; moverColor: Colour; fixedColor: Colour; dimMovers: number; dimFixed: number; layout: number;
    movement?: [string, number, number]; light?: [string, number]; beam: BeamLook; look: () => MatrixLook | undefined; strobe: boolean; fade: number;
  }
  const finalMover = (f: FixtureEntry) => hueColor(movingAndHeads.indexOf(f), Math.max(1, movingAndHeads.length));
  const finalFixed = (f: FixtureEntry) => hueColor(sorted.indexOf(f), sorted.length);
  const fourth: Mood = calm
    ? { name: 'Danse', moverColor: '#FFFFFF', fixedColor: P, dimMovers: 1, dimFixed: 1, layout: 1, movement: ['ballet', 4, 0.5], beam: { prism1: true, rot: true, multi: 'tourne', zoom: 1 }, look: () => look('chevrons', 2, { size: 0.4 }), strobe: false, fade: 0 }
    : { name: 'Drop', moverColor: '#FFFFFF', fixedColor: P, dimMovers: 1, dimFixed: 1, layout: 1, movement: ['stab', 2, 0.5], light: ['chase', 1], beam: { prism1: true, rot: true, multi: 'tourne', zoom: 1 }, look: () => look('equalizer', 1), strobe: energy >= 2, fade: 0 };
  const moods: Mood[] = [
    { name: 'Accueil', moverColor: T, fixedColor: P, dimMovers: 0.4, dimFixed: 0.6, layout: 3, movement: ['sweep', 16, 0.25], beam: { frost: true, zoom: 0 }, look: () => look('stars', 8, { size: 0.3, level: 0.7 }), strobe: false, fade: 3 },
    { name: 'Groove', moverColor: (f) => (odd.has(f) ? P : T), fixedColor: E, dimMovers: 0.75, dimFixed: 0.7, layout: 0, movement: ['wave', 8, 0.4], beam: { zoom: 0.6 }, look: () => look('waveLine', 4, { size: 0.3 }), strobe: false, fade: 1.5 },
    { name: 'Montée', moverColor: E, fixedColor: complementColor(P), dimMovers: 0.9, dimFixed: 0.8, layout: 2, movement: ['circle', 4, 0.5], light: ['pulse', 1], beam: { gobo: 2, zoom: 1 }, look: () => look('sparks', 1, { size: 0.8 }), strobe: false, fade: 1 },
    fourth,
    { name: 'Breakdown', moverColor: darkest, fixedColor: darkest, dimMovers: 0.35, dimFixed: 0.45, layout: 0, beam: { gobo: 6, zoom: 1 }, look: () => look('candles', 4, { size: 0.4, level: 0.6 }), strobe: false, fade: 3 },
    { name: 'Final', moverColor: finalMover, fixedColor: finalFixed, dimMovers: 1, dimFixed: 1, layout: 2, movement: ['eight', 4, 0.6], beam: { prism1: true, rot: true, multi: 'tourne', zoom: 0.6 }, look: () => look('rainbow', 4, { motion: 'scroll', free: true }), strobe: false, fade: 1 },
  ];
  const moodIds = moods.map((m) => {
    // Merged in this order: a later builder wins on a key both write.
    const values = intensity(fullMovers, m.dimMovers);
    intensity(fullFixed, m.dimFixed, values);
    colour(members(fullMovers, 'color'), m.moverColor, values);
    colour(members(fullFixed, 'color'), m.fixedColor, values);
    positions(fullPositionMovers, layoutAt(m.layout), values);
    beam(full, m.beam, values);
    if (m.strobe) {
      fixtureValues(goboFixtures, (_f, p) => {
        const s = strobeModeValue(p, 'pulse');
        return s === undefined ? undefined : { strobe: to16(s) };
      }, values);
    }
    const effects: EffectSpec[] = [];
    if (m.movement && fullPositionMovers.length) effects.push(...areaEffects(m.movement[0], fullPositionMovers, m.movement[1], m.movement[2]));
    if (m.light && moodLights.length) effects.push(effect(m.light[0], moodLights, m.light[1], 0.8));
    return b.scene(m.name, values, effects, m.fade, m.look());
  });
  b.exec('Ambiances', 'list', moodIds);

  return { scenes: b.scenes, execs: b.execs, families: families.map((f) => ({ label: f.label, count: f.fixtures.length })), zone: target };
}

// ---- merging the page into the show ----

export interface AutoResult {
  show: ShowDocument;
  first: number;
  last: number;
  count: number;
  scenes: number;
  families: { label: string; count: number }[];
  zone: Zone | undefined;
}

const DEFAULT_EXEC_COUNT = 10;

/**
 * The show with the page of its target (the general page, or one zone)
 * replaced by a new one; on a fresh start every executor and every generated scene goes first.
 */
export function mergeAutoPage(show: ShowDocument, options: AutoOptions, matrixAllowed: boolean, freshStart = false): AutoResult {
  const target = options.zone === undefined ? undefined : zoneById(show, options.zone);
  const used0: AutoOptions = { ...options };
  if (target) used0.zone = target.id;
  else delete used0.zone;
  const belongs = (x: { auto?: unknown; zone?: unknown }) => x.auto === true && (x.zone ?? undefined) === used0.zone;
  const executors = listOf<Executor>(show.executors);
  const scenes = listOf<Scene>(show.scenes);
  const previous = freshStart ? [] : executors.filter(belongs);
  const keptExecs = freshStart ? [] : executors.filter((e) => !belongs(e));
  const keptScenes = freshStart ? scenes.filter((s) => s.auto !== true) : scenes.filter((s) => !belongs(s));
  const base: ShowDocument = { ...show, executors: keptExecs, scenes: keptScenes };
  if (freshStart) base.execCount = DEFAULT_EXEC_COUNT;

  const page = generateAutoPage(base, used0, matrixAllowed);
  const count = page.execs.length;
  const used = keptExecs.filter((e) => listOf(e.cues).length > 0).map((e) => e.id);
  const usedSet = new Set(used);
  const lowestPrevious = previous.length ? Math.min(...previous.map((e) => e.id)) : undefined;
  const blockFree = (start: number) => {
    for (let id = start; id < start + count; id++) if (usedSet.has(id)) return false;
    return true;
  };
  const first = lowestPrevious !== undefined && blockFree(lowestPrevious) ? lowestPrevious : Math.max(0, ...used) + 1;
  const last = first + count - 1;
  const outside = keptExecs.filter((e) => e.id < first || e.id > last);
  const placed = page.execs.map((e, i) => ({ id: first + i, ...e }) as Executor);
  const execList = [...outside, ...placed].sort((a, b) => a.id - b.id);
  const doc: ShowDocument = {
    ...base,
    scenes: [...keptScenes, ...page.scenes],
    executors: execList,
    execCount: Math.max(freshStart ? DEFAULT_EXEC_COUNT : show.execCount ?? DEFAULT_EXEC_COUNT, last, Math.max(0, ...used)),
    autoProg: { ...used0 },
  };
  return { show: doc, first, last, count, scenes: page.scenes.length, families: page.families, zone: target };
}
