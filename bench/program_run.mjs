// What the benchmarks that run the real program share: the program started
// headless, its CPU read from /proc, its page opened in Debian's chromium,
// calls over its loopback HTTP endpoint, and an Art-Net receiver on loopback.
// Run them inside the private network namespace (scripts/in-netns.sh).
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { Worker } from 'node:worker_threads';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

export const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
export const defaultBinary = process.env.BRIVANE_BINARY ?? path.join(source, 'build/brivane');
export const internalsName = fs.readFileSync(path.join(source, 'src/context/internals_name.txt'), 'utf8').trim();
process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';
const { chromium } = createRequire(path.join(source, 'ui/package.json'))('playwright-core');
const ticks = 100; // clock ticks per second on Linux (USER_HZ)

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// The value after --name on the command line, or the fallback.
export const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};

export function cpuTicks(pid) {
  // utime + stime of the whole process, and of each of its threads by name.
  const whole = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = (s) => s.slice(s.lastIndexOf(')') + 2).split(' ');
  const f = fields(whole);
  const threads = {};
  for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const s = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
      const name = s.slice(s.indexOf('(') + 1, s.lastIndexOf(')'));
      const t = fields(s);
      threads[name] = (threads[name] ?? 0) + Number(t[11]) + Number(t[12]);
    } catch {}
  }
  return { total: Number(f[11]) + Number(f[12]), threads };
}

// The process's CPU over `seconds`, in % of one core, whole and by thread.
export async function cpuOver(pid, seconds) {
  const a = cpuTicks(pid);
  const t0 = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const b = cpuTicks(pid);
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  const pct = (x) => (100 * x) / ticks / wall;
  const threads = Object.entries(b.threads)
    .map(([n, v]) => [n, pct(v - (a.threads[n] ?? 0))])
    .filter(([, v]) => v > 0)
    .sort((x, y) => y[1] - x[1])
    .map(([n, v]) => `${n} ${v.toFixed(2)}%`);
  return { pct: pct(b.total - a.total), threads };
}

// `brivane --no-window` with its data in `home`; resolves with the child and
// the page's address (its fragment carries the single-use session token).
export function startProgram(home, binary = defaultBinary) {
  return new Promise((resolve, reject) => {
    const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), BRIVANE_AUTOSAVE_SECS: '600' };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(binary, ['--no-window'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error('no address: ' + out)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /Brivane DMX : (http:\/\/127\.0\.0\.1:\d+\/\S*)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1] });
      }
    });
    child.on('exit', (code) => reject(new Error('program ended with ' + code)));
  });
}

// The switches every bench's chromium runs with: nothing fetched, no GPU,
// and no sandbox only as root, where chromium cannot have one.
export function chromiumArgs() {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return args;
}

// Ends the program and waits until it is gone.
export async function stopProgram(program) {
  if (program.child.exitCode !== null || program.child.signalCode !== null) return;
  const gone = new Promise((ok) => program.child.once('exit', ok));
  program.child.kill('SIGTERM');
  await gone;
}

// The program's page in headless chromium, with the count of the calls it
// makes itself (its socket's messages), by command.
export async function openPage(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brivane-bench-chromium-'));
  const args = chromiumArgs();
  const context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', headless: true, args });
  const page = context.pages()[0] ?? (await context.newPage());
  const calls = new Map();
  page.on('websocket', (ws) => ws.on('framesent', ({ payload }) => {
    try {
      const m = JSON.parse(payload);
      if (typeof m.cmd === 'string') calls.set(m.cmd, (calls.get(m.cmd) ?? 0) + 1);
    } catch {}
  }));
  await page.goto(url);
  await page.waitForSelector('#splash', { state: 'detached', timeout: 30000 });
  await page.waitForSelector('.topbar');
  return {
    page, calls,
    async close() {
      await context.close().catch(() => {}); // a browser that crashed is closed already
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

export const invoke = (page, cmd, args = {}) =>
  page.evaluate(([n, c, a]) => window[n].invoke(c, a), [internalsName, cmd, args]);

// Calls over the program's HTTP endpoint, as its own page would make them,
// with the key of the run: traded from the address's token when no page
// took it, else read from the page's session.
export async function httpCaller(url, page = null) {
  const origin = new URL(url).origin;
  const key = page
    ? await page.evaluate(() => sessionStorage.getItem('brivane-cle'))
    : JSON.parse(await post(origin, '/__brivane/session', /#jeton=([0-9a-f]+)/.exec(url)[1], {})).key;
  return (cmd, args = {}) => post(origin, '/__brivane/invoke', JSON.stringify({ cmd, args }), { 'X-Brivane-Key': key });
}

// One connection kept for every call, as a page keeps its socket.
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

function post(origin, target, body, headers) {
  return new Promise((resolve, reject) => {
    const req = http.request(origin + target, {
      agent,
      method: 'POST',
      headers: { Origin: origin, 'Content-Type': 'text/plain', 'Content-Length': Buffer.byteLength(body), ...headers },
    }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => (res.statusCode === 200 ? resolve(text) : reject(new Error(`${target}: ${res.statusCode} ${text}`))));
    });
    req.on('error', reject);
    req.end(body);
  });
}

// Counts ArtDmx frames of universe 0, the longest gap between two of them and
// the lowest and highest first slot seen, on a thread of its own: this one is
// busy handing the page its calls' arguments and would delay the datagrams.
const receiverCode = `
  const { parentPort, workerData } = require('node:worker_threads');
  const dgram = require('node:dgram');
  const socket = dgram.createSocket('udp4');
  let frames = 0, first = null, last = null, maxGap = 0, low = 255, high = 0;
  socket.on('message', (m) => {
    if (m.length < 18 || m.toString('latin1', 0, 8) !== 'Art-Net\\0' || m.readUInt16LE(8) !== 0x5000) return;
    if (m.readUInt16LE(14) !== 0) return;
    const now = performance.now();
    if (last !== null) maxGap = Math.max(maxGap, now - last);
    else first = now;
    last = now;
    frames++;
    low = Math.min(low, m[18]);
    high = Math.max(high, m[18]);
  });
  parentPort.on('message', (what) => {
    if (what === 'reset') { frames = 0; maxGap = 0; first = null; last = null; low = 255; high = 0; parentPort.postMessage('done'); }
    else if (what === 'report') parentPort.postMessage({ frames, maxGap, low, high, perSecond: last > first ? (1000 * (frames - 1)) / (last - first) : 0 });
    else socket.close(() => parentPort.close());
  });
  socket.bind(workerData.port, '127.0.0.1', () => parentPort.postMessage('bound'));
`;

export async function artnetReceiver(port) {
  const worker = new Worker(receiverCode, { eval: true, workerData: { port } });
  const next = () => new Promise((ok) => worker.once('message', ok));
  await next();
  return {
    async reset() { worker.postMessage('reset'); await next(); },
    async report() { worker.postMessage('report'); return next(); },
    close() { worker.postMessage('close'); },
  };
}

// The output settings for one node of 64 universes at 50 fps on loopback.
export function loopbackNode(port) {
  return {
    nodes: [{ id: 'banc', name: 'Banc', enabled: true, mode: 'unicast', ip: '127.0.0.1', broadcast: '', universeStart: 1,
      universeCount: 64, artnetStart: 0, port }],
    fps: 50,
    usb: { enabled: false, port: '', kind: 'auto', universe: 1 },
  };
}

export function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
