// In-page part of the live views benchmark: a rig of 256 fixtures (64 moving
// heads) in the sky view, and 10,000 LEDs on the tubes' front canvas.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { LiveValues, Tube } from '../../ui/src/api/types';
import { SkyView } from '../../ui/src/components/live/SkyView';
import { drawTubes } from '../../ui/src/components/live/drawTubes';
import { frontLayout } from '../../ui/src/model/tubesFront';
import type { Fixture } from '../../ui/src/model/show';
import { useShowStore } from '../../ui/src/stores/showStore';

const quantile = (xs: number[], q: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const stats = (xs: number[]) => ({ median: quantile(xs, 0.5), p95: quantile(xs, 0.95), runs: xs.length });

function rig(): Fixture[] {
  const out: Fixture[] = [];
  for (let i = 0; i < 64; i++) {
    out.push({ id: out.length + 1, name: `Lyre ${i + 1}`, profile: 'shehds-beam-350-17r', mode: '16', universe: 1 + Math.floor(i / 32), address: 1 + (i % 32) * 16, x: 0.1 + (0.8 * (i % 32)) / 31, y: i < 32 ? 0.25 : 0.3 });
  }
  for (let i = 0; i < 192; i++) {
    out.push({ id: out.length + 1, name: `Par ${i + 1}`, profile: 'starway-nanokolor', mode: '4', universe: 3 + Math.floor(i / 128), address: 1 + (i % 128) * 4, x: 0.05 + (0.9 * (i % 24)) / 23, y: 0.4 + 0.07 * Math.floor(i / 24) });
  }
  return out;
}

/** One frame of the engine's output: every fixture lit, heads moving, colours changing. */
function liveFrame(fixtures: Fixture[], k: number): LiveValues {
  const v: LiveValues = {};
  for (const f of fixtures) {
    const id = f.id;
    v[`${id}.dimmer`] = 40000 + ((k * 997 + id * 131) % 25535);
    if (f.profile === 'shehds-beam-350-17r') {
      v[`${id}.pan`] = 32768 + Math.round(8000 * Math.sin(k / 5 + id));
      v[`${id}.tilt`] = 38000 + Math.round(6000 * Math.cos(k / 7 + id));
      v[`${id}.strobe`] = 65280;
    } else {
      v[`${id}.red`] = (k * 2053 + id * 7919) % 65536;
      v[`${id}.green`] = (k * 911 + id * 104729) % 65536;
      v[`${id}.blue`] = (k * 37 + id * 3571) % 65536;
    }
  }
  return v;
}

async function benchSky(runs: number) {
  const fixtures = rig();
  await useShowStore.getState().loadFrom({ version: 1, name: 'Banc', fixtures });
  const box = document.getElementById('sky')!;
  const root = createRoot(box);
  const frames = Array.from({ length: 8 }, (_, k) => liveFrame(fixtures, k));
  flushSync(() => root.render(<SkyView live={frames[0]} />));
  const render: number[] = [];
  const withLayout: number[] = [];
  for (let i = 0; i < runs; i++) {
    const v = { ...frames[i % frames.length] };
    const t0 = performance.now();
    flushSync(() => root.render(<SkyView live={v} />));
    const t1 = performance.now();
    box.getBoundingClientRect();
    document.body.offsetHeight;
    const t2 = performance.now();
    render.push(t1 - t0);
    withLayout.push(t2 - t0);
    await new Promise((ok) => requestAnimationFrame(() => ok(null)));
  }
  const beams = box.querySelectorAll('polygon').length;
  root.unmount();
  return { render: stats(render), renderAndLayout: stats(withLayout), fixtures: fixtures.length, beams };
}

function benchLeds(runs: number) {
  const tubes: Tube[] = Array.from({ length: 50 }, (_, i) => ({ name: `Tube ${i + 1}`, zone: 'matrix', pos: i + 1, led: 200, dir: i % 2 ? 'down' : 'up', universe: i, address: 1 }));
  const canvas = document.getElementById('leds') as HTMLCanvasElement;
  const W = canvas.clientWidth;
  const H = canvas.clientHeight;
  canvas.width = W;
  canvas.height = H;
  const ctx = canvas.getContext('2d')!;
  const leds = 50 * 200;
  const frames = Array.from({ length: 6 }, (_, k) => {
    const b = new Uint8Array(3 * leds);
    for (let j = 0; j < leds; j++) {
      // A moving rainbow: neighbouring LEDs differ, as in the busiest looks.
      const h = (j * 7 + k * 40) % 768;
      b[3 * j] = h < 256 ? 255 - h : h < 512 ? 0 : h - 512;
      b[3 * j + 1] = h < 256 ? h : h < 512 ? 511 - h : 0;
      b[3 * j + 2] = h < 256 ? 0 : h < 512 ? h - 256 : 767 - h;
    }
    return b;
  });
  const draw: number[] = [];
  const drawAndRaster: number[] = [];
  for (let i = 0; i < runs; i++) {
    const bytes = frames[i % frames.length];
    const t0 = performance.now();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, W, H);
    drawTubes(ctx, frontLayout(tubes, W, H, false), bytes, { highlight: null, selected: new Set(), labels: false });
    const t1 = performance.now();
    ctx.getImageData(0, 0, 1, 1);
    const t2 = performance.now();
    draw.push(t1 - t0);
    drawAndRaster.push(t2 - t0);
  }
  return { draw: stats(draw), drawAndRaster: stats(drawAndRaster), leds };
}

(window as unknown as { runBench: (runs: number) => Promise<unknown> }).runBench = async (runs: number) => ({
  sky: await benchSky(runs),
  leds: benchLeds(runs),
});
