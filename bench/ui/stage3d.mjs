// 3-D view benchmark, run by hand in Debian's chromium with its software
// WebGL (SwiftShader): 96 fixtures of which 48 moving heads with beams, and
// 2,000 LEDs. Goal: 60 frames per second.
//   cd ui && node ../bench/ui/stage3d.mjs [frames]
// "work" is the frame's own time (scene update and draw calls); "interval"
// the time between frames, which includes the rasterising that the GPU
// process does for them.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));
const require = createRequire(`${uiDir}package.json`);
const esbuild = require('esbuild');
const { chromium } = require('playwright-core');

const frames = Number(process.argv[2] ?? 300);
const internals = readFileSync(`${uiDir}../context/internals_name.txt`, 'utf8').trim();
const built = await esbuild.build({
  entryPoints: [`${here}stage3d.tsx`],
  bundle: true,
  write: false,
  minify: true,
  format: 'iife',
  outdir: '/out',
  jsx: 'automatic',
  nodePaths: [`${uiDir}node_modules`],
  loader: { '.woff': 'empty', '.woff2': 'empty', '.css': 'empty' },
  define: { 'process.env.NODE_ENV': '"production"', __HOST_INTERNALS_NAME__: JSON.stringify(internals), __UPDATE_HOST__: '"bench.invalid"' },
  logLevel: 'warning',
});
const js = built.outputFiles.find((f) => f.path.endsWith('.js')).text;
const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  page.on('pageerror', (e) => console.error('page error:', e));
  await page.setContent('<!doctype html><html><body style="margin:0;background:#08080c"><div id="stage" style="position:relative;width:960px;height:540px"></div></body></html>');
  await page.addScriptTag({ content: js });
  const ms = (x) => `${x.toFixed(2)} ms`;
  const renderer = await page.evaluate(() => {
    const g = document.createElement('canvas').getContext('webgl2');
    const info = g && g.getExtension('WEBGL_debug_renderer_info');
    return info ? g.getParameter(info.UNMASKED_RENDERER_WEBGL) : 'unknown';
  });
  console.log(`3-D view, 96 fixtures (48 moving heads), 2000 LEDs, 960 × 540, on ${renderer}`);
  for (const antialias of [true, false]) {
    const r = await page.evaluate(([n, a]) => window.runBench(n, a), [frames, antialias]);
    console.log(`  ${antialias ? 'as shipped (multisampled)' : 'without multisampling'}, ${r.frames} frames`);
    console.log(`    frame work: median ${ms(r.work.median)}, p95 ${ms(r.work.p95)}`);
    console.log(`    frame interval: median ${ms(r.interval.median)} (${(1000 / r.interval.median).toFixed(1)} fps), p95 ${ms(r.interval.p95)}   (goal: 16.7 ms, 60 fps)`);
  }
} finally {
  await browser.close();
}
