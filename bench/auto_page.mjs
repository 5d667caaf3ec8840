// mergeAutoPage on a show of 400 fixtures in 6 zones, in Debian's chromium:
// the interface's own model is bundled and run in a blank page, so the figure
// is the browser's and nothing else (no backend, no network). Goal: < 50 ms.
//
//   node bench/auto_page.mjs [runs]
import { build } from '../ui/node_modules/esbuild/lib/main.js';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../ui/tests/browser/app.mjs';

const RUNS = Number(process.argv[2] ?? 30);
const ui = fileURLToPath(new URL('../ui/', import.meta.url));

// Two moving heads, a wash and an RGB par per group of four, over six zones.
const entry = `
import { mergeAutoPage, defaultAutoOptions } from './src/model/autoProgram';
const kinds = [['shehds-beam-350-17r', '16', 16], ['shehds-spot-30w-rgb', '7', 7], ['mini740-pixel-bee', '23', 23], ['starway-nanokolor', '9', 9]];
export function benchShow(n = 400, zoneCount = 6) {
  const fixtures = [];
  let universe = 1, address = 1;
  for (let i = 0; i < n; i++) {
    const [profile, mode, width] = kinds[i % kinds.length];
    if (address + width > 513) { universe++; address = 1; }
    fixtures.push({ id: i + 1, name: 'F' + (i + 1), profile, mode, universe, address, x: ((i % 40) + 0.5) / 40, y: 0.1 + 0.8 * Math.floor(i / 40) / 10 });
    address += width;
  }
  const zones = Array.from({ length: zoneCount }, (_, z) => ({
    id: z + 1, name: 'Zone ' + (z + 1), color: '#FF5A00', x: (z + 0.5) / zoneCount, y: 0.6,
    fixtures: fixtures.filter((f, i) => i % zoneCount === z).map((f) => f.id),
  }));
  return { version: 1, name: 'Banc', fixtures, zones };
}
window.__bench = (runs) => {
  const show = benchShow();
  const times = [];
  let result;
  for (let r = 0; r < runs + 3; r++) {
    const t0 = performance.now();
    result = mergeAutoPage(show, defaultAutoOptions, true);
    const dt = performance.now() - t0;
    if (r >= 3) times.push(dt);
  }
  times.sort((a, b) => a - b);
  return { times, count: result.count, scenes: result.scenes, fixtures: show.fixtures.length };
};
`;

const bundle = await build({
  stdin: { contents: entry, resolveDir: ui, loader: 'ts' },
  bundle: true,
  write: false,
  format: 'iife',
  target: 'es2020',
  define: { __HOST_INTERNALS_NAME__: '"__none__"', __UPDATE_HOST__: '""' },
});
const script = bundle.outputFiles[0].text;

const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setContent('<!doctype html><html><body></body></html>');
  await page.addScriptTag({ content: script });
  // Each round builds a fresh show, so the fixture expansion cache starts cold.
  const rounds = [];
  for (let i = 0; i < 3; i++) rounds.push(await page.evaluate((n) => window.__bench(n), RUNS));
  const all = rounds.flatMap((r) => r.times).sort((a, b) => a - b);
  const median = all[Math.floor(all.length / 2)];
  const p90 = all[Math.floor(all.length * 0.9)];
  const { count, scenes, fixtures } = rounds[0];
  console.log(`mergeAutoPage, ${fixtures} fixtures in 6 zones: ${count} executors, ${scenes} scenes`);
  console.log(`median ${median.toFixed(2)} ms, p90 ${p90.toFixed(2)} ms, min ${all[0].toFixed(2)} ms over ${all.length} runs (goal < 50 ms)`);
} finally {
  await browser.close();
}
