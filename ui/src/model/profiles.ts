// Profile vocabulary, value conversions, control builders and the registry.
import type { Control, Profile, SettingControl, ValueRange, WheelControl } from './profileTypes';
import { isRecord, ownNumber } from './util';
import { builtinProfileList } from './catalogue';

export * from './profileTypes';

export { to16, to8 } from './profileBuilders';
import { to8 } from './profileBuilders';

export const controlTabLabels: ReadonlyMap<string, string> = new Map([
  ['effects', 'Effets'],
  ['intensity', 'Intensité'],
  ['color', 'Couleur'],
  ['gobo', 'Gobo'],
  ['beam', 'Faisceau'],
  ['position', 'Position'],
  ['laser', 'Laser'],
  ['strobe', 'Strobe'],
  ['fog', 'Fumée'],
  ['special', 'Spécial'],
  ['lamp', 'Lampe / Reset'],
  ['matrix', 'Matrice'],
]);

const fixtureKindLabels: ReadonlyMap<string, string> = new Map([
  ['beam', 'Lyre beam'],
  ['spot', 'Lyre spot'],
  ['wash', 'Lyre wash'],
  ['par', 'Projecteur LED'],
  ['bar', 'Barre LED'],
  ['strobe', 'Strobe'],
  ['fog', 'Fumée'],
  ['laser', 'Laser'],
  ['effect', 'Effet'],
  ['scanner', 'Scanner'],
  ['blinder', 'Blinder'],
  ['dimmer', 'Gradateur'],
  ['other', 'Autre'],
]);

export const kindLabel = (kind: string): string => fixtureKindLabels.get(kind) ?? kind;

export type AutoUseFamily = 'intensity' | 'color' | 'position' | 'beam' | 'effects';
export const autoUseFamilies: readonly AutoUseFamily[] = ['intensity', 'color', 'position', 'beam', 'effects'];
export const autoUseLabels: ReadonlyMap<AutoUseFamily, string> = new Map([
  ['intensity', 'Intensité'],
  ['color', 'Couleur'],
  ['position', 'Position / mouvement'],
  ['beam', 'Faisceau'],
  ['effects', 'Effets'],
]);

export const dimmerEffectKinds: readonly string[] = ['pulse', 'chase', 'sparkle', 'hit', 'bounce', 'center', 'roll', 'oddEven', 'halves'];
export const colorAttrs: readonly string[] = ['color', 'rainbow', 'red', 'green', 'blue', 'white', 'amber', 'uv'];

// ---- registry ----

function indexParts(index: Map<string, Profile>, p: Profile): void {
  for (const m of Array.isArray(p.modes) ? p.modes : []) {
    for (const part of Array.isArray(m?.parts) ? m.parts : []) {
      const nested = part?.profile;
      if (isRecord(nested) && typeof nested.id === 'string') index.set(nested.id, nested as unknown as Profile);
    }
  }
}

const builtinIndex: Map<string, Profile> = (() => {
  const index = new Map<string, Profile>();
  for (const p of builtinProfileList) index.set(p.id, p);
  for (const p of builtinProfileList) indexParts(index, p);
  return index;
})();

// The profiles beyond the built-in ones, by where they come from: those the
// open show carries, forgotten when another show replaces it, and those read
// from the fixture library, still true whatever show is open. Only this
// module holds them; the show's own come first.
const showIndex = new Map<string, Profile>();
const libraryIndex = new Map<string, Profile>();

export { builtinProfileList };

export function isBuiltinProfile(id: string): boolean {
  return builtinIndex.has(id);
}

function addProfiles(index: Map<string, Profile>, list: unknown): void {
  if (!Array.isArray(list)) return;
  for (const entry of list) {
    if (!isRecord(entry) || typeof entry.id !== 'string' || !Array.isArray(entry.modes)) continue;
    if (builtinIndex.has(entry.id)) continue;
    const p = entry as unknown as Profile;
    index.set(p.id, p);
    indexParts(index, p);
  }
}

/** Adds profiles that the show carries; malformed entries are skipped. */
export function registerProfiles(list: unknown): void {
  addProfiles(showIndex, list);
}

/** Adds profiles read from the fixture library; malformed entries are skipped. */
export function registerLibraryProfiles(list: unknown): void {
  addProfiles(libraryIndex, list);
}

/** Forgets the profiles of the show, when another one replaces it. */
export function forgetShowProfiles(): void {
  showIndex.clear();
}

export function getProfile(id: unknown): Profile | undefined {
  if (typeof id !== 'string') return undefined;
  return builtinIndex.get(id) ?? showIndex.get(id) ?? libraryIndex.get(id);
}

export function findMode(profile: Profile | undefined, modeId: unknown) {
  if (!profile || !Array.isArray(profile.modes)) return undefined;
  return profile.modes.find((m) => m && m.id === modeId);
}

export function modeChannelCount(profile: Profile | undefined, modeId: unknown): number {
  const m = findMode(profile, modeId);
  return m && Array.isArray(m.channels) ? m.channels.length : 0;
}

/** Whether the mode has a channel of that attribute. */
export function modeHas(profile: Profile | undefined, modeId: unknown, attr: string): boolean {
  const m = findMode(profile, modeId);
  return !!m && Array.isArray(m.channels) && m.channels.some((c) => c && c.attr === attr);
}

export function findControl(profile: Profile | undefined, attr: string): SettingControl | undefined {
  if (!profile || !Array.isArray(profile.controls)) return undefined;
  for (const tab of profile.controls) {
    for (const c of Array.isArray(tab?.controls) ? tab.controls : []) {
      if (c && c.type !== 'action' && c.attr === attr) return c;
    }
  }
  return undefined;
}


/** The profile's default for an attribute, when it has one. */
export function profileDefault(profile: Profile | undefined, attr: string): number | undefined {
  return profile ? ownNumber(profile.defaults, attr) : undefined;
}

export function inRange(d: number, r: ValueRange): boolean {
  return d >= Math.min(r.from, r.to) && d <= Math.max(r.from, r.to);
}

/** The label of a wheel value, as the programmer shows it. */
function wheelLabel(c: WheelControl, d: number): string {
  const slots = c.slots ?? [];
  const exact = slots.find((s) => s.value === d);
  if (exact) return exact.label;
  if (typeof c.half === 'number') {
    const i = slots.findIndex((s) => s.value + c.half! === d);
    if (i >= 0) return `${slots[i].label} / ${slots[(i + 1) % slots.length].label}`;
  }
  const shaking = slots.find((s) => s.shake && d >= s.shake[0] && d <= s.shake[1]);
  if (shaking) return `${shaking.label} ~`;
  const spin = (c.spins ?? []).find((r) => inRange(d, r));
  if (spin) return spin.label;
  let best = -1;
  let dist = Infinity;
  slots.forEach((s, i) => {
    const e = Math.abs(s.value - d);
    if (e < dist) {
      dist = e;
      best = i;
    }
  });
  return best >= 0 ? slots[best].label : String(d);
}

export function formatValue(profile: Profile | undefined, attr: string, v: number): string {
  const c: Control | undefined = findControl(profile, attr);
  const d = to8(v);
  if (!c) return String(d);
  switch (c.type) {
    case 'fader': {
      if (c.presets && c.presets.length > 0) {
        const p = c.presets.find((r) => inRange(d, r));
        return p ? `${p.label} (${d})` : String(d);
      }
      if (c.display === 'degrees') return `${Math.round((v / 65535) * (c.degrees ?? 360))}°`;
      if (c.display === 'percent') return `${Math.round((v / 65535) * 100)} %`;
      return String(d);
    }
    case 'wheel':
      return wheelLabel(c, d);
    case 'modes': {
      const r = (c.modes ?? []).find((m) => inRange(d, m));
      return r ? r.label : String(d);
    }
    default:
      return '';
  }
}

/** The name used on tiles and as the default fixture name. */
export const shortName = (p: Profile): string => p.short ?? p.model;
