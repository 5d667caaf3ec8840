import { describe, expect, it } from 'vitest';
import { headerBox, liveTicks, modelText, patchHeadLine, patchRows, patchTotal, tickRow, toggleAllTicks, type Ticks } from '../../src/model/patchTable';
import type { Fixture } from '../../src/model/show';

const fx = (id: number, over: Partial<Fixture> = {}): Fixture => ({
  id, name: `F${id}`, profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 1, x: 0.5, y: 0.5, ...over,
});

describe('patch table', () => {
  it('orders rows by universe then address, equal places in show order', () => {
    const list = [fx(1, { universe: 2, address: 1 }), fx(2, { address: 40 }), fx(3, { address: 1 }), fx(4, { address: 40 })];
    expect(patchRows(list).map((f) => f.id)).toEqual([3, 2, 4, 1]);
  });

  it('counts the channels of known modes only', () => {
    expect(patchTotal([fx(1), fx(2, { profile: 'shehds-spot-30w-rgb', mode: '7' }), fx(3, { profile: 'inconnu' })])).toBe(23);
    expect(modelText(fx(3, { profile: 'inconnu' }))).toBe('inconnu (inconnu)');
    expect(modelText(fx(1))).toBe('SHEHDS Beam 350W 17R');
  });

  it.each([
    ['one fixture', [fx(1)], '1 appareil'],
    ['two apart', [fx(1), fx(2, { address: 17 })], '2 appareils'],
    ['an overlap marks both', [fx(1), fx(2, { address: 10 }), fx(3, { address: 100 })], '3 appareils · 2 à corriger'],
    ['an overflow', [fx(1, { address: 500 })], '1 appareil · 1 à corriger'],
    ['auto-use set apart', [fx(1, { autoUse: ['intensity'] }), fx(2, { address: 17, autoUse: [] }), fx(3, { address: 40, autoUse: ['intensity', 'color', 'position', 'beam', 'effects'] })],
      '3 appareils · 2 réglés à part pour la page auto'],
    ['one set apart', [fx(1, { autoUse: ['color'] })], '1 appareil · 1 réglé à part pour la page auto'],
  ])('head line: %s', (_l, list, want) => {
    expect(patchHeadLine(list)).toBe(want);
  });
});

describe('ticking rows', () => {
  const rows = [10, 20, 30, 40, 50];
  const run = (clicks: [number, boolean][]): Ticks => clicks.reduce<Ticks>((t, [id, shift]) => tickRow(t, rows, id, shift), { ticked: [], anchor: null });

  it.each([
    ['a click ticks', [[20, false]], [20]],
    ['a second click unticks', [[20, false], [20, false]], []],
    ['shift without an anchor toggles', [[30, true]], [30]],
    ['shift ticks the range from the anchor', [[20, false], [40, true]], [20, 30, 40]],
    ['shift works upwards', [[40, false], [10, true]], [40, 10, 20, 30]],
    ['shift adds to the rows already ticked', [[50, false], [10, false], [30, true]], [50, 10, 20, 30]],
    ['the shift-clicked row becomes the anchor', [[10, false], [20, true], [40, true]], [10, 20, 30, 40]],
  ] as [string, [number, boolean][], number[]][])('%s', (_l, clicks, want) => {
    expect(run(clicks).ticked).toEqual(want);
  });

  it('ignores ticked ids gone from the show and drives the header box', () => {
    expect(liveTicks([99, 30, 10], rows)).toEqual([10, 30]);
    expect(headerBox([], rows)).toBe('none');
    expect(headerBox([99], rows)).toBe('none');
    expect(headerBox([10, 30], rows)).toBe('some');
    expect(headerBox(rows, rows)).toBe('all');
    expect(toggleAllTicks([10], rows)).toEqual(rows);
    expect(toggleAllTicks([...rows, 99], rows)).toEqual([]);
  });
});
