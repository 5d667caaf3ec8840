// The fixtures of a generated page: what each one has, the scene values
// written for it, and the families the page plays them in.
import { canMixColor, colorValuesFor } from '../color';
import { findMode, getProfile, type AutoUseFamily, type Profile } from '../profiles';
import { autoUseOf, expandFixtures, followedPartId, type FixtureEntry, type ShowDocument } from '../show';
import { listOf } from '../util';

/** Kinds that never join a family: they get their own scenes (specials, lasers, smoke) or none. */
const autoExcludedKinds: readonly string[] = ['laser', 'fog', 'strobe', 'blinder', 'other'];

export type Values = Record<string, number>;
type ValueFn = (f: FixtureEntry, profile: Profile, index: number) => Record<string, number> | undefined | null;

export const profileOf = (f: FixtureEntry): Profile | undefined => getProfile(f.profile);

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
export const has = (f: FixtureEntry, attr: string): boolean => infoOf(f).channels.has(attr);
function valueKeyOf(f: FixtureEntry, info: FixtureInfo, attr: string): string {
  let k = info.keys.get(attr);
  if (k === undefined) info.keys.set(attr, (k = `${f.id}.${attr}`));
  return k;
}

// The colour values of a profile for a colour, computed once per pair.
const colorCache = new WeakMap<Profile, Map<string, Record<string, number> | null>>();
export function colorRecord(profile: Profile, hex: string): Record<string, number> | null {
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
export const takes = (f: FixtureEntry, family: AutoUseFamily): boolean => autoUseOf(f).includes(family);
export const kindOf = (f: FixtureEntry): string => profileOf(f)?.kind || 'other';
export const hasIntensity = (f: FixtureEntry): boolean => listOf<string>(profileOf(f)?.intensity).some((a) => has(f, a));
const byPlace = (a: FixtureEntry, b: FixtureEntry): number => a.x - b.x || a.id - b.id;
export const inPlaceOrder = (list: readonly FixtureEntry[]): FixtureEntry[] => [...list].sort(byPlace);
const clamp16 = (v: number): number => Math.min(65535, Math.max(0, Math.floor(v + 0.5)));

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

/** The fixtures of a list that the page may use for a family. */
export const members = (list: readonly FixtureEntry[], fam: AutoUseFamily): FixtureEntry[] => list.filter((f) => takes(f, fam));
