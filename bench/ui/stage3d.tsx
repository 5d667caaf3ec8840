// In-page part of the 3-D view benchmark: 96 fixtures (48 moving heads with
// beams, 48 pars) and 2,000 LEDs, drawn frame after frame.
import type { LiveValues, TubesConfig } from '../../ui/src/api/types';
import { createStage } from '../../ui/src/components/live/stageScene';
import type { Fixture } from '../../ui/src/model/show';
import { useShowStore } from '../../ui/src/stores/showStore';

const quantile = (xs: number[], q: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

(window as unknown as { runBench: (frames: number, antialias: boolean, spotLights: number) => Promise<unknown> }).runBench = async (frames: number, antialias: boolean, spotLights: number) => {
  const fixtures: Fixture[] = [];
  for (let i = 0; i < 48; i++) fixtures.push({ id: i + 1, name: `Lyre ${i + 1}`, profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 1, x: 0.2 + (0.6 * (i % 24)) / 23, y: i < 24 ? 0.26 : 0.3 });
  for (let i = 0; i < 48; i++) fixtures.push({ id: 49 + i, name: `Par ${i + 1}`, profile: 'starway-nanokolor', mode: '4', universe: 2, address: 1, x: 0.1 + (0.8 * (i % 24)) / 23, y: i < 24 ? 0.45 : 0.95 });
  const show = await useShowStore.getState().loadFrom({ version: 1, name: 'Banc 3D', fixtures });
  const values: LiveValues = {};
  for (const f of fixtures) {
    values[`${f.id}.dimmer`] = 65535;
    values[`${f.id}.tilt`] = 40000;
    values[`${f.id}.red`] = (f.id * 7919) % 65536;
  }
  const tubes: TubesConfig = {
    nodeId: 'tubes', brightness: 1, colorOrder: 'RGB', gamma: 1, pxPerUniverse: 170,
    generator: { count: 20, led: 100, order: 'leftToRight', dir: 'up', extraCount: 0, extraLed: 100, extraDir: 'up', addressing: 'continuous', universe: 0, address: 1 },
    tubes: Array.from({ length: 20 }, (_, i) => ({ name: `Tube ${i + 1}`, zone: 'matrix' as const, pos: i + 1, led: 100, dir: 'up' as const, universe: i, address: 1 })),
  };
  const work: number[] = [];
  const stamps: number[] = [];
  const host = document.getElementById('stage')!;
  let k = 0;
  const stage = createStage(host, () => {
    // Heads sweep, so every frame moves every beam.
    k++;
    for (let i = 1; i <= 48; i++) values[`${i}.pan`] = 32768 + Math.round(9000 * Math.sin(k / 20 + i));
    // A new record each frame, as the live feed gives one for every change.
    return { values: { ...values }, level: 1, haze: 0.5 };
  }, { onFrame: (ms) => {
    work.push(ms);
    stamps.push(performance.now());
  }, antialias, spotLights });
  stage.rebuild(show, tubes);
  await new Promise<void>((ok) => {
    const wait = () => (work.length >= frames + 30 ? ok() : setTimeout(wait, 50));
    wait();
  });
  stage.dispose();
  const w = work.slice(30);
  const s = stamps.slice(30);
  const gaps = s.slice(1).map((t, i) => t - s[i]);
  return {
    frames: w.length,
    work: { median: quantile(w, 0.5), p95: quantile(w, 0.95) },
    interval: { median: quantile(gaps, 0.5), p95: quantile(gaps, 0.95) },
  };
};
