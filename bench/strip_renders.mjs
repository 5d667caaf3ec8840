// Executor bar under the status poll: with 64 executors, how many strips draw
// again when one executor's status changes, and how long the page takes to
// take one status. Drives the real program headless in Debian's chromium.
//
//   cmake --build build -j4 && (cd ui && npx vite build --mode browser-test)   (the page's test build)
//   bash scripts/in-netns.sh node bench/strip_renders.mjs [rounds]
//
// Prints medians over the rounds (200 by default).
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, ready, startApp } from '../ui/tests/browser/app.mjs';

const rounds = Number(process.argv[2] ?? 200);
const scenes = [{ id: 1, name: 'Face', fade: 2, values: { '1.dimmer': 65535 }, effects: [] }];
const executors = Array.from({ length: 64 }, (_, i) => ({ id: i + 1, name: '', cues: [1] }));
const show = {
  version: 1,
  name: 'Banc',
  fixtures: [{ id: 1, name: 'Par', profile: 'starway-nanokolor', mode: '5', universe: 1, address: 1, x: 0.5, y: 0.5 }],
  scenes,
  executors,
  execCount: 64,
};

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};

const browser = await launchBrowser();
const app = await startApp(browser.context, { seed: (data) => writeFileSync(join(data, 'show.json'), JSON.stringify(show)) });
try {
  const { page } = app;
  await ready(app);
  await page.locator('.exec[data-exec="64"]').waitFor();
  const result = await page.evaluate(async (n) => {
    const { engineStore, stripRenders } = window.__brivaneTest;
    const total = () => [...stripRenders.values()].reduce((a, b) => a + b, 0);
    // One message-channel turn: React has drawn by then, without the timer clamp.
    const channel = new MessageChannel();
    const settle = () =>
      new Promise((ok) => {
        channel.port1.onmessage = () => ok();
        channel.port2.postMessage(0);
      });
    const nextPoll = () =>
      new Promise((ok) => {
        const stop = engineStore.subscribe((s, p) => {
          if (s.status !== p.status) {
            stop();
            ok();
          }
        });
      });
    const idle = [];
    const changed = [];
    const times = { start: [], fade: [] };
    const storeTimes = [];
    for (let i = 0; i < n; i++) {
      // The poll that follows puts the changed executor back; the one after
      // it is an ordinary poll of an idle engine, with nothing to draw.
      await nextPoll();
      await settle();
      let before = total();
      await nextPoll();
      await settle();
      idle.push(total() - before);
      // Between polls, one executor starts its scene, then
      // moves through its fade: each time one strip to draw.
      const id = 1 + (i % 64);
      for (const [kind, change] of [
        ['start', { active: true, current: 0, progress: 0.1, out: 0.1 }],
        ['fade', { active: true, current: 0, progress: 0.6, out: 0.6 }],
      ]) {
        // Not inside a frame: the frame's own painting of the page would be counted.
        await new Promise((ok) => setTimeout(ok, 20));
        const st = engineStore.getState().status;
        const next = { ...st, executors: st.executors.map((e) => (e.id === id ? { ...e, ...change } : e)) };
        const before = total();
        const t0 = performance.now();
        engineStore.getState().setStatus(next);
        const t1 = performance.now();
        await settle();
        times[kind].push(performance.now() - t0);
        storeTimes.push(t1 - t0);
        changed.push(total() - before);
      }
    }
    return { idle, changed, times, storeTimes };
  }, rounds);
  console.log(`strips: 64, rounds: ${rounds}`);
  console.log(`strips drawn by an unchanged poll: median ${median(result.idle)}, max ${Math.max(...result.idle)}`);
  console.log(`strips drawn when one executor changed: median ${median(result.changed)}, max ${Math.max(...result.changed)}`);
  console.log(`time to take the status of a scene that starts: median ${median(result.times.start).toFixed(2)} ms`);
  console.log(`time to take the status of a fade step: median ${median(result.times.fade).toFixed(2)} ms`);
  console.log(`of which the store and the 64 strips' selectors: median ${median(result.storeTimes).toFixed(2)} ms`);
} finally {
  await app.close();
  await browser.close();
}
