// The page's live feed with the live views open over a rig of 256 fixtures,
// nothing playing. View sets: "sky", the default page (sky view alone);
// "leds", the LED front view in the left panel, the LED matrix tab beside it
// and the tube dialog's front view over them; "3d", the same with the 3-D
// view in the left panel. Drives the real program headless in Debian's
// chromium (software WebGL), inside the private network namespace.
//
//   cmake --build build -j4 && (cd ui && npx vite build --mode browser-test)   (the page's test build)
//   bash scripts/in-netns.sh node bench/live_views.mjs [--seconds 10] [--runs 3] [--views sky,leds,3d]
//
// Prints per run and view set: the page's calls per second by command, the
// page's main-thread time per second (the browser's task duration) and the
// program's CPU in % of one core, each a median over the runs.
// Environment: BRIVANE_BINARY (default build/brivane).
import { readFileSync } from 'node:fs';
import { launchBrowser, ready, seedShow, startApp } from '../ui/tests/browser/app.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const seconds = Number(arg('seconds', '10'));
const runs = Number(arg('runs', '3'));
const viewSets = arg('views', 'sky,leds,3d').split(',');
const SETTLE_MS = 4000;
const TICKS = 100; // clock ticks per second on Linux (USER_HZ)

// 256 small RGB pars on a 16 × 16 grid, 5 channels each, 100 to a universe.
const fixtures = Array.from({ length: 256 }, (_, i) => ({
  id: i + 1,
  name: `Par ${i + 1}`,
  profile: 'starway-nanokolor',
  mode: '5',
  universe: 1 + Math.floor(i / 100),
  address: 1 + 5 * (i % 100),
  x: (0.5 + (i % 16)) / 16,
  y: (0.5 + Math.floor(i / 16)) / 16,
}));
const show = { version: 1, name: 'Banc vues', fixtures, scenes: [], executors: [] };

const cpuTicks = (pid) => {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const rest = f.slice(f.lastIndexOf(')') + 2).split(' ');
  return Number(rest[11]) + Number(rest[12]);
};
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

async function openViews(page, set) {
  if (set === 'sky') {
    await page.evaluate(() => window.__brivaneTest.uiStore.getState().setLeftView('sky'));
    return;
  }
  await page.evaluate((left) => {
    const ui = window.__brivaneTest.uiStore.getState();
    ui.setLeftView(left);
    ui.setPanelTab('matrix');
    ui.open('tubes');
  }, set);
  await page.locator(set === '3d' ? '.view3d' : '.plan canvas.tubesview').waitFor();
  await page.locator('.dialog canvas.tubesview').waitFor();
}

async function measure(set) {
  const browser = await launchBrowser();
  const app = await startApp(browser.context, { seed: seedShow(show) });
  try {
    const { page } = app;
    await ready(app);
    await openViews(page, set);
    await sleep(SETTLE_MS);
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const from = Date.now();
    const calls0 = app.calls.length;
    const t0 = await task();
    const c0 = cpuTicks(app.pid);
    await sleep(seconds * 1000);
    const c1 = cpuTicks(app.pid);
    const t1 = await task();
    const span = (Date.now() - from) / 1000;
    const counts = {};
    for (const c of app.calls.slice(calls0)) counts[c.cmd] = (counts[c.cmd] ?? 0) + 1;
    const perSecond = Object.fromEntries(Object.entries(counts).map(([k, v]) => [k, v / span]));
    if (app.errors.length) console.log(`page errors: ${app.errors.join(' | ')}`);
    return { perSecond, mainMsPerSecond: ((t1 - t0) * 1000) / span, cpu: ((c1 - c0) / TICKS / span) * 100 };
  } finally {
    await app.close();
    await browser.close();
  }
}

for (const set of viewSets) {
  const results = [];
  for (let r = 0; r < runs; r++) results.push(await measure(set));
  const cmds = [...new Set(results.flatMap((x) => Object.keys(x.perSecond)))].sort();
  const rate = (cmd) => median(results.map((x) => x.perSecond[cmd] ?? 0)).toFixed(1);
  console.log(`views: ${set}, 256 fixtures, ${runs} runs of ${seconds} s`);
  console.log(`  calls per second: ${cmds.map((c) => `${c} ${rate(c)}`).join(', ')}`);
  console.log(`  page main-thread time: ${median(results.map((x) => x.mainMsPerSecond)).toFixed(0)} ms per second`);
  console.log(`  program CPU: ${median(results.map((x) => x.cpu)).toFixed(1)} % of one core`);
}
