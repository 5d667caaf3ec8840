// The LED tubes seen from the front: where each tube and each LED lies on a
// W × H canvas (CSS pixels), and which tube a click falls on.
import type { Tube } from '../api/types';

export interface TubeHit { index: number; x: number; y: number; w: number; h: number }

export interface MatrixColumn {
  index: number;
  /** Column centre, top edge, bottom line, height. */
  x: number;
  y0: number;
  bottom: number;
  h: number;
  /** Column width and LED pitch. */
  c: number;
  q: number;
  led: number;
  up: boolean;
  offset: number;
  pos: number;
  label: boolean;
}

export interface ApartRow {
  index: number;
  x0: number;
  y: number;
  len: number;
  q: number;
  led: number;
  up: boolean;
  offset: number;
}

export interface FrontLayout {
  matrix: MatrixColumn[];
  apart: ApartRow[];
  /** Hit boxes in drawing order: matrix tubes first, then apart tubes. */
  hits: TubeHit[];
  /** LEDs of the whole table: the preview covers it when it holds 3 bytes per LED. */
  leds: number;
  labelY: number;
}

const ledCount = (t: Tube): number => (typeof t.led === 'number' && t.led > 0 ? Math.floor(t.led) : 0);

export function frontLayout(tubes: readonly Tube[], W: number, H: number, labels: boolean): FrontLayout {
  const offsets: number[] = [];
  let leds = 0;
  for (const t of tubes) {
    offsets.push(leds);
    leds += ledCount(t);
  }
  const matrixIdx: number[] = [];
  const apartIdx: number[] = [];
  tubes.forEach((t, i) => {
    if (t.zone === 'matrix') matrixIdx.push(i);
    else if (t.zone === 'apart') apartIdx.push(i);
  });
  const a = apartIdx.length ? 26 : 0;
  const l = labels ? 14 : 0;
  const N = Math.max(1, ...matrixIdx.map((i) => tubes[i].pos));
  const M = Math.max(1, ...matrixIdx.map((i) => ledCount(tubes[i])));
  const top = 10;
  const B = H - 10 - a - l;
  const p = (W - 20) / N;
  const c = Math.max(3, Math.min(16, p / 2));
  const hits: TubeHit[] = [];
  const matrix: MatrixColumn[] = matrixIdx.map((i) => {
    const t = tubes[i];
    const led = ledCount(t);
    const x = 10 + (t.pos - 0.5) * p;
    const h = ((B - top) * led) / M;
    const y0 = B - h;
    hits.push({ index: i, x: x - p / 2, y: y0 - 4, w: p, h: h + 8 });
    return {
      index: i, x, y0, bottom: B, h, c, q: led ? h / led : 0, led, up: t.dir !== 'down', offset: offsets[i], pos: t.pos,
      label: labels && (N <= 40 || t.pos % 5 === 0 || t.pos === 1),
    };
  });
  const A = Math.max(1, ...apartIdx.map((i) => tubes[i].pos));
  const s = (W - 20) / A;
  const y = H - 28;
  const apart: ApartRow[] = apartIdx.map((i) => {
    const t = tubes[i];
    const led = ledCount(t);
    const x0 = 10 + (t.pos - 1) * s + 6;
    const len = s - 12;
    hits.push({ index: i, x: x0 - 4, y: y - 8, w: len + 8, h: 22 });
    return { index: i, x0, y, len, q: led ? len / led : 0, led, up: t.dir !== 'down', offset: offsets[i] };
  });
  return { matrix, apart, hits, leds, labelY: B + 11 };
}

/** The tube index under a click (CSS pixels, edges included), or −1 beside every tube. */
export function pickTube(hits: readonly TubeHit[], x: number, y: number): number {
  for (const b of hits) if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) return b.index;
  return -1;
}
