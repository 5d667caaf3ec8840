import { describe, expect, it } from 'vitest';
import { readWholeNumber } from './wholeNumber';

describe('readWholeNumber', () => {
  it.each([
    ['17', 1, 512, 17],
    ['1', 1, 512, 1],
    ['512', 1, 512, 512],
    ['0', 0, 32767, 0],
    ['007', 1, 64, 7],
    ['0', 1, 512, null],
    ['513', 1, 512, null],
    ['', 1, 512, null],
    [' 12', 1, 512, null],
    ['12 ', 1, 512, null],
    ['-3', -5, 5, null],
    ['1.5', 1, 512, null],
    ['1e2', 1, 512, null],
    ['0x10', 1, 512, null],
    ['١٢', 1, 512, null],
    ['99999999999999999999', 1, 512, null],
  ])('%j within %i..%i reads %j', (text, min, max, want) => {
    expect(readWholeNumber(text, min, max)).toBe(want);
  });
});
