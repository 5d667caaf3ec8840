// The pools, the effect masters, the auto-use menu and the position slots
// without React: groups of fixtures, picking tiles, the texts of the pool
// menu, the masters' encoder scales and what the auto-use menu writes.
import type { EffectSpec, Masters } from '../api/types';
import { autoUseFamilies, autoUseLabels, getProfile, modeHas, type AutoUseFamily } from './profiles';
import {
  autoUseOf, autoUsePresetKey, autoUsePresetLabels, normaliseAutoUse, programmerValue,
  type Fixture, type FixtureEntry, type PositionSlot,
} from './show';
import { roundHalfUp } from './util';

export type PoolKind = 'color' | 'position' | 'effect';

export const poolColors: readonly { name: string; hex: string }[] = [
  ['Blanc', '#FFFFFF'], ['Rouge', '#FF0000'], ['Orange', '#FF4A00'], ['Ambre', '#FF9000'], ['Jaune', '#FFE600'],
  ['Vert', '#00FF00'], ['Cyan', '#00E5FF'], ['Bleu', '#0028FF'], ['Violet', '#8A00FF'], ['Magenta', '#FF00C8'],
].map(([name, hex]) => ({ name, hex }));

export const poolEffectKinds: readonly string[] = ['circle', 'eight', 'wave', 'sweep', 'ballet', 'stab', 'pulse', 'chase', 'sparkle', 'colors'];

export const poolWords: Readonly<Record<PoolKind, { one: string; many: string; title: string }>> = {
  color: { one: 'couleur', many: 'couleurs', title: 'Couleurs' },
  position: { one: 'position', many: 'positions', title: 'Positions' },
  effect: { one: 'effet', many: 'effets', title: 'Effets' },
};

export const effectCycles: readonly { beats: number; label: string }[] = [0.5, 1, 2, 4, 8, 16].map((beats) => ({
  beats,
  label: beats === 0.5 ? '½' : String(beats),
}));

const plural = (n: number): string => (n > 1 ? 's' : '');

// ---- groups ----

interface FixtureGroup { name: string; ids: number[] }

const modelName = (e: FixtureEntry): string => {
  const p = getProfile(e.profile);
  return p?.short || p?.model || String(e.profile);
};

/** The automatic groups: one per model, then left, right, even and odd; at most 12. */
export function modelGroups(entries: readonly FixtureEntry[]): FixtureGroup[] {
  if (!entries.length) return [];
  const models = new Map<string, number[]>();
  for (const e of entries) {
    const m = modelName(e);
    const list = models.get(m) ?? [];
    list.push(e.id);
    models.set(m, list);
  }
  const out: FixtureGroup[] = [];
  for (const [m, ids] of models) out.push({ name: models.size === 1 ? 'Tous' : `Tous ${m}`, ids });
  // A stable sort keeps list order between equal x.
  const byX = [...entries].sort((a, b) => a.x - b.x);
  out.push({ name: 'Gauche', ids: entries.filter((e) => e.x < 0.5).map((e) => e.id) });
  out.push({ name: 'Droite', ids: entries.filter((e) => e.x >= 0.5).map((e) => e.id) });
  out.push({ name: 'Pairs', ids: byX.filter((_, i) => i % 2 === 1).map((e) => e.id) });
  out.push({ name: 'Impairs', ids: byX.filter((_, i) => i % 2 === 0).map((e) => e.id) });
  return out.filter((g) => g.ids.length > 0).slice(0, 12);
}

/** The ids are exactly the selection (same length, every id selected). */
export function isExactly(ids: readonly number[], selected: readonly number[]): boolean {
  if (ids.length !== selected.length) return false;
  const s = new Set(selected);
  return ids.every((id) => s.has(id));
}

/** How a built executor names the selection: the group it is, else its size. */
export function selectionLabel(groups: readonly FixtureGroup[], lastGroup: string | null, selected: readonly number[]): string {
  const last = lastGroup ? groups.find((g) => g.name === lastGroup) : undefined;
  const g = last && isExactly(last.ids, selected) ? last : groups.find((x) => isExactly(x.ids, selected));
  if (g) return g.name.toLowerCase();
  return `${selected.length} appareil${plural(selected.length)}`;
}

// ---- picks ----

export interface Picks { kind: PoolKind; items: number[] }

/** Picks or unpicks a tile; picking in another pool drops the other pool's picks. */
export function togglePick(picks: Picks | null, kind: PoolKind, index: number): Picks | null {
  if (!picks || picks.kind !== kind) return { kind, items: [index] };
  const items = picks.items.includes(index) ? picks.items.filter((i) => i !== index) : [...picks.items, index];
  return items.length ? { kind, items } : null;
}

export function pickedCountText(kind: PoolKind, n: number): string {
  const word = kind === 'effect' ? 'choisi' : 'choisie';
  return `${n} ${word}${plural(n)} · clic droit`;
}

interface PoolMenuText { picked: string; pickedEnabled: boolean; all: string; allEnabled: boolean; foot: string }

export function poolMenuText(kind: PoolKind, picks: number, items: number, mod: string): PoolMenuText {
  const w = poolWords[kind];
  const picked =
    picks === 1 ? `Avec la ${w.one} choisie` : picks > 1 ? `Avec les ${picks} ${w.many} choisies` : `Avec les ${w.many} choisies (${mod} + clic)`;
  const all = items === 1 ? `Avec la ${w.one} de la palette` : `Avec les ${items} ${w.many} de la palette`;
  return {
    picked,
    pickedEnabled: picks > 0,
    all,
    allEnabled: items > 0,
    foot: `Une scène par ${w.one}, pour les appareils sélectionnés, dans le premier exécuteur libre.`,
  };
}

export const builtToast = (exec: number, count: number): string =>
  `Exécuteur ${exec} : ${count} scène${plural(count)}. Clique sa scène en cue pour passer à la suivante, GO pour la lancer.`;

/** An effect of that kind runs on every selected id (and something is selected). */
export function effectCoversSelection(effects: readonly EffectSpec[], kind: string, selected: readonly number[]): boolean {
  if (!selected.length) return false;
  return effects.some((e) => e.kind === kind && selected.every((id) => e.fixtures.includes(id)));
}

// ---- masters ----

interface MasterScale { key: keyof Masters; label: string; position(m: Masters): number; text(m: Masters): string; value(a: number): number }

const comma = (s: string): string => s.replace('.', ',');

export function speedText(speed: number): string {
  if (speed < 1) return `×${comma(speed.toFixed(2))}`;
  if (Number.isInteger(speed)) return `×${speed}`;
  return `×${comma(speed.toFixed(1))}`;
}

export const masterScales: readonly MasterScale[] = [
  {
    key: 'speed',
    label: 'VITESSE',
    position: (m) => (Math.log2(m.speed) + 2) / 4,
    text: (m) => speedText(m.speed),
    value: (a) => Math.min(4, Math.max(0.25, roundHalfUp(2 ** (4 * a - 2) * 100) / 100)),
  },
  { key: 'size', label: 'TAILLE', position: (m) => m.size / 2, text: (m) => `${roundHalfUp(m.size * 100)} %`, value: (a) => roundHalfUp(a * 200) / 100 },
  { key: 'phase', label: 'DÉPHASAGE', position: (m) => m.phase / 360, text: (m) => `${roundHalfUp(m.phase)}°`, value: (a) => roundHalfUp(a * 360) },
  { key: 'fade', label: 'FONDU', position: (m) => m.fade / 10, text: (m) => `${comma(m.fade.toFixed(1))} s`, value: (a) => roundHalfUp(a * 100) / 10 },
];

// ---- auto-use ----

interface AutoUseFamilyState { family: AutoUseFamily; label: string; checked: boolean; mixed: boolean }

export function autoUseFamilyStates(fixtures: readonly Fixture[]): AutoUseFamilyState[] {
  return autoUseFamilies.map((family) => {
    const n = fixtures.filter((f) => autoUseOf(f).includes(family)).length;
    return { family, label: autoUseLabels.get(family) ?? family, checked: n > 0 && n === fixtures.length, mixed: n > 0 && n < fixtures.length };
  });
}

/**
 * The families each fixture keeps after a click on one family's box: the
 * family is taken from every fixture when all had it, else given to every
 * fixture, and each fixture keeps the rest of its own list.
 */
export function toggleAutoUseFamily(fixtures: readonly Fixture[], family: AutoUseFamily): Map<number, AutoUseFamily[] | undefined> {
  const all = fixtures.length > 0 && fixtures.every((f) => autoUseOf(f).includes(family));
  const out = new Map<number, AutoUseFamily[] | undefined>();
  for (const f of fixtures) {
    const own = autoUseOf(f).filter((x) => x !== family);
    out.set(f.id, normaliseAutoUse(all ? own : [...own, family]));
  }
  return out;
}

/** The fixtures grouped by the list they take, so that each list is set once. */
export function groupByFamilies(next: Map<number, AutoUseFamily[] | undefined>): { ids: number[]; families: AutoUseFamily[] | undefined }[] {
  const groups = new Map<string, { ids: number[]; families: AutoUseFamily[] | undefined }>();
  for (const [id, families] of next) {
    const key = families === undefined ? '*' : families.join(',');
    const g = groups.get(key) ?? { ids: [], families };
    g.ids.push(id);
    groups.set(key, g);
  }
  return [...groups.values()];
}

export function autoUseText(f: { autoUse?: unknown }): string {
  const list = Array.isArray(f.autoUse) ? (f.autoUse as string[]) : undefined;
  const key = autoUsePresetKey(list);
  if (key !== 'custom') return autoUsePresetLabels.get(key) ?? key;
  const n = normaliseAutoUse(list) ?? [];
  return n.length ? n.map((x) => autoUseLabels.get(x) ?? x).join(', ') : 'Rien';
}

// ---- position slots ----

const hasPanTilt = (e: { profile?: string; mode?: string }): boolean => {
  const p = getProfile(e.profile);
  return modeHas(p, e.mode, 'pan') && modeHas(p, e.mode, 'tilt');
};

/** The slot recorded from the entries, keeping only those that have pan and tilt; null when none has. */
export function positionSlotFrom(entries: readonly FixtureEntry[], values: unknown, slot: number): PositionSlot | null {
  const rec: PositionSlot = { name: `Pos. ${slot + 1}`, values: {} };
  let n = 0;
  for (const e of entries) {
    if (!hasPanTilt(e)) continue;
    rec.values[e.id] = { pan: programmerValue(values, e, 'pan'), tilt: programmerValue(values, e, 'tilt') };
    n++;
  }
  return n ? rec : null;
}

/**
 * The pan and tilt a recall writes: the targets stored in the slot that have
 * pan and tilt themselves (a slot of an older show may hold others).
 */
export function positionRecall(
  rec: PositionSlot, targets: readonly number[], byId: ReadonlyMap<number, FixtureEntry>,
): Record<number, { pan: number; tilt: number }> {
  const out: Record<number, { pan: number; tilt: number }> = {};
  const stored = rec && typeof rec.values === 'object' && rec.values ? rec.values : {};
  for (const id of targets) {
    const pt = Object.prototype.hasOwnProperty.call(stored, id) ? stored[id] : undefined;
    const e = byId.get(id);
    if (!pt || !e || !hasPanTilt(e)) continue;
    if (typeof pt.pan !== 'number' || typeof pt.tilt !== 'number') continue;
    out[id] = { pan: pt.pan, tilt: pt.tilt };
  }
  return out;
}
