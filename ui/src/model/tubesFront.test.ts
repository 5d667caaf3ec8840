import { describe, expect, it } from 'vitest';
import type { Tube } from '../api/types';
import { frontLayout, pickTube } from './tubesFront';
import { sameSet, selectedTubes, tubeGroups } from './tubeGroups';

const tube = (pos: number, led = 120, extra: Partial<Tube> = {}): Tube => ({
  name: `Tube ${pos}`, zone: 'matrix', pos, led, dir: 'up', universe: 0, address: 1, ...extra,
});
const row = (n: number, led = 120) => Array.from({ length: n }, (_, i) => tube(i + 1, led));

describe('frontLayout', () => {
  it.each([
    [60, [1, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60]],
    [40, Array.from({ length: 40 }, (_, i) => i + 1)],
  ])('%d tubes with labels number %j', (n, shown) => {
    const l = frontLayout(row(n), 800, 300, true);
    expect(l.matrix.filter((t) => t.label).map((t) => t.pos)).toEqual(shown);
  });

  it('a tube of 60 LEDs beside tubes of 120 is half as tall on the same bottom line', () => {
    const l = frontLayout([tube(1, 120), tube(2, 60)], 200, 200, false);
    const [a, b] = l.matrix;
    expect(b.h).toBeCloseTo(a.h / 2, 9);
    expect(b.y0 + b.h).toBeCloseTo(a.y0 + a.h, 9);
    // No labels, no apart tube: the columns reach 10 px from the bottom.
    expect(a.y0 + a.h).toBe(190);
  });

  it('columns narrow with their pitch, between 3 and 16 px', () => {
    expect(frontLayout(row(2), 420, 200, false).matrix[0].c).toBe(16);
    expect(frontLayout(row(100), 420, 200, false).matrix[0].c).toBe(3);
  });

  it('apart tubes lie on a row 28 px above the bottom, and lower the matrix by 26 px', () => {
    const l = frontLayout([tube(1), tube(1, 50, { zone: 'apart' }), tube(2, 50, { zone: 'apart', dir: 'down' })], 420, 300, false);
    expect(l.apart.map((t) => t.y)).toEqual([272, 272]);
    expect(l.matrix[0].bottom).toBe(300 - 10 - 26);
    expect(l.apart[0].x0).toBe(16);
    expect(l.apart[1].up).toBe(false);
    expect(l.leds).toBe(220);
    expect(l.apart.map((t) => t.offset)).toEqual([120, 170]);
  });

  it('tubes of another zone are not drawn', () => {
    const l = frontLayout([tube(1, 10, { zone: 'other' as Tube['zone'] })], 100, 100, false);
    expect(l.matrix).toEqual([]);
    expect(l.apart).toEqual([]);
  });
});

describe('pickTube', () => {
  const tubes = [tube(1, 120), tube(2, 60), tube(2, 120)];
  const l = frontLayout(tubes, 220, 200, false);
  it.each([
    ['the middle of the first column', 60, 100, 0],
    ['the margin left of the first column', 5, 100, -1],
    ['above the short tube, in its column', 160, 30, 2],
    ['two tubes at one place: the first in the table wins', 160, 150, 1],
    ['the left edge of a hit box', 10, 100, 0],
  ])('%s gives %d', (_, x, y, index) => {
    expect(pickTube(l.hits, x, y)).toBe(index);
  });
  it('above a short tube with nothing behind it is beside every tube', () => {
    const short = frontLayout([tube(1, 120), tube(2, 30)], 220, 200, false);
    expect(pickTube(short.hits, 160, 30)).toBe(-1);
  });
});

describe('tube groups', () => {
  it('positions 1 to 5 split left 1–2, right 3–5; an apart tube is only in "Tous"', () => {
    const tubes = [tube(3), tube(1), tube(2), tube(1, 40, { zone: 'apart' }), tube(5), tube(4)];
    const g = Object.fromEntries(tubeGroups(tubes).map((x) => [x.name, x.tubes]));
    expect(g.Tous).toEqual([0, 1, 2, 3, 4, 5]);
    expect(g.Impairs).toEqual([1, 0, 4]);
    expect(g.Pairs).toEqual([2, 5]);
    expect(g.Gauche).toEqual([1, 2]);
    expect(g.Droite).toEqual([0, 5, 4]);
  });
  it('part fixture ids are never tubes', () => {
    expect(selectedTubes([1, 100000, 100003, 1000064, 999999])).toEqual([0, 3, 899999]);
    expect(sameSet([1, 2], [2, 1])).toBe(true);
    expect(sameSet([1, 2], [1])).toBe(false);
  });
});
