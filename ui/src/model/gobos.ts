// Gobo pictures as grey pixels (256 × 256, one byte a pixel), their blurred
// copies and the brightness-by-angle stripe the beam cones carry.

export const GOBO_SIZE = 256;
export const GOBO_COUNT = 13;

const S = GOBO_SIZE;
const C = S / 2;

function dotGrid(k: number, r: number): (x: number, y: number) => boolean {
  const cell = S / k;
  return (x, y) => {
    const cx = (Math.floor(x / cell) + 0.5) * cell;
    const cy = (Math.floor(y / cell) + 0.5) * cell;
    return Math.hypot(x - cx, y - cy) <= r;
  };
}

function wedges(count: number, fill: number): (x: number, y: number) => boolean {
  const sector = (2 * Math.PI) / count;
  return (x, y) => {
    let a = Math.atan2(y - C, x - C);
    if (a < 0) a += 2 * Math.PI;
    return (a % sector) / sector < fill;
  };
}

const mod = (a: number, m: number) => ((a % m) + m) % m;

// Pattern 1..13: is the point (pixel centre, picture coordinates) white?
const patterns: ((x: number, y: number) => boolean)[] = [
  dotGrid(2, 0.11 * S),
  wedges(12, 0.4),
  dotGrid(3, 0.07 * S),
  (x) => mod(x - (C - 256), 36) < 14,
  (x, y) => {
    const r = Math.hypot(x - C, y - C);
    return r <= 0.62 * C && r > 0.42 * C;
  },
  wedges(4, 0.5),
  (x, y) => {
    // Discs drawn from the largest, black first: the smallest disc holding the point decides.
    const r = Math.hypot(x - C, y - C);
    const radii = [128, 106, 84, 62, 40, 18];
    let white = false;
    radii.forEach((R, i) => {
      if (r <= R) white = i % 2 === 1;
    });
    return white;
  },
  (x, y) => mod((x - C + (y - C)) / Math.SQRT2 + 256, 34) < 12,
  dotGrid(4, 0.05 * S),
  wedges(8, 0.4),
  (x, y) => Math.hypot(x - C, y - C) <= 0.5 * C,
  (_x, y) => mod(y - (C - 256), 38) < 16,
  (x, y) => Math.hypot(x - 0.3 * S, y - 0.3 * S) <= 0.13 * S || Math.hypot(x - 0.7 * S, y - 0.7 * S) <= 0.13 * S,
];

/** Gobo n (1..13, wrapping): white shapes inside a circle of radius 0.92 of the half size, black around. */
export function goboPicture(n: number): Uint8Array {
  const white = patterns[mod(n - 1, GOBO_COUNT)];
  const out = new Uint8Array(S * S);
  for (let y = 0; y < S; y++) {
    for (let x = 0; x < S; x++) {
      const px = x + 0.5;
      const py = y + 0.5;
      if (Math.hypot(px - C, py - C) <= 0.92 * C && white(px, py)) out[y * S + x] = 255;
    }
  }
  return out;
}

/** The open beam: white to 0.75 of the radius, grey (#888) at 0.92, black at the edge. */
export function openBeamPicture(): Uint8Array {
  const out = new Uint8Array(S * S);
  for (let y = 0; y < S; y++) {
    for (let x = 0; x < S; x++) {
      const r = Math.hypot(x + 0.5 - C, y + 0.5 - C) / C;
      const v = r <= 0.75 ? 255 : r <= 0.92 ? 255 + ((0x88 - 255) * (r - 0.75)) / 0.17 : r < 1 ? (0x88 * (1 - r)) / 0.08 : 0;
      out[y * S + x] = Math.round(v);
    }
  }
  return out;
}

/** The picture averaged down to n × n and stretched back with bilinear smoothing. */
export function blurredPicture(src: Uint8Array, n: number): Uint8Array {
  const small = new Float32Array(n * n);
  const counts = new Float32Array(n * n);
  for (let y = 0; y < S; y++) {
    const sy = Math.min(n - 1, Math.floor((y * n) / S));
    for (let x = 0; x < S; x++) {
      const k = sy * n + Math.min(n - 1, Math.floor((x * n) / S));
      small[k] += src[y * S + x];
      counts[k]++;
    }
  }
  for (let k = 0; k < small.length; k++) small[k] /= counts[k] || 1;
  const out = new Uint8Array(S * S);
  const at = (x: number, y: number) => small[Math.min(n - 1, Math.max(0, y)) * n + Math.min(n - 1, Math.max(0, x))];
  for (let y = 0; y < S; y++) {
    const fy = ((y + 0.5) * n) / S - 0.5;
    const y0 = Math.floor(fy);
    const ty = fy - y0;
    for (let x = 0; x < S; x++) {
      const fx = ((x + 0.5) * n) / S - 0.5;
      const x0 = Math.floor(fx);
      const tx = fx - x0;
      const top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
      const bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
      out[y * S + x] = Math.round(top * (1 - ty) + bottom * ty);
    }
  }
  return out;
}

/** Brightness by angle (256 steps) of a picture, sampled along 19 radii; never below 0.4 of its brightest. */
export function goboStripe(src: Uint8Array): Uint8Array {
  const means = new Float64Array(256);
  for (let i = 0; i < 256; i++) {
    const a = (2 * Math.PI * i) / 256;
    let sum = 0;
    let count = 0;
    for (let k = 0; k < 19; k++) {
      const r = 0.12 + 0.04 * k;
      const col = Math.min(S - 1, Math.max(0, Math.round(C + Math.cos(a) * r * C)));
      const row = Math.min(S - 1, Math.max(0, Math.round(C + Math.sin(a) * r * C)));
      sum += src[row * S + col] / 255;
      count++;
    }
    means[i] = sum / count;
  }
  const M = Math.max(0.001, ...means);
  const out = new Uint8Array(256);
  for (let i = 0; i < 256; i++) out[i] = Math.round(255 * Math.max(0.4, means[i] / M) * Math.min(1, 0.6 + M));
  return out;
}
