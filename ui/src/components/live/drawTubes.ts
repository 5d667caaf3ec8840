// Paints a front layout of the tubes with the LED colours of a preview.
import type { FrontLayout } from '../../model/tubesFront';

// Colour texts are built once per colour: a look that lights every LED
// alike then costs one text for the whole frame.
const cssCache = new Map<number, string>();
function css(rgb: number): string {
  let s = cssCache.get(rgb);
  if (s === undefined) {
    if (cssCache.size > 4096) cssCache.clear();
    s = `rgb(${rgb >> 16},${(rgb >> 8) & 255},${rgb & 255})`;
    cssCache.set(rgb, s);
  }
  return s;
}

export interface DrawOptions {
  highlight: number | null;
  selected: ReadonlySet<number>;
  labels: boolean;
}

export function drawTubes(ctx: CanvasRenderingContext2D, layout: FrontLayout, bytes: Uint8Array | null, o: DrawOptions): void {
  const lit = !!bytes && bytes.length >= 3 * layout.leds;
  const mark = (i: number) => i === o.highlight || o.selected.has(i);
  let current = -1;
  const fill = (rgb: number) => {
    if (rgb !== current) {
      ctx.fillStyle = css(rgb);
      current = rgb;
    }
  };
  const BG = -2;
  const setBg = () => {
    if (current !== BG) {
      ctx.fillStyle = '#15151c';
      current = BG;
    }
  };

  for (const t of layout.matrix) {
    const { x, y0, h, c, q } = t;
    setBg();
    ctx.fillRect(x - c / 2 - 1, y0 - 1, c + 2, h + 2);
    if (lit) {
      const half = c / 2;
      const ledH = Math.max(1, q);
      for (let j = 0; j < t.led; j++) {
        const k = 3 * (t.offset + j);
        const r = bytes![k];
        const g = bytes![k + 1];
        const b = bytes![k + 2];
        if (r + g + b === 0) continue;
        const y = t.up ? t.bottom - (j + 1) * q : y0 + j * q;
        fill((r << 16) | (g << 8) | b);
        ctx.globalAlpha = 0.28;
        ctx.fillRect(x - c, y - q / 2, 2 * c, 2 * q);
        ctx.globalAlpha = 1;
        ctx.fillRect(x - half, y, c, ledH);
      }
    }
  }
  for (const t of layout.apart) {
    setBg();
    ctx.fillRect(t.x0 - 1, t.y - 1, t.len + 2, 8);
    if (!lit) continue;
    const w = Math.max(1, t.q);
    for (let j = 0; j < t.led; j++) {
      const k = 3 * (t.offset + j);
      const r = bytes![k];
      const g = bytes![k + 1];
      const b = bytes![k + 2];
      if (r + g + b === 0) continue;
      fill((r << 16) | (g << 8) | b);
      ctx.fillRect(t.up ? t.x0 + j * t.q : t.x0 + t.len - (j + 1) * t.q, t.y, w, 6);
    }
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
