// The live output as the page holds it (the map and the backend's version of
// it), and how an answer of get_output moves it: unchanged, a delta, the
// whole map, or a plain map from a caller that gave no version.
import type { LiveValues } from '../api/types';
import { sameValue } from './util';

export interface HeldOutput {
  values: LiveValues;
  /** The backend's output version of `values`; 0 when the answer carried none. */
  version: number;
}

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v) && !ArrayBuffer.isView(v);
const isVersion = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0;

/** The held values when they equal `values`, so that no view draws again. */
const keep = (held: HeldOutput | null, values: LiveValues): LiveValues => (held && sameValue(held.values, values) ? held.values : values);

/** The share of the keys of either map whose value differs between them (new and gone keys count). */
export function movedShare(before: LiveValues, after: LiveValues): number {
  if (before === after) return 0;
  const own = Object.prototype.hasOwnProperty;
  let keys = 0;
  let moved = 0;
  for (const k of Object.keys(after)) {
    keys++;
    if (!own.call(before, k) || before[k] !== after[k]) moved++;
  }
  for (const k of Object.keys(before)) {
    if (own.call(after, k)) continue;
    keys++;
    moved++;
  }
  return keys ? moved / keys : 0;
}

/**
 * The output after an answer to get_output asked with `since`. The held
 * record itself when nothing moved; a record holding the held map when the
 * values are the same; null when the answer cannot be applied (a delta
 * against another version than the held one, a malformed answer): the held
 * record stays and the next call asks again.
 */
export function applyOutput(held: HeldOutput | null, since: number, answer: unknown): HeldOutput | null {
  if (!isRecord(answer)) return null;
  if (!('version' in answer)) return { values: keep(held, answer as LiveValues), version: 0 };
  const version = answer.version;
  if (!isVersion(version)) return null;
  const base = held && held.version === since ? held : null;
  if (isRecord(answer.values)) {
    const values = keep(held, answer.values as LiveValues);
    return held && values === held.values && version === held.version ? held : { values, version };
  }
  if (!base) return null;
  if (answer.unchanged === true) return version === base.version ? base : { values: base.values, version };
  const { changed, gone } = answer;
  if (!isRecord(changed) || !Array.isArray(gone)) return null;
  // Copied only at the first key that really moved, so a delta of equal
  // values keeps the held map.
  const own = (k: string) => Object.prototype.hasOwnProperty.call(base.values, k);
  let next: LiveValues | null = null;
  for (const k of Object.keys(changed)) {
    const v = changed[k];
    if (typeof v !== 'number' || (own(k) && base.values[k] === v)) continue;
    next ??= { ...base.values };
    next[k] = v;
  }
  for (const k of gone) {
    if (typeof k !== 'string' || !own(k)) continue;
    next ??= { ...base.values };
    delete next[k];
  }
  const values = next ?? base.values;
  return values === base.values && version === base.version ? base : { values, version };
}
