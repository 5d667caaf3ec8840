import { describe, expect, it } from 'vitest';
import { centresOutside, checkWindow, currentStep, degrees, listedMovers, moversOf, testCorner } from './calibration';
import type { ShowDocument } from './show';

describe('the movement window from its four limits', () => {
  it.each([
    [{ left: 1000, right: 9000, top: 40000, bottom: 20000 }, { kind: 'done', window: [1000, 9000, 20000, 40000] }],
    [{ left: 9000, right: 1000, top: 20000, bottom: 40000 }, { kind: 'done', window: [1000, 9000, 20000, 40000] }],
    [{ left: 1000, right: 1799, top: 40000, bottom: 20000 }, { kind: 'refused', message: 'Gauche et droite sont trop proches : refais-les.', keep: { top: 40000, bottom: 20000 } }],
    [{ left: 1000, right: 1799, top: 20000, bottom: 20100 }, { kind: 'refused', message: 'Gauche et droite sont trop proches : refais-les.', keep: { top: 20000, bottom: 20100 } }],
    [{ left: 1000, right: 9000, top: 20000, bottom: 20799 }, { kind: 'refused', message: 'Haut et bas sont trop proches : refais-les.', keep: { left: 1000, right: 9000 } }],
    [{ left: 1000, right: 1800, top: 20000, bottom: 20800 }, { kind: 'done', window: [1000, 1800, 20000, 20800] }],
    [{ left: 1000, right: 9000, top: 20000 }, { kind: 'more' }],
  ])('%j', (lim, out) => expect(checkWindow(lim)).toEqual(out));

  it('the current step is the first without a limit', () => {
    expect(currentStep({})?.key).toBe('left');
    expect(currentStep({ top: 1, bottom: 2 })?.key).toBe('left');
    expect(currentStep({ left: 1, right: 2 })?.key).toBe('top');
    expect(currentStep({ left: 1, right: 2, top: 3, bottom: 4 })).toBeUndefined();
  });
});

it('the test visits the window corners, the full range without a window', () => {
  const w: [number, number, number, number] = [100, 200, 300, 400];
  expect([0, 1, 2, 3, 4].map((n) => testCorner(w, n))).toEqual([
    { pan: 100, tilt: 400 }, { pan: 200, tilt: 400 }, { pan: 200, tilt: 300 }, { pan: 100, tilt: 300 }, { pan: 100, tilt: 400 },
  ]);
  expect(testCorner(undefined, 1)).toEqual({ pan: 65535, tilt: 65535 });
});

it.each([
  [32768, 540, '0°'],
  [0, 540, '-270°'],
  [65535, 270, '135°'],
  [49151, 540, '135°'],
])('pan or tilt %d over %d degrees reads %s', (v, range, text) => expect(degrees(v, range)).toBe(text));

describe('listed moving heads', () => {
  const show = {
    version: 1,
    name: 'S',
    fixtures: [
      { id: 1, name: 'Lyre 1', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 1, x: 0.2, y: 0.5 },
      { id: 2, name: 'Lyre 2', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 17, x: 0.8, y: 0.5 },
      { id: 3, name: 'Par', profile: 'shehds-spot-30w-rgb', mode: '7', universe: 1, address: 40, x: 0.5, y: 0.5 },
    ],
    zones: [{ id: 1, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.5, fixtures: [2] }],
    calibration: { 2: { panC: 100, tiltC: 50000, calX: 0.5, calY: 0.5 } },
  } as unknown as ShowDocument;
  const movers = moversOf(show);

  it('are the fixtures with a pan channel, filtered by zone', () => {
    expect(movers.map((e) => e.id)).toEqual([1, 2]);
    expect(listedMovers(show, movers, 'all').map((e) => e.id)).toEqual([1, 2]);
    expect(listedMovers(show, movers, 1).map((e) => e.id)).toEqual([2]);
    expect(listedMovers(show, movers, 0).map((e) => e.id)).toEqual([1]);
  });

  it('name the calibrated ones whose centre lies outside a window', () => {
    expect(centresOutside(show, [1, 2], [1000, 9000, 0, 65535])).toEqual([2]);
    expect(centresOutside(show, [1, 2], [0, 9000, 0, 65535])).toEqual([]);
  });
});
