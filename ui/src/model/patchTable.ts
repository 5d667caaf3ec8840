// Rules of the patch table: row order, totals, the head line, and the
// ticking of rows (click, Shift for a range, the header box).
import { getProfile, modeChannelCount } from './profiles';
import { autoUsePresetKey, checkPatch, type Fixture } from './show';
import { isRecord, listOf } from './util';

const fixturesIn = (list: readonly Fixture[]): Fixture[] => listOf<Fixture>(list).filter(isRecord) as Fixture[];

/** The fixtures by universe, then address; equal places keep the show order. */
export const patchRows = (list: readonly Fixture[]): Fixture[] =>
  fixturesIn(list)
    .map((f, i) => ({ f, i }))
    .sort((a, b) => a.f.universe - b.f.universe || a.f.address - b.f.address || a.i - b.i)
    .map((x) => x.f);

/** Channels the patch uses; a fixture of an unknown profile counts none. */
export const patchTotal = (list: readonly Fixture[]): number =>
  fixturesIn(list).reduce((sum, f) => sum + modeChannelCount(getProfile(f.profile), f.mode), 0);

export function patchHeadLine(list: readonly Fixture[], conflicts: ReadonlyMap<number, string> = checkPatch([...list])): string {
  const fixtures = fixturesIn(list);
  const n = fixtures.length;
  let text = `${n} appareil${n > 1 ? 's' : ''}`;
  const c = fixtures.filter((f) => conflicts.has(f.id)).length;
  if (c > 0) text += ` · ${c} à corriger`;
  const a = fixtures.filter((f) => autoUsePresetKey(f.autoUse) !== 'all').length;
  if (a > 0) text += ` · ${a} réglé${a > 1 ? 's' : ''} à part pour la page auto`;
  return text;
}

export interface Ticks { ticked: readonly number[]; anchor: number | null }

/**
 * A click on a row's box: toggles it, or with Shift after an earlier click
 * adds every row from the anchor to it. The clicked row becomes the anchor.
 */
export function tickRow(t: Ticks, rowIds: readonly number[], id: number, shift: boolean): Ticks {
  const from = t.anchor === null ? -1 : rowIds.indexOf(t.anchor);
  const to = rowIds.indexOf(id);
  if (shift && from >= 0 && to >= 0) {
    const range = rowIds.slice(Math.min(from, to), Math.max(from, to) + 1);
    return { ticked: [...t.ticked, ...range.filter((x) => !t.ticked.includes(x))], anchor: id };
  }
  const ticked = t.ticked.includes(id) ? t.ticked.filter((x) => x !== id) : [...t.ticked, id];
  return { ticked, anchor: id };
}

/** The ticked ids still in the table, in table order. */
export const liveTicks = (ticked: readonly number[], rowIds: readonly number[]): number[] => rowIds.filter((id) => ticked.includes(id));

type HeaderBox = 'none' | 'some' | 'all';

export function headerBox(ticked: readonly number[], rowIds: readonly number[]): HeaderBox {
  const n = liveTicks(ticked, rowIds).length;
  if (n === 0) return 'none';
  return n === rowIds.length ? 'all' : 'some';
}

/** The header box ticks every row, or none when all are ticked. */
export const toggleAllTicks = (ticked: readonly number[], rowIds: readonly number[]): number[] =>
  headerBox(ticked, rowIds) === 'all' ? [] : [...rowIds];

/** What the patch table shows as a fixture's model. */
export function modelText(f: Fixture): string {
  const p = getProfile(f.profile);
  return p ? `${p.maker} ${p.model}` : `inconnu (${f.profile})`;
}
