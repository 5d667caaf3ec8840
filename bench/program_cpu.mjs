// The program's own CPU, headless, as an operator leaves it running: idle
// with its page open, and the crossfade rig with and without the page.
//
//   bash scripts/in-netns.sh node bench/program_cpu.mjs [--seconds 30] [--runs 3] [--cases idle,rig,rig-page] [--against BINARY]
//
// Cases:
//   idle      the page open on its default view (the sky view), nothing playing,
//             the output settings of a first start;
//   rig       no page: 64 universes × 512 dimmers, two cues (full, out) with
//             1 s fades on one executor and a GO every second, so every
//             channel is always crossfading; Art-Net of all 64 universes at
//             50 fps to a receiver on loopback;
//   rig-page  the same rig with the page open on its default view.
// The GOs, the settings and the show go over the program's HTTP endpoint, as
// the page would send them, in every case. The CPU is read from /proc (user
// plus system time of the whole process) over --seconds after a settling
// time. With --against, each run measures the other binary right after this
// one, so both see the same machine. Prints, per case and binary, the median
// over the runs, each run, the threads of the median run, the page's own calls
// per second and what the receiver got. Environment: BRIVANE_BINARY (default
// build/brivane).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  arg, artnetReceiver, cpuOver, defaultBinary, httpCaller, loopbackNode, openPage, sleep, startProgram,
} from './program_run.mjs';

const seconds = Number(arg('seconds', '30'));
const runs = Number(arg('runs', '3'));
const cases = arg('cases', 'idle,rig,rig-page').split(',');
const binaries = [defaultBinary, ...(arg('against', null) ? [path.resolve(arg('against'))] : [])];
const RECEIVER_PORT = 6461;
const SETTLE_MS = 8000; // the page's first calls, the show's first fades, what a large set_show leaves to free

// 64 × 512 one-channel dimmers; cue 1 brings all to full, cue 2 takes them
// out, each in 1 s.
function crossfadeRig() {
  const fixtures = [];
  const patch = [];
  for (let u = 1; u <= 64; u++) {
    for (let a = 1; a <= 512; a++) {
      const id = fixtures.length + 1;
      fixtures.push({ id, universe: u, address: a,
        channels: [{ attr: 'dimmer', fine: false, default: 0, intensity: true, fade: true }] });
      patch.push({ id, name: `Grada ${id}`, profile: 'generic-dimmer', universe: u, address: a, mode: '1 canal',
        x: (a % 32) - 16, y: (u % 8) - 4, z: 4, rotation: 0, group: `Univers ${u}`, notes: '' });
    }
  }
  const cue = (value) => ({ fade: 1, effects: [], matrix: null,
    values: fixtures.map((f) => ({ fixture: f.id, attr: 'dimmer', value })) });
  return {
    show: { version: 1, name: 'Fondu', patch, scenes: [], executors: [], groups: [] },
    fixtures,
    executors: [{ id: 1, priority: 0, cues: [cue(65535), cue(0)] }],
    aim: { fixtures: [], points: [] },
  };
}

async function measure(binary, name, rig, receiver) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'brivane-bench-home-'));
  fs.mkdirSync(path.join(home, 'data'), { recursive: true });
  const program = await startProgram(home, binary);
  let page = null;
  let going = null;
  try {
    if (name !== 'rig') page = await openPage(program.url);
    const call = await httpCaller(program.url, page?.page);
    if (name !== 'idle') {
      await call('set_artnet_config', { config: loopbackNode(RECEIVER_PORT) });
      await call('set_show', rig);
      await call('exec_level', { id: 1, level: 1 });
      await call('exec_go', { id: 1 });
      going = setInterval(() => call('exec_go', { id: 1 }).catch(() => {}), 1000);
    }
    await sleep(SETTLE_MS);
    page?.calls.clear();
    await receiver.reset();
    const cpu = await cpuOver(program.child.pid, seconds);
    const got = await receiver.report();
    const made = page
      ? [...page.calls].sort((a, b) => b[1] - a[1]).map(([c, n]) => `${c} ${(n / seconds).toFixed(1)}/s`).join(', ') || 'none'
      : 'no page';
    return { pct: cpu.pct, threads: cpu.threads, made, got };
  } finally {
    if (going) clearInterval(going);
    await page?.close();
    // The next run's program starts once this one has let its port go.
    const ended = new Promise((ok) => program.child.once('exit', ok));
    program.child.kill('SIGTERM');
    await ended;
    fs.rmSync(home, { recursive: true, force: true });
  }
}

const rig = crossfadeRig();
const receiver = await artnetReceiver(RECEIVER_PORT);
try {
  for (const name of cases) {
    const results = binaries.map(() => []);
    for (let r = 0; r < runs; r++) {
      for (let b = 0; b < binaries.length; b++) {
        const one = await measure(binaries[b], name, rig, receiver);
        console.error(`  ${name} run ${r + 1}, ${binaries[b]}: ${one.pct.toFixed(2)} %`);
        results[b].push(one);
      }
    }
    binaries.forEach((binary, b) => {
      const sorted = [...results[b]].sort((x, y) => x.pct - y.pct);
      const mid = sorted[Math.floor(sorted.length / 2)];
      console.log(`${name}, ${binary}: median ${mid.pct.toFixed(2)} % of a core over ${seconds} s ` +
        `(runs ${results[b].map((x) => x.pct.toFixed(2)).join(', ')}); threads ${mid.threads.join(', ')}; ` +
        `page calls ${mid.made}; universe 0: ${mid.got.perSecond.toFixed(1)} frames/s, longest gap ${mid.got.maxGap.toFixed(1)} ms, ` +
        `first slot ${mid.got.low}..${mid.got.high}`);
    });
  }
} finally {
  receiver.close();
}
process.exit(0); // the kept-alive connection of the calls
