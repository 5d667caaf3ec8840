import { describe, expect, it } from 'vitest';
import { cutText, sameValue } from './util';

describe('sameValue', () => {
  it.each([
    [{ a: 1, b: [1, 2, { c: 'x' }] }, { b: [1, 2, { c: 'x' }], a: 1 }, true],
    [{ a: 1 }, { a: 1, b: undefined }, false],
    [{ a: 1, b: 2 }, { a: 1, c: 2 }, false],
    [[1, 2], [2, 1], false],
    [[1, 2], { 0: 1, 1: 2 }, false],
    [null, {}, false],
    [{ '1.dimmer': 0 }, { '1.dimmer': 0 }, true],
    [{ '1.dimmer': 0 }, { '1.dimmer': 1 }, false],
    [new Uint8Array([1, 2, 3]), new Uint8Array([1, 2, 3]), true],
    [new Uint8Array([1, 2, 3]), new Uint8Array([1, 2, 4]), false],
    [new Uint8Array([1, 2]), [1, 2], false],
    ['1', 1, false],
  ])('%j and %j: %s', (a, b, same) => {
    expect(sameValue(a, b)).toBe(same);
    expect(sameValue(b, a)).toBe(same);
  });
});

describe('cutText', () => {
  it.each([
    ['court', 5, 'court'],
    ['un texte trop long', 9, 'un texte…'],
    ['un texte', 3, 'un…'],
    // Characters, not UTF-16 halves: an emoji is never split.
    ['a😀b', 2, 'a😀…'],
    ['', 0, ''],
  ])('%j cut to %d: %j', (text, max, cut) => {
    expect(cutText(text, max)).toBe(cut);
  });
});
