import { describe, expect, it } from 'vitest';
import { applyOutput, movedShare, type HeldOutput } from './liveOutput';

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

describe('movedShare', () => {
  it.each([
    ['the same map', { a: 1, b: 2 }, { a: 1, b: 2 }, 0],
    ['one value of four', { a: 1, b: 2, c: 3, d: 4 }, { a: 1, b: 2, c: 3, d: 5 }, 0.25],
    ['a key gone and one new', { a: 1, b: 2 }, { a: 1, c: 2 }, 2 / 3],
    ['every value', { a: 1, b: 2 }, { a: 2, b: 3 }, 1],
    ['two empty maps', {}, {}, 0],
  ])('%s', (_what, a, b, share) => {
    expect(movedShare(a, b)).toBeCloseTo(share);
  });
});
