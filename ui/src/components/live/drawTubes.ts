// Paints a front layout of the tubes with the LED colours of a preview.
//
// Each tube's LEDs are first written as one strip of pixels (a column of a
// small offscreen canvas for the matrix, a row for the tubes apart; unlit
// LEDs transparent), then every tube is one scaled copy of its strip, with
// smoothing off so each LED keeps its own sharp block. Ten thousand LEDs
// then cost a few dozen image copies instead of twenty thousand fills.
import type { ApartRow, FrontLayout, MatrixColumn } from '../../model/tubesFront';

interface DrawOptions {
  highlight: number | null;
  selected: ReadonlySet<number>;
  labels: boolean;
}

interface Strips {
  canvas: HTMLCanvasElement | OffscreenCanvas;
  ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
  image: ImageData | null;
}

const stripsOf = new WeakMap<object, { matrix: Strips; apart: Strips }>();

function makeStrips(): Strips {
  const canvas = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(1, 1) : document.createElement('canvas');
  const ctx = canvas.getContext('2d') as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
  return { canvas, ctx, image: null };
}

/** Writes the pixels of every strip and returns them on the strip canvas, w × h. */
function paintStrips(s: Strips, w: number, h: number, fill: (px: Uint32Array, w: number) => void): void {
  if (s.canvas.width !== w || s.canvas.height !== h || !s.image) {
    s.canvas.width = w;
    s.canvas.height = h;
    s.image = s.ctx.createImageData(w, h);
  }
  const px = new Uint32Array(s.image.data.buffer);
  px.fill(0);
  fill(px, w);
  s.ctx.putImageData(s.image, 0, 0);
}

// RGBA bytes in memory order, read as one little-endian 32-bit word.
const LITTLE = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const word = (r: number, g: number, b: number): number =>
  LITTLE ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;

function fillMatrix(px: Uint32Array, w: number, cols: readonly MatrixColumn[], bytes: Uint8Array): void {
  cols.forEach((t, col) => {
    for (let j = 0; j < t.led; j++) {
      const k = 3 * (t.offset + j);
      const r = bytes[k];
      const g = bytes[k + 1];
      const b = bytes[k + 2];
      if (r + g + b === 0) continue;
      // LED 0 at the bottom for "up", at the top for "down".
      const row = t.up ? t.led - 1 - j : j;
      px[row * w + col] = word(r, g, b);
    }
  });
}

function fillApart(px: Uint32Array, w: number, rows: readonly ApartRow[], bytes: Uint8Array): void {
  rows.forEach((t, row) => {
    for (let j = 0; j < t.led; j++) {
      const k = 3 * (t.offset + j);
      const r = bytes[k];
      const g = bytes[k + 1];
      const b = bytes[k + 2];
      if (r + g + b === 0) continue;
      // LED 0 at the left for "up", at the right for "down".
      px[row * w + (t.up ? j : t.led - 1 - j)] = word(r, g, b);
    }
  });
}

export function drawTubes(ctx: CanvasRenderingContext2D, layout: FrontLayout, bytes: Uint8Array | null, o: DrawOptions): void {
  const lit = !!bytes && bytes.length >= 3 * layout.leds;
  const mark = (i: number) => i === o.highlight || o.selected.has(i);

  ctx.fillStyle = '#15151c';
  for (const t of layout.matrix) ctx.fillRect(t.x - t.c / 2 - 1, t.y0 - 1, t.c + 2, t.h + 2);
  for (const t of layout.apart) ctx.fillRect(t.x0 - 1, t.y - 1, t.len + 2, 8);

  if (lit) {
    let strips = stripsOf.get(ctx);
    if (!strips) {
      strips = { matrix: makeStrips(), apart: makeStrips() };
      stripsOf.set(ctx, strips);
    }
    const smoothing = ctx.imageSmoothingEnabled;
    const cols = layout.matrix.filter((t) => t.led > 0);
    if (cols.length) {
      const m = strips.matrix;
      paintStrips(m, cols.length, Math.max(...cols.map((t) => t.led)), (px, w) => fillMatrix(px, w, cols, bytes!));
      // The halo: each LED's colour at 0.28 over twice the column's width.
      ctx.imageSmoothingEnabled = true;
      ctx.globalAlpha = 0.28;
      cols.forEach((t, col) => ctx.drawImage(m.canvas, col, 0, 1, t.led, t.x - t.c, t.y0 - t.q / 2, 2 * t.c, t.h + t.q));
      ctx.globalAlpha = 1;
      ctx.imageSmoothingEnabled = false;
      cols.forEach((t, col) => ctx.drawImage(m.canvas, col, 0, 1, t.led, t.x - t.c / 2, t.y0, t.c, t.h));
    }
    const rows = layout.apart.filter((t) => t.led > 0);
    if (rows.length) {
      const a = strips.apart;
      paintStrips(a, Math.max(...rows.map((t) => t.led)), rows.length, (px, w) => fillApart(px, w, rows, bytes!));
      ctx.imageSmoothingEnabled = false;
      rows.forEach((t, row) => ctx.drawImage(a.canvas, 0, row, t.led, 1, t.x0, t.y, t.len, 6));
    }
    ctx.imageSmoothingEnabled = smoothing;
  }

  ctx.strokeStyle = '#FFCE61';
  ctx.lineWidth = 2;
  for (const t of layout.matrix) if (mark(t.index)) ctx.strokeRect(t.x - t.c / 2 - 3, t.y0 - 3, t.c + 6, t.h + 6);
  for (const t of layout.apart) if (mark(t.index)) ctx.strokeRect(t.x0 - 3, t.y - 3, t.len + 6, 12);
  if (o.labels) {
    ctx.font = '9px Inter, sans-serif';
    ctx.textAlign = 'center';
    for (const t of layout.matrix) {
      if (!t.label) continue;
      ctx.fillStyle = t.index === o.highlight ? '#FFCE61' : '#6f6c66';
      ctx.fillText(String(t.pos), t.x, layout.labelY);
    }
  }
}
