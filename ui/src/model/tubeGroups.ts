// Tube groups of the LED matrix panel and the colour a look's entry shows.
import type { FollowSelector, MatrixLook, Rgb, Tube } from '../api/types';
import { fixtureSummary } from './color';
import { followIds, hexToBytes, isTubeId, rgbCss, tubeIndexOf } from './matrix';
import { expandFixtures, type ShowDocument } from './show';

export interface TubeGroup { name: string; tubes: number[] }

/** "Tous", "Impairs", "Pairs", "Gauche", "Droite" as tube indices of the table. */
export function tubeGroups(tubes: readonly Tube[]): TubeGroup[] {
  const matrix = tubes
    .map((t, i) => ({ t, i }))
    .filter((x) => x.t.zone === 'matrix')
    .sort((a, b) => a.t.pos - b.t.pos || a.i - b.i);
  const P = Math.max(1, ...matrix.map((x) => x.t.pos));
  return [
    { name: 'Tous', tubes: tubes.map((_, i) => i) },
    { name: 'Impairs', tubes: matrix.filter((_, k) => k % 2 === 0).map((x) => x.i) },
    { name: 'Pairs', tubes: matrix.filter((_, k) => k % 2 === 1).map((x) => x.i) },
    { name: 'Gauche', tubes: matrix.filter((x) => x.t.pos <= P / 2).map((x) => x.i) },
    { name: 'Droite', tubes: matrix.filter((x) => x.t.pos > P / 2).map((x) => x.i) },
  ];
}

/** Tube indices among selected ids (parts and fixtures are never tubes). */
export const selectedTubes = (selected: readonly number[]): number[] => selected.filter(isTubeId).map(tubeIndexOf);

export const sameSet = (a: readonly number[], b: readonly number[]): boolean => {
  if (a.length !== b.length) return false;
  const s = new Set(a);
  return b.every((x) => s.has(x));
};

/**
 * The colour A (0) or B (1) of a look shows: the live colour of the first
 * followed fixture, else the fixed colour; as CSS and as bytes.
 */
export function shownColour(look: MatrixLook, which: 0 | 1, show: ShowDocument, values: unknown): { css: string; rgb: Rgb } {
  const sel = Array.isArray(look.follow) ? (look.follow[which] as FollowSelector | null | undefined) : null;
  if (sel !== null && sel !== undefined) {
    const first = followIds(show, sel)[0];
    const f = first === undefined ? undefined : expandFixtures(show).find((e) => e.id === first);
    if (f) {
      const s = fixtureSummary(f, values);
      return { css: s.css, rgb: hexToBytes(s.hex) };
    }
  }
  const rgb = (Array.isArray(look.colors?.[which]) ? look.colors[which] : [0, 0, 0]) as Rgb;
  return { css: rgbCss(rgb), rgb };
}
