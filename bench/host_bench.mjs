// The headless host under the real page: the program and Debian's chromium on
// loopback, inside the private network namespace.
//
//   bash scripts/in-netns.sh node bench/host_bench.mjs [--only idle,status,rig,show,feed]
//
// Measures the program's CPU with one page open and nothing playing (and
// the page's main-thread time per second meanwhile, from chromium's
// counters), the get_status round trip from the page, the program's CPU
// while the page is open and a 64-universe crossfade plays at 50 fps, a
// large set_show from the page while the output runs (an Art-Net receiver
// on loopback counts the frames and their gaps), both in a page as a user's
// browser runs it and in playwright's, and get_output of that rig whole and
// with the version the page holds. Prints one line per figure (medians).
// Environment: BRIVANE_BINARY (default build/brivane).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  artnetReceiver, cpuOver, internalsName, invoke, loopbackNode, openPage, quantile, startProgram, stopProgram,
} from './program_run.mjs';
import { openBarePage } from './bare_page.mjs';

const onlyArg = process.argv.indexOf('--only');
const only = onlyArg > 0 ? new Set(process.argv[onlyArg + 1].split(',')) : null;
const wanted = (name) => !only || only.has(name);
const RECEIVER_PORT = 6460;

const outputConfig = loopbackNode(RECEIVER_PORT);

// 32 six-channel fixtures in each of the 64 universes: 2,048 fixtures.
function rig({ cues }) {
  const attrs = ['dimmer', 'red', 'green', 'blue', 'pan', 'tilt'];
  const fixtures = [];
  const patch = [];
  for (let u = 1; u <= 64; u++) {
    for (let k = 0; k < 32; k++) {
      const id = fixtures.length + 1;
      fixtures.push({ id, universe: u, address: 1 + 6 * k,
        channels: attrs.map((attr) => ({ attr, fine: false, default: attr === 'pan' || attr === 'tilt' ? 32768 : 0,
          intensity: attr === 'dimmer', fade: true })) });
      patch.push({ id, name: `Lyre ${id}`, profile: 'generic-6ch', universe: u, address: 1 + 6 * k, mode: '6 canaux',
        x: (k % 8) - 4, y: (u % 8) - 4, z: 6, rotation: 0, group: `Univers ${u}`, notes: '' });
    }
  }
  const cue = (salt) => ({ fade: 60, effects: [], matrix: null,
    values: fixtures.flatMap((f) => attrs.map((attr, i) => ({ fixture: f.id, attr, value: (f.id * 977 + salt * 131 + i * 37) & 0xffff }))) });
  const executors = cues ? [1, 2].map((id) => ({ id, priority: 0, cues: [cue(id), cue(id + 10)] })) : [];
  const show = { version: 1, name: 'Banc', patch, scenes: [], executors: [], groups: [] };
  return { show, fixtures, executors, aim: { fixtures: [], points: [] } };
}

// set_show of 256 and 2,048 fixtures from the page, ten times each, while the
// output runs. `evaluate(fn, arg)` runs fn(arg) in the page.
async function showFromPage(evaluate, receiver, say, where) {
  for (const [name, fixturesCount] of [['256 fixtures', 256], ['2,048 fixtures', 2048]]) {
    const r = rig({ cues: false });
    r.fixtures = r.fixtures.slice(0, fixturesCount);
    r.show.patch = r.show.patch.slice(0, fixturesCount);
    const bytes = JSON.stringify(r).length;
    const times = await evaluate(async ([n, args]) => {
      const out = [];
      for (let i = 0; i < 10; i++) {
        const t = performance.now();
        await window[n].invoke('set_show', args);
        out.push(performance.now() - t);
      }
      return out;
    }, [internalsName, r]);
    times.sort((a, b) => a - b);
    // The page's own share: writing the call's text.
    const stringify = await evaluate((args) => {
      const out = [];
      for (let i = 0; i < 10; i++) {
        const t = performance.now();
        JSON.stringify({ id: 1, cmd: 'set_show', args });
        out.push(performance.now() - t);
      }
      return out.sort((a, b) => a - b)[5];
    }, r);
    await receiver.reset();
    const during = await evaluate(async ([n, args]) => {
      const t = performance.now();
      for (let i = 0; i < 10; i++) await window[n].invoke('set_show', args);
      return performance.now() - t;
    }, [internalsName, r]);
    const out = await receiver.report();
    say(`set_show of ${name} (${(bytes / 1e6).toFixed(2)} MB) from ${where}: median ${quantile(times, 0.5).toFixed(1)} ms, ` +
      `max ${times.at(-1).toFixed(1)} ms (its text written by the page in ${stringify.toFixed(1)} ms); output over ${(during / 1000).toFixed(1)} s of calls: ` +
      `${out.frames} frames (${out.perSecond.toFixed(1)}/s), longest gap ${out.maxGap.toFixed(1)} ms`);
  }
}

// The same in a page as a user's browser runs it: playwright has chromium's
// DevTools report every frame the page sends, a copy of each 1.3 MB call made
// on the page's main thread, so this page is driven over the DevTools pipe
// with nothing but Runtime. Its own program: a page address opens once.
async function showFromBarePage(receiver, say) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'brivane-bench-home-'));
  fs.mkdirSync(path.join(home, 'data'), { recursive: true });
  const program = await startProgram(home);
  let page = null;
  try {
    page = await openBarePage(program.url);
    await page.evaluate(([n, config]) => window[n].invoke('set_artnet_config', { config }), [internalsName, outputConfig]);
    await showFromPage(page.evaluate, receiver, say, 'a page without DevTools');
  } finally {
    await page?.close();
    await stopProgram(program);
    fs.rmSync(home, { recursive: true, force: true });
  }
}

async function main() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'brivane-bench-home-'));
  fs.mkdirSync(path.join(home, 'data'), { recursive: true });
  const say = (s) => console.log(s);
  const receiver = await artnetReceiver(RECEIVER_PORT);
  if (wanted('show')) await showFromBarePage(receiver, say);
  const program = await startProgram(home);
  const pid = program.child.pid;
  const page = await openPage(program.url);
  try {
    if (wanted('idle')) {
      await new Promise((ok) => setTimeout(ok, 3000));
      page.calls.clear();
      // The page's main thread over the same window, from chromium's own counters (seconds).
      const cdp = await page.page.context().newCDPSession(page.page);
      await cdp.send('Performance.enable');
      const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
      const m0 = await metrics();
      const idle = await cpuOver(pid, 30);
      const m1 = await metrics();
      const perSecond = (name) => ((1000 * (m1[name] - m0[name])) / (m1.Timestamp - m0.Timestamp)).toFixed(2);
      const made = [...page.calls].sort((a, b) => b[1] - a[1]).map(([c, n]) => `${c} ${(n / 30).toFixed(1)}/s`);
      say(`idle, one page open, 30 s: ${idle.pct.toFixed(2)} % of a core (${idle.threads.join(', ')}); ` +
        `the page's own calls: ${made.join(', ') || 'none'}`);
      say(`idle, the page's main thread (default page): ${perSecond('TaskDuration')} ms per second ` +
        `(script ${perSecond('ScriptDuration')}, style ${perSecond('RecalcStyleDuration')}, layout ${perSecond('LayoutDuration')})`);
    }
    if (wanted('status')) {
      const times = await page.page.evaluate(async (n) => {
        const out = [];
        for (let i = 0; i < 1000; i++) {
          const t = performance.now();
          await window[n].invoke('get_status', {});
          out.push(performance.now() - t);
        }
        return out;
      }, internalsName);
      times.sort((a, b) => a - b);
      say(`get_status round trip from the page, 1000 calls: median ${quantile(times, 0.5).toFixed(2)} ms, p99 ${quantile(times, 0.99).toFixed(2)} ms`);
    }
    await invoke(page.page, 'set_artnet_config', { config: outputConfig });
    if (wanted('rig')) {
      const r = rig({ cues: true });
      await invoke(page.page, 'set_show', r);
      await invoke(page.page, 'exec_level', { id: 1, level: 1 });
      await invoke(page.page, 'exec_level', { id: 2, level: 0.8 });
      await invoke(page.page, 'exec_go', { id: 1 });
      await invoke(page.page, 'exec_go', { id: 2 });
      await new Promise((ok) => setTimeout(ok, 2000));
      await invoke(page.page, 'exec_go', { id: 1 });
      await invoke(page.page, 'exec_go', { id: 2 });
      await new Promise((ok) => setTimeout(ok, 1000));
      await receiver.reset();
      const cpu = await cpuOver(pid, 20);
      const out = await receiver.report();
      say(`crossfade, 64 universes at 50 fps with the page open, 20 s: ${cpu.pct.toFixed(2)} % of a core, ` +
        `${out.perSecond.toFixed(1)} frames/s on universe 0, longest gap ${out.maxGap.toFixed(1)} ms ` +
        `(${cpu.threads.join(', ')})`);
    }
    if (wanted('show')) await showFromPage((fn, arg) => page.page.evaluate(fn, arg), receiver, say, 'the page under playwright');
    if (wanted('feed')) {
      // The live output of 2,048 fixtures as the page reads it: the whole map,
      // and with the version it holds (nothing changed; one value changed).
      await invoke(page.page, 'set_show', rig({ cues: false }));
      await new Promise((ok) => setTimeout(ok, 500));
      const res = await page.page.evaluate(async (n) => {
        const I = window[n];
        const runs = async (call, before) => {
          const out = [];
          for (let i = 0; i < 40; i++) {
            if (before) await before(i);
            const t = performance.now();
            const v = await call();
            out.push([performance.now() - t, JSON.stringify(v).length]);
          }
          return out.sort((a, b) => a[0] - b[0])[20];
        };
        const whole = await runs(() => I.invoke('get_output', {}));
        const first = await I.invoke('get_output', { since: 0 }).catch(() => null);
        if (!first || typeof first.version !== 'number') return { whole };
        let held = first.version;
        const unchanged = await runs(() => I.invoke('get_output', { since: held }));
        const changed = await runs(async () => {
          const v = await I.invoke('get_output', { since: held });
          held = v.version;
          return v;
        }, async (i) => {
          await I.invoke('set_values', { changes: [{ fixture: 1 + i, attr: 'red', value: 1000 + i }] });
          await new Promise((ok) => setTimeout(ok, 60));  // a frame or two
        });
        return { whole, unchanged, changed };
      }, internalsName);
      const fig = (r) => `${r[0].toFixed(2)} ms (${r[1] < 1000 ? `${r[1]} B` : `${(r[1] / 1000).toFixed(1)} kB`})`;
      say(`get_output of 2,048 fixtures from the page, median: whole map ${fig(res.whole)}` +
        (res.unchanged ? `; since the version held, unchanged ${fig(res.unchanged)}, one value changed ${fig(res.changed)}`
          : '; no answer with a version (before the live feed)'));
    }
  } finally {
    await page.close();
    await stopProgram(program);
    receiver.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

await main();
