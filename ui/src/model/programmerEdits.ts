// The programmer's edits as pure functions over its value map and effect list:
// each returns the new records and the engine changes to send, never editing
// what it was given.
import type { EffectSpec, ValueChange } from '../api/types';
import { colorValuesFor as colorValuesOf } from './color';
import { dimmerEffectKinds, findControl, getProfile, modeHas, type Profile } from './profiles';
import { effectKinds, effectPalette, expandFixtures, hexDistance, type FixtureEntry, type ShowDocument } from './show';
import { isTubeId } from './matrix';

export type Values = Record<string, number>;
export interface ValueEdit { values: Values; changes: ValueChange[] }

export const clamp16 = (v: number): number => Math.min(65535, Math.max(0, Math.floor(v + 0.5)));
export const valueKey = (id: number, attr: string): string => `${id}.${attr}`;
export const idOfKey = (key: string): number => Number(key.slice(0, key.indexOf('.')));
export const attrOfKey = (key: string): string => key.slice(key.indexOf('.') + 1);

export function byXThenId(a: FixtureEntry, b: FixtureEntry): number {
  return a.x - b.x || a.id - b.id;
}

/** The attribute values that show a colour on a profile, as a plain record, or nothing. */
export function colorValuesFor(profile: Profile | undefined, hex: string): Record<string, number> | undefined {
  const m = colorValuesOf(profile, hex);
  return m ? Object.fromEntries(m) : undefined;
}

/** One attribute on the targets that have a channel for it; aim and pan/tilt exclude each other. */
export function setValueIn(values: Values, show: ShowDocument, ids: readonly number[], attr: string, value: number): ValueEdit | null {
  const byId = new Map(expandFixtures(show).map((e) => [e.id, e]));
  const channel = attr === 'aim' ? 'pan' : attr;
  const targets = ids.filter((id) => {
    const e = byId.get(id);
    return !!e && !isTubeId(id) && modeHas(getProfile(e.profile), e.mode, channel);
  });
  if (!targets.length) return null;
  const v = clamp16(value);
  const out = { ...values };
  const changes: ValueChange[] = [];
  const drop = (id: number, a: string) => {
    const k = valueKey(id, a);
    if (k in out) {
      delete out[k];
      changes.push({ fixture: id, attr: a, value: null });
    }
  };
  for (const id of targets) {
    out[valueKey(id, attr)] = v;
    changes.push({ fixture: id, attr, value: v });
    if (attr === 'aim') {
      drop(id, 'pan');
      drop(id, 'tilt');
    } else if (attr === 'pan' || attr === 'tilt') drop(id, 'aim');
  }
  return { values: out, changes };
}

/** Several values at once, unchecked (tubes included); pan or tilt drops an aim. */
export function setValuesIn(values: Values, map: Record<number, Record<string, number>>): ValueEdit {
  const out = { ...values };
  const changes: ValueChange[] = [];
  for (const [idText, attrs] of Object.entries(map)) {
    const id = Number(idText);
    for (const [attr, raw] of Object.entries(attrs)) {
      const v = clamp16(raw);
      out[valueKey(id, attr)] = v;
      changes.push({ fixture: id, attr, value: v });
    }
    if (('pan' in attrs || 'tilt' in attrs) && valueKey(id, 'aim') in out) {
      delete out[valueKey(id, 'aim')];
      changes.push({ fixture: id, attr: 'aim', value: null });
    }
  }
  return { values: out, changes };
}

/** The attributes of the ids taken out of the programmer. */
export function releaseAttrsIn(values: Values, ids: readonly number[], attrs: readonly string[]): ValueEdit {
  const out = { ...values };
  const changes: ValueChange[] = [];
  for (const id of ids) {
    for (const attr of attrs) {
      const k = valueKey(id, attr);
      if (k in out) {
        delete out[k];
        changes.push({ fixture: id, attr, value: null });
      }
    }
  }
  return { values: out, changes };
}

/** Values and effects with the ids taken out; effects left with no fixture go. */
export function clearFixturesIn(values: Values, effects: readonly EffectSpec[], ids: readonly number[]): { values: Values; effects: EffectSpec[] } {
  const picked = new Set(ids);
  const kept: Values = {};
  for (const [k, v] of Object.entries(values)) if (!picked.has(idOfKey(k))) kept[k] = v;
  const left = effects
    .map((e) => ({ ...e, fixtures: e.fixtures.filter((id) => !picked.has(id)) }))
    .filter((e) => e.fixtures.length > 0);
  return { values: kept, effects: left };
}

/** The values of every selected tube and fixture that can show the colour. */
export function colorMapFor(show: ShowDocument, ids: readonly number[], hex: string): Record<number, Record<string, number>> {
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.replace('#', '').slice(i, i + 2), 16) || 0);
  const byId = new Map(expandFixtures(show).map((e) => [e.id, e]));
  const map: Record<number, Record<string, number>> = {};
  for (const id of ids) {
    if (isTubeId(id)) {
      map[id] = { red: r * 257, green: g * 257, blue: b * 257, mix: 65535 };
      continue;
    }
    const e = byId.get(id);
    if (!e) continue;
    const v = colorValuesFor(getProfile(e.profile), hex);
    if (v && Object.keys(v).length) map[id] = v;
  }
  return map;
}

/** Wheel values of the six effect colours, when the profile's colour control is a wheel with colours. */
export function wheelColors(profile: Profile | undefined): number[] | undefined {
  const c = findControl(profile, 'color');
  if (!c || c.type !== 'wheel' || !c.slots.some((s) => s.hex)) return undefined;
  return effectPalette.map((hex) => {
    let best = -1;
    let bestD = Infinity;
    c.slots.forEach((s, i) => {
      if (!s.hex) return;
      const d = hexDistance(s.hex, hex);
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    });
    return 256 * c.slots[best].value;
  });
}

/** A fixture runs at most one effect of each family. */
export function effectFamily(kind: string): string {
  if (dimmerEffectKinds.includes(kind)) return 'dimmer';
  if (kind === 'colors') return 'colors';
  return 'position';
}

export function newEffect(kind: string, fixtures: number[], first: FixtureEntry | undefined): EffectSpec {
  const k = effectKinds.find((e) => e.kind === kind);
  const e: EffectSpec = { kind, fixtures, beats: k?.beats ?? 4, size: k?.size ?? 1 } as EffectSpec;
  if (kind === 'colors') {
    const colors = wheelColors(getProfile(first?.profile));
    if (colors) e.colors = colors;
  }
  return e;
}

/** The effect on the targets (sorted by x, then id) switched on or off. */
export function toggleEffectIn(
  effects: readonly EffectSpec[],
  targets: readonly FixtureEntry[],
  kind: string,
): { effects: EffectSpec[]; result: 'on' | 'off' } | null {
  if (!targets.length) return null;
  const sorted = [...targets].sort(byXThenId);
  const ids = sorted.map((e) => e.id);
  const idSet = new Set(ids);
  const matches = (e: EffectSpec) =>
    e.kind === kind && e.fixtures.length === idSet.size && new Set(e.fixtures).size === idSet.size && e.fixtures.every((id) => idSet.has(id));
  if (effects.some(matches)) return { effects: effects.filter((e) => !matches(e)), result: 'off' };
  const fam = effectFamily(kind);
  const others = effects
    .map((e) => (effectFamily(e.kind) === fam ? { ...e, fixtures: e.fixtures.filter((id) => !idSet.has(id)) } : e))
    .filter((e) => e.fixtures.length > 0);
  return { effects: [...others, newEffect(kind, ids, sorted[0])], result: 'on' };
}
