// The live output as the page holds it (the map and the backend's version of
// it), and how an answer of get_output moves it: unchanged, a delta, the
// values alone in the order of the map's keys, the whole map, or a plain map
// from a caller that gave no version.
import type { LiveValues } from '../api/types';
import { sameValue } from './util';

export interface HeldOutput {
  values: LiveValues;
  /** The backend's output version of `values`; 0 when the answer carried none. */
  version: number;
}

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v) && !ArrayBuffer.isView(v);
const isVersion = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0;

// The order of a map's keys as the backend writes them, which a list answer
// follows: known from a whole map and kept through answers that add no key.
// (The object's own order would not do: a delta appends the keys it adds.)
const orders = new WeakMap<LiveValues, readonly string[]>();

/** The held values when they equal `values`, so that no view draws again. */
const keep = (held: HeldOutput | null, values: LiveValues): LiveValues => (held && sameValue(held.values, values) ? held.values : values);

/**
 * The output after an answer to get_output asked with `since`. The held
 * record itself when nothing moved; a record holding the held map when the
 * values are the same; null when the answer cannot be applied (a delta or a
 * list against another version than the held one, a list of another length
 * than the map or with a value that is no number, a malformed answer): the
 * held record stays and the next call asks again. A list for a map whose key
 * order is not known gives the held map at version 0, so that the next call
 * asks for the whole map.
 */
export function applyOutput(held: HeldOutput | null, since: number, answer: unknown): HeldOutput | null {
  if (!isRecord(answer)) return null;
  if (!('version' in answer)) {
    const values = keep(held, answer as LiveValues);
    orders.set(values, Object.keys(answer));
    return { values, version: 0 };
  }
  const version = answer.version;
  if (!isVersion(version)) return null;
  const base = held && held.version === since ? held : null;
  if (isRecord(answer.values)) {
    const values = keep(held, answer.values as LiveValues);
    orders.set(values, Object.keys(answer.values));
    return held && values === held.values && version === held.version ? held : { values, version };
  }
  if (!base) return null;
  if (answer.unchanged === true) return version === base.version ? base : { values: base.values, version };
  if (Array.isArray(answer.list)) return applyList(base, version, answer.list);
  const { changed, gone } = answer;
  if (!isRecord(changed) || !Array.isArray(gone)) return null;
  // Copied only at the first key that really moved, so a delta of equal
  // values keeps the held map.
  const own = (k: string) => Object.prototype.hasOwnProperty.call(base.values, k);
  let next: LiveValues | null = null;
  let added = false;
  for (const k of Object.keys(changed)) {
    const v = changed[k];
    if (typeof v !== 'number' || (own(k) && base.values[k] === v)) continue;
    next ??= { ...base.values };
    added ||= !own(k);
    next[k] = v;
  }
  let removed = false;
  for (const k of gone) {
    if (typeof k !== 'string' || !own(k)) continue;
    next ??= { ...base.values };
    removed = true;
    delete next[k];
  }
  const values = next ?? base.values;
  const order = orders.get(base.values);
  if (values !== base.values && order && !added)
    orders.set(values, removed ? order.filter((k) => Object.prototype.hasOwnProperty.call(values, k)) : order);
  return values === base.values && version === base.version ? base : { values, version };
}

/** A list answer: the values of the held map's keys, in the backend's order. */
function applyList(base: HeldOutput, version: number, list: unknown[]): HeldOutput | null {
  const order = orders.get(base.values);
  if (!order) return { values: base.values, version: 0 };
  if (list.length !== order.length) return null;
  let first = -1;
  for (let i = 0; i < list.length; i++) {
    const v = list[i];
    if (typeof v !== 'number') return null;
    if (first < 0 && base.values[order[i]] !== v) first = i;
  }
  if (first < 0) return version === base.version ? base : { values: base.values, version };
  const next: LiveValues = { ...base.values };
  for (let i = first; i < list.length; i++) next[order[i]] = list[i] as number;
  orders.set(next, order);
  return { values: next, version };
}
