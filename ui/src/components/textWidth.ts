// Text widths in the page's typeface, for drawings that place their own
// labels (the sky view, the plan editor). Without a canvas (tests under
// Node), an average letter width stands in.
let ctx: CanvasRenderingContext2D | null | undefined;

/** The width of `text` in Inter at `size` px (user units inside an SVG), weight and letter spacing included. */
export function textWidth(text: string, size: number, weight = 400, spacing = 0): number {
  if (ctx === undefined) ctx = typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d');
  const extra = spacing * text.length;
  if (!ctx) return text.length * size * 0.6 + extra;
  ctx.font = `${weight} ${size}px Inter, sans-serif`;
  return ctx.measureText(text).width + extra;
}
