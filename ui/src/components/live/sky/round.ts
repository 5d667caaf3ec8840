// Numbers as the sky view writes them into its SVG.
export const f1 = (v: number): number => Math.round(v * 10) / 10;
// Text sizes are rounded up, so that a name at the least size is never drawn a little under it.
export const up1 = (v: number): number => Math.ceil(v * 10 - 1e-9) / 10;
