// The page's copy of the LED tube wiring rules, used by the browser preview.
// It lays tubes out exactly as the backend does but checks nothing.
import type { Generator, Rgb, Tube, TubeCheck, TubesConfig, TubeTest } from './types';

/** [universe, 0-based channel offset] of every LED; no LED straddles two universes. */
export function packTubePixels(universe: number, address: number, ledCount: number, pxPerUniverse: number): [number, number][] {
  const capacity = 3 * Math.min(170, Math.max(1, pxPerUniverse));
  let u = universe;
  let off = Math.max(1, address) - 1;
  const out: [number, number][] = [];
  for (let i = 0; i < ledCount; i++) {
    if (off + 3 > capacity) {
      u += 1;
      off = 0;
    }
    out.push([u, off]);
    off += 3;
  }
  return out;
}

export function generateTubeTable(generator: Generator, pxPerUniverse: number): Tube[] {
  const g = generator;
  const tubes: Tube[] = [];
  for (let s = 0; s < g.count; s++) {
    const i = g.order === 'rightToLeft' ? g.count - 1 - s : s;
    const dir = g.dir === 'serpentine' ? (s % 2 === 0 ? 'up' : 'down') : g.dir;
    tubes.push({ name: `Tube ${i + 1}`, zone: 'matrix', pos: i + 1, led: g.led, dir, universe: 0, address: 1 });
  }
  for (let s = 0; s < g.extraCount; s++) {
    tubes.push({ name: `À part ${s + 1}`, zone: 'apart', pos: s + 1, led: g.extraLed, dir: g.extraDir, universe: 0, address: 1 });
  }
  let u = g.universe;
  const a = Math.min(512, Math.max(1, g.address));
  let next = a;
  for (const t of tubes) {
    if (g.addressing === 'onePerUniverse') {
      const px = packTubePixels(u, a, t.led, pxPerUniverse);
      t.universe = u;
      t.address = a;
      u = px.length > 0 ? px[px.length - 1][0] + 1 : u + 1;
    } else {
      const px = packTubePixels(u, next, t.led, pxPerUniverse);
      if (px.length === 0) continue;
      t.universe = px[0][0];
      t.address = px[0][1] + 1;
      const last = px[px.length - 1];
      u = last[0];
      next = last[1] + 4;
    }
  }
  return tubes;
}

export function checkTubeTable(config: TubesConfig): TubeCheck {
  const tubes = Array.isArray(config.tubes) ? config.tubes : [];
  let leds = 0;
  let lo = Infinity;
  let hi = -Infinity;
  for (const t of tubes) {
    leds += t.led;
    for (const [u] of packTubePixels(t.universe, t.address, t.led, config.pxPerUniverse)) {
      if (u < lo) lo = u;
      if (u > hi) hi = u;
    }
  }
  return { tubes: tubes.length, leds, universes: lo <= hi ? [lo, hi] : null, warnings: [] };
}

const BLACK: Rgb = [0, 0, 0];

export function tubeTestColor(test: TubeTest, tubeIndex: number, tubeCount: number, ledIndex: number, ledCount: number, seconds: number): Rgb {
  switch (test.type) {
    case 'identify':
      if (tubeIndex !== test.tube) return BLACK;
      if (ledIndex === 0) return [255, 0, 0];
      if (ledIndex === ledCount - 1) return [0, 0, 255];
      return [60, 60, 60];
    case 'chase':
      return tubeIndex === Math.floor(seconds * 1.5) % Math.max(1, tubeCount) ? [200, 200, 200] : BLACK;
    case 'gradient': {
      const f = ledIndex / (Math.max(2, ledCount) - 1);
      return [Math.floor(255 * (1 - f)), 0, Math.floor(255 * f)];
    }
    case 'color':
      return [test.rgb[0], test.rgb[1], test.rgb[2]];
    default:
      return BLACK;
  }
}

export const defaultTubeGenerator: Readonly<Generator> = Object.freeze({
  count: 26,
  led: 120,
  order: 'leftToRight',
  dir: 'up',
  extraCount: 0,
  extraLed: 120,
  extraDir: 'up',
  addressing: 'continuous',
  universe: 0,
  address: 1,
});

export function defaultTubesConfig(): TubesConfig {
  return {
    nodeId: 'tubes',
    brightness: 1,
    colorOrder: 'RGB',
    gamma: 1,
    pxPerUniverse: 170,
    generator: { ...defaultTubeGenerator },
    tubes: generateTubeTable(defaultTubeGenerator, 170),
  };
}
