import { describe, expect, it } from 'vitest';
import {
  clampField, draggedCentre, dropPoint, heightField, idsInBand, libraryHint, parseFieldText, sizeFields, stepRotation,
} from './planEditor';
import type { PlanItem } from './plan';

describe('metre fields', () => {
  it.each([
    ['2,75', 2.75],
    ['2.5m', 2.5],
    ['3,5,1', 3.5],
    [' 4', 4],
    ['abc', null],
    ['', null],
    [',5', 0.5],
  ])('reads %j as %j', (text, v) => expect(parseFieldText(text)).toBe(v));

  it.each([
    [2.755, 0, 100, 2.76],
    [-1, 0, 100, 0],
    [250, 3, 200, 200],
    [0.5 - 0.5, 0.5, 100, 0.5],
  ])('clamps %d within [%d, %d] to %d', (v, min, max, out) => expect(clampField(v, min, max)).toBe(out));
});

describe('library hints', () => {
  it.each([
    ['stage', 'line', '6 × 4 m, 0,8 m'],
    ['booth', 'line', '2 × 0,8 m, 1,1 m'],
    ['totem', 'line', '2,5 m de haut'],
    ['floor', 'line', '8 × 6 m'],
    ['truss', 'line', '4 m, à 3,5 m'],
    ['truss', 'grid', '6 × 4 m, à 3,5 m'],
    ['truss', 'circle', 'Ø 3 m, à 3,5 m'],
    ['truss', 't', '4 + 2 m, à 3,5 m'],
  ])('%s %s: %s', (kind, shape, hint) => expect(libraryHint(kind, shape)).toBe(hint));
});

describe('rotation steps stay within (−180, 180]', () => {
  it.each([
    [170, 15, -175],
    [180, 90, -90],
    [-170, -15, 175],
    [0, -15, -15],
    [90, 90, 180],
    [-180, 0, 180],
  ])('%d turned by %d gives %d', (rot, step, out) => expect(stepRotation(rot, step)).toBe(out));
});

describe('element drags land on the half-metre grid', () => {
  it.each([
    [7.5, 0.2, false, 7.5],
    [7.5, 0.3, false, 8],
    [2.7, 0.1, false, 3],
    [2.7, 0.1, true, 2.8000000000000003],
    [14.5, 3, false, 15],
    [0.4, -2, false, 0],
  ])('centre %d moved by %d (free %s) goes to %d', (x, dx, free, out) =>
    expect(draggedCentre({ x, y: 4 }, { x: dx, y: 0 }, free, 15, 9).x).toBeCloseTo(out, 9));

  it('a drop outside the room lands on its nearest edge, then on the grid', () => {
    expect(dropPoint({ x: -1.3, y: 4.3 }, 15, 9)).toEqual({ x: 0, y: 4.5 });
    expect(dropPoint({ x: 16.2, y: 9.9 }, 15, 9)).toEqual({ x: 15, y: 9 });
  });
});

it('a band takes the points inside it, edges included, drawn in any direction', () => {
  const pts = [
    { id: 1, x: 1, y: 1 },
    { id: 2, x: 2, y: 2 },
    { id: 3, x: 3, y: 3 },
  ];
  expect(idsInBand({ x0: 2, y0: 2, x1: 0, y1: 0 }, pts)).toEqual([1, 2]);
  expect(idsInBand({ x0: 4, y0: 4, x1: 5, y1: 5 }, pts)).toEqual([]);
});

describe('inspector fields by element', () => {
  const item = (kind: string, shape?: string): PlanItem => ({ id: 1, kind, shape, name: '', x: 0, y: 0, w: 10, d: 0.3, h: 3.5, rot: 0 });
  it.each([
    ['stage', undefined, ['Largeur', 'Profondeur'], 'Hauteur du plateau'],
    ['floor', undefined, ['Largeur', 'Profondeur'], null],
    ['truss', 'line', ['Longueur'], 'Hauteur de la structure'],
    ['truss', 'circle', ['Diamètre'], 'Hauteur de la structure'],
    ['truss', 't', ['Barre', 'Pied'], 'Hauteur de la structure'],
    ['totem', undefined, [], 'Hauteur du totem'],
    ['booth', undefined, ['Largeur', 'Profondeur'], 'Hauteur de la régie'],
  ])('%s %s', (kind, shape, labels, height) => {
    expect(sizeFields(item(kind, shape)).map((f) => f.label)).toEqual(labels);
    expect(heightField(kind)?.label ?? null).toBe(height);
  });

  it('a line truss keeps its depth, a ring its roundness', () => {
    expect(sizeFields(item('truss', 'line'))[0].write(6)).toEqual({ w: 6, d: 0.3 });
    expect(sizeFields(item('truss', 'circle'))[0].write(4)).toEqual({ w: 4, d: 4 });
  });
});
