// Fader drag with 200 fixtures selected, in the real program's page:
// time from each pointer event to the set_values call leaving the page, the
// number of calls per pointer event, and which parts of the panel draw
// under the status poll alone and during the drag.
//
//   cmake --build build -j4 && (cd ui && npx vite build --mode browser-test)   (the page's test build)
//   bash scripts/in-netns.sh node bench/programmer_fader.mjs [events] [fixtures]
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, ready, startApp } from '../ui/tests/browser/app.mjs';

const EVENTS = Number(process.argv[2] ?? 500);
const FIXTURES = Number(process.argv[3] ?? 200);

// A 7-channel RGB par, 73 to a universe.
const fixtures = Array.from({ length: FIXTURES }, (_, i) => ({
  id: i + 1,
  name: `Par ${i + 1}`,
  profile: 'shehds-spot-30w-rgb',
  mode: '7',
  universe: 1 + Math.floor(i / 73),
  address: 1 + (i % 73) * 7,
  x: (i % 20) / 20 + 0.025,
  y: 0.3 + Math.floor(i / 20) * 0.05,
}));

// Times each set_values against the pointer event before it.
function installTimers() {
  // The time each set_values leaves the page (its socket send), against the last pointer event.
  window.__lat = [];
  window.__moves = 0;
  let last = null;
  window.__split = [];
  let mark = null;
  window.addEventListener('pointermove', (e) => {
    if (!window.__measure) return;
    window.__moves++;
    last = e.timeStamp;
    mark = { dispatch: performance.now() - e.timeStamp, at: performance.now() };
  }, true);
  window.addEventListener('input', () => {
    if (mark && last !== null) mark.input = performance.now() - last;
  }, true);
  const send0 = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    if (window.__measure && typeof data === 'string' && data.includes('"cmd":"set_values"')) {
      window.__lat.push(last === null ? NaN : performance.now() - last);
      if (mark) window.__split.push({ ...mark, handled: performance.now() - mark.at });
      mark = null;
      last = null;
    }
    return send0.apply(this, arguments);
  };
}

const browser = await launchBrowser();
const app = await startApp(browser.context, {
  seed: (data) => writeFileSync(join(data, 'show.json'), JSON.stringify({ version: 1, name: 'Banc', fixtures })),
  init: installTimers,
});
try {
  const { page } = app;
  await ready(app);
  await page.keyboard.press('Control+a');
  await (FIXTURES > 8 ? page.locator('.p1sel__more', { hasText: `+${FIXTURES - 8}` }) : page.locator('.p1sel__chip').nth(FIXTURES - 1)).waitFor();
  await page.locator('.p1feat__btn[data-tab="intensity"]').click();
  const fader = page.locator('input[data-attr="dimmer"]');
  const box = await fader.boundingBox();
  const y = box.y + box.height / 2;
  const x0 = box.x + 4;
  const span = Math.floor(box.width - 8);

  // Status polls alone, three seconds: which of the panel's components redraw?
  const renders = () => page.evaluate(() => Object.fromEntries(window.__brivaneTest.panelRenders));
  const before = await renders();
  const polls0 = app.of('get_status').length;
  await page.waitForTimeout(3000);
  const after = await renders();
  const idle = Object.fromEntries(Object.entries(after).filter(([k, n]) => n !== (before[k] ?? 0)).map(([k, n]) => [k, n - (before[k] ?? 0)]));
  const polls = app.of('get_status').length - polls0;

  // The drag: one pixel per event, back and forth across the fader.
  await page.mouse.move(x0, y);
  await page.mouse.down();
  await page.evaluate(() => {
    window.__lat = [];
    window.__moves = 0;
    window.__measure = true;
  });
  const sentBefore = app.of('set_values').length;
  let x = x0;
  let dir = 1;
  for (let i = 0; i < EVENTS; i++) {
    if (x + dir > x0 + span || x + dir < x0) dir = -dir;
    x += dir;
    await page.mouse.move(x, y);
  }
  await page.mouse.up();
  const { lat, moves, split } = await page.evaluate(() => {
    window.__measure = false;
    return { lat: window.__lat, moves: window.__moves, split: window.__split };
  });
  await page.waitForTimeout(500);
  const sent = app.of('set_values').slice(sentBefore);
  const sorted = lat.filter(Number.isFinite).sort((a, b) => a - b);
  const q = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  console.log(`fixtures selected: ${FIXTURES}, pointer events: ${moves}, set_values sent: ${lat.length} (recorded by the host side: ${sent.length})`);
  console.log(`changes per call: ${sent.length ? sent[0].args.changes.length : 0}`);
  console.log(`pointer event → set_values leaving the page: median ${q(0.5).toFixed(2)} ms, p95 ${q(0.95).toFixed(2)} ms, max ${sorted.at(-1).toFixed(2)} ms`);
  const stat = (k, p) => {
    const v = split.map((x) => x[k]).filter(Number.isFinite).sort((a, b) => a - b);
    return v.length ? v[Math.min(v.length - 1, Math.floor(p * v.length))].toFixed(2) : '-';
  };
  console.log(`  of which the browser's delivery of the event to the page: median ${stat('dispatch', 0.5)} ms, p95 ${stat('dispatch', 0.95)} ms`);
  console.log(`  page receives the pointer event → set_values leaves: median ${stat('handled', 0.5)} ms, p95 ${stat('handled', 0.95)} ms`);
  const drag = await renders();
  const during = Object.fromEntries(Object.entries(drag).filter(([k, n]) => n !== (after[k] ?? 0)).map(([k, n]) => [k, n - (after[k] ?? 0)]));
  console.log(`${polls} status polls alone: renders ${JSON.stringify(idle)}`);
  console.log(`renders during the drag: ${JSON.stringify(during)}`);
} finally {
  await app.close();
  await browser.close();
}
