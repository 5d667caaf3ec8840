import { describe, expect, it } from 'vitest';
import { applyOutput, type HeldOutput } from './liveOutput';

const held = (): HeldOutput => ({ values: { '1.dimmer': 100, '1.red': 5, '2.pan': 7 }, version: 4 });

describe('applyOutput', () => {
  it.each([
    ['a delta', { version: 6, changed: { '1.dimmer': 200, '3.blue': 9 }, gone: ['2.pan'] }, { '1.dimmer': 200, '1.red': 5, '3.blue': 9 }, 6],
    ['the whole map', { version: 9, values: { '5.dimmer': 1 } }, { '5.dimmer': 1 }, 9],
    ['a plain map (asked without a version)', { '5.dimmer': 1 }, { '5.dimmer': 1 }, 0],
    ['a delta that only removes', { version: 5, changed: {}, gone: ['1.red'] }, { '1.dimmer': 100, '2.pan': 7 }, 5],
  ])('%s gives the new map and version, the held one untouched', (_what, answer, values, version) => {
    const h = held();
    const next = applyOutput(h, 4, answer);
    expect(next).toEqual({ values, version });
    expect(next!.values).not.toBe(h.values);
    expect(h).toEqual(held());
  });

  it.each([
    ['unchanged', { version: 4, unchanged: true }],
    ['a delta of equal values and absent keys', { version: 7, changed: { '1.dimmer': 100 }, gone: ['9.tilt'] }],
    ['the whole map, equal', { version: 8, values: { '2.pan': 7, '1.red': 5, '1.dimmer': 100 } }],
    ['a plain map, equal', { '1.dimmer': 100, '1.red': 5, '2.pan': 7 }],
  ])('%s keeps the held map itself, so no view draws again', (_what, answer) => {
    const h = held();
    const next = applyOutput(h, 4, answer)!;
    expect(next.values).toBe(h.values);
    expect(next.version).toBe((answer as { version?: number }).version ?? 0);
  });

  it('keeps the held record itself for an unchanged answer of its own version', () => {
    const h = held();
    expect(applyOutput(h, 4, { version: 4, unchanged: true })).toBe(h);
  });

  it.each([
    ['a delta against another version', held(), 3, { version: 6, changed: { '1.dimmer': 1 }, gone: [] }],
    ['unchanged against another version', held(), 3, { version: 6, unchanged: true }],
    ['a delta with nothing held', null, 0, { version: 6, changed: { '1.dimmer': 1 }, gone: [] }],
    ['no answer', held(), 4, null],
    ['a list', held(), 4, [1, 2]],
    ['a negative version', held(), 4, { version: -1, values: {} }],
    ['a version that is not whole', held(), 4, { version: 4.5, unchanged: true }],
    ['a delta without its gone list', held(), 4, { version: 6, changed: { '1.dimmer': 1 } }],
    ['a delta whose changes are a list', held(), 4, { version: 6, changed: [1], gone: [] }],
  ])('%s cannot be applied: the held record stays', (_what, h, since, answer) => {
    expect(applyOutput(h, since, answer)).toBeNull();
  });

  it('skips entries of a delta that are not values or keys', () => {
    const next = applyOutput(held(), 4, { version: 5, changed: { '1.dimmer': '9', '1.red': 6 }, gone: [3, '2.pan'] });
    expect(next).toEqual({ values: { '1.dimmer': 100, '1.red': 6 }, version: 5 });
  });
});

describe('applyOutput with the values alone', () => {
  // Held from a whole map, so its keys' order is the backend's: not sorted, as the backend's slots.
  const fromMap = (): HeldOutput => applyOutput(null, 0, { version: 4, values: { '2.pan': 7, '1.dimmer': 100, '1.red': 5 } })!;

  it('gives each key of the held map its value in the backend\'s order', () => {
    const h = fromMap();
    const next = applyOutput(h, 4, { version: 6, list: [8, 100, 6] })!;
    expect(next).toEqual({ values: { '2.pan': 8, '1.dimmer': 100, '1.red': 6 }, version: 6 });
    expect(h.values).toEqual({ '2.pan': 7, '1.dimmer': 100, '1.red': 5 });
    // And again on the map it gave.
    expect(applyOutput(next, 6, { version: 7, list: [9, 1, 2] })!.values).toEqual({ '2.pan': 9, '1.dimmer': 1, '1.red': 2 });
  });

  it('keeps the held map when no value moved', () => {
    const h = fromMap();
    const next = applyOutput(h, 4, { version: 5, list: [7, 100, 5] })!;
    expect(next.values).toBe(h.values);
    expect(next.version).toBe(5);
  });

  it('follows the order through a delta that removed a key and one that changed values', () => {
    let h = fromMap();
    h = applyOutput(h, 4, { version: 5, changed: { '1.red': 1 }, gone: ['1.dimmer'] })!;
    h = applyOutput(h, 5, { version: 6, changed: { '2.pan': 3 }, gone: [] })!;
    expect(applyOutput(h, 6, { version: 7, list: [30, 10] })).toEqual({ values: { '2.pan': 30, '1.red': 10 }, version: 7 });
  });

  it.each([
    ['held by hand', (): HeldOutput => ({ values: { '1.dimmer': 100 }, version: 4 })],
    ['after a delta that added a key', (): HeldOutput => applyOutput(fromMap(), 4, { version: 5, changed: { '3.blue': 1 }, gone: [] })!],
  ])('for a map whose key order is not known (%s), gives the held map at version 0: the next call asks for the whole map', (_what, make) => {
    const h = make();
    const next = applyOutput(h, h.version, { version: 9, list: [1, 2, 3, 4] })!;
    expect(next.values).toBe(h.values);
    expect(next.version).toBe(0);
  });

  it.each([
    ['a list too short', 4, { version: 6, list: [1, 2] }],
    ['a list too long', 4, { version: 6, list: [1, 2, 3, 4] }],
    ['a value that is no number', 4, { version: 6, list: [1, '2', 3] }],
    ['a missing value', 4, { version: 6, list: [1, null, 3] }],
    ['a list against another version', 3, { version: 6, list: [1, 2, 3] }],
  ])('%s cannot be applied: the held record stays', (_what, since, answer) => {
    const h = fromMap();
    expect(applyOutput(h, since, answer)).toBeNull();
    expect(h.values).toEqual({ '2.pan': 7, '1.dimmer': 100, '1.red': 5 });
  });
});
