// Live views benchmark, run by hand in Debian's chromium (headless, software
// rendering): the sky view redrawn for 256 fixtures of which 64 moving heads
// with beams (goal: median under 8 ms), and one frame of the LED front view
// for 10,000 LEDs (goal: median under 4 ms).
//   cd ui && node ../bench/ui/live_views.mjs [runs]
// The page is bundled with esbuild (vite's own) and loaded without a server.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));
const require = createRequire(`${uiDir}package.json`);
const esbuild = require('esbuild');
const { chromium } = require('playwright-core');

const runs = Number(process.argv[2] ?? 200);
const internals = readFileSync(`${uiDir}../context/internals_name.txt`, 'utf8').trim();
const built = await esbuild.build({
  entryPoints: [`${here}liveViews.tsx`],
  bundle: true,
  write: false,
  minify: true,
  format: 'iife',
  outdir: '/out',
  jsx: 'automatic',
  nodePaths: [`${uiDir}node_modules`],
  loader: { '.woff': 'empty', '.woff2': 'empty' },
  define: {
    'process.env.NODE_ENV': '"production"',
    __HOST_INTERNALS_NAME__: JSON.stringify(internals),
    __UPDATE_HOST__: '"bench.invalid"',
  },
  logLevel: 'warning',
});
const js = built.outputFiles.find((f) => f.path.endsWith('.js')).text;
const css = built.outputFiles.filter((f) => f.path.endsWith('.css')).map((f) => f.text).join('\n');

const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  page.on('pageerror', (e) => console.error('page error:', e));
  await page.setContent(
    `<!doctype html><html><head><style>${css}</style></head><body style="margin:0;background:#08080c">` +
      '<div id="sky" class="plan__view" style="width:960px;height:576px"></div>' +
      '<canvas id="leds" style="display:block;width:900px;height:500px"></canvas></body></html>',
  );
  await page.addScriptTag({ content: js });
  const r = await page.evaluate((n) => window.runBench(n), runs);
  const ms = (x) => `${x.toFixed(2)} ms`;
  console.log(`sky view, ${r.sky.fixtures} fixtures, ${r.sky.beams} beams drawn, ${r.sky.render.runs} redraws`);
  console.log(`  render and commit: median ${ms(r.sky.render.median)}, p95 ${ms(r.sky.render.p95)}   (goal: median < 8 ms)`);
  console.log(`  with style and layout: median ${ms(r.sky.renderAndLayout.median)}, p95 ${ms(r.sky.renderAndLayout.p95)}`);
  console.log(`LED front view, ${r.leds.leds} LEDs, ${r.leds.draw.runs} frames`);
  console.log(`  drawing: median ${ms(r.leds.draw.median)}, p95 ${ms(r.leds.draw.p95)}   (goal: median < 4 ms)`);
  console.log(`  with rasterising: median ${ms(r.leds.drawAndRaster.median)}, p95 ${ms(r.leds.drawAndRaster.p95)}`);
} finally {
  await browser.close();
}
