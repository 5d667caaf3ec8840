// The desktop window idle under a virtual display with software OpenGL (Mesa's,
// as the display gives it: nothing about OpenGL is set, as on a laptop with
// no GPU driver): the program plus all its web processes, nothing playing,
// with the default page (sky view) and with the 3-D view open, under each
// compositing policy. Each line also counts the colours on the screen at the
// end, so a window that shows nothing (one or two colours) is not taken for
// an idle one.
//
//   bash scripts/in-netns.sh node bench/window_idle.mjs [--seconds 30] [--pages sky,3d] [--policies auto,gpu,cpu] [--runs 1]
//
// Policies: "auto" is the program's own choice; "gpu" forces WebKit's GPU
// compositing (WEBKIT_FORCE_COMPOSITING_MODE), "cpu" turns it off
// (WEBKIT_DISABLE_COMPOSITING_MODE); both environment variables are WebKit's
// and win over the program's setting. Prints one line per page and policy:
// the CPU of the whole process tree in % of one core over the window, and the
// share of each process. Needs Xvfb and python3 (the 3-D tab is clicked
// through XTest, the screen read through Xlib). Environment: BRIVANE_BINARY (default build/brivane).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { defaultBinary as binary, sleep } from './program_run.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const seconds = Number(arg('seconds', '30'));
const pages = arg('pages', 'sky,3d').split(',');
const policies = arg('policies', 'auto,gpu,cpu').split(',');
const runs = Number(arg('runs', '1'));
const ticksPerSecond = 100; // USER_HZ on Linux
const SETTLE_MS = 12000; // splash, show load and first frames
const VIEW_SETTLE_MS = 8000; // the 3-D scene's first build

// Where the "3D" tab of the left view sits in the 1440 × 900 window (the page
// lays it out at 111..151 × 200..220); the window opens at the display's corner.
const TAB_3D = { x: 131, y: 210 };

const policyEnv = {
  auto: {},
  gpu: { WEBKIT_FORCE_COMPOSITING_MODE: '1' },
  cpu: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
};

function startXvfb() {
  // -displayfd writes the chosen display number on the given descriptor.
  const x = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1600x900x24'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  return new Promise((ok, fail) => {
    let text = '';
    const timer = setTimeout(() => fail(new Error('Xvfb gave no display within 15 s')), 15000);
    x.stdio[3].on('data', (b) => {
      text += b;
      if (text.includes('\n')) {
        clearTimeout(timer);
        ok({ proc: x, display: `:${text.trim()}` });
      }
    });
    x.on('error', fail);
  });
}

function statOf(pid) {
  try {
    const s = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const name = s.slice(s.indexOf('(') + 1, s.lastIndexOf(')'));
    const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
    return { name, ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) };
  } catch {
    return null;
  }
}

// The program and every process below it (web, network and sandbox processes).
function tree(root) {
  const all = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    const s = statOf(Number(d));
    if (s) all.set(Number(d), s);
  }
  const out = new Map();
  const walk = (pid) => {
    const s = all.get(pid);
    if (!s) return;
    out.set(pid, s);
    for (const [child, cs] of all) if (cs.ppid === pid) walk(child);
  };
  walk(root);
  return out;
}

// The number of distinct colours on the display's screen (its root window's contents).
function screenColours(display) {
  const script = `
import ctypes
x11 = ctypes.CDLL('libX11.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]; x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 2 + [ctypes.c_ulong, ctypes.c_int]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]; x11.XGetPixel.restype = ctypes.c_ulong
class Image(ctypes.Structure):
    _fields_ = [(n, ctypes.c_int) for n in ('width', 'height', 'xoffset', 'format')] + [('data', ctypes.c_void_p)] + \
        [(n, ctypes.c_int) for n in ('byte_order', 'bitmap_unit', 'bitmap_bit_order', 'bitmap_pad', 'depth', 'bytes_per_line', 'bits_per_pixel')]
d = ctypes.c_void_p(x11.XOpenDisplay(None))
s = x11.XDefaultScreen(d)
w, h = x11.XDisplayWidth(d, s), x11.XDisplayHeight(d, s)
p = x11.XGetImage(d, x11.XDefaultRootWindow(d), 0, 0, w, h, 0xffffffff, 2)
im = ctypes.cast(p, ctypes.POINTER(Image)).contents
raw = ctypes.string_at(im.data, im.bytes_per_line * h)
step = im.bits_per_pixel // 8
print(len({raw[y * im.bytes_per_line + x * step:y * im.bytes_per_line + x * step + 3] for y in range(h) for x in range(w)}))
`;
  const r = spawnSync('python3', ['-c', script], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`screen picture failed: ${r.stderr}`);
  return Number(r.stdout.trim());
}

function click(display, { x, y }) {
  const script = `
import ctypes, time
x11 = ctypes.CDLL('libX11.so.6'); xt = ctypes.CDLL('libXtst.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x11.XOpenDisplay(None))
xt.XTestFakeMotionEvent(d, 0, ${x}, ${y}, 0); x11.XFlush(d); time.sleep(0.2)
xt.XTestFakeButtonEvent(d, 1, 1, 0); x11.XFlush(d); time.sleep(0.05)
xt.XTestFakeButtonEvent(d, 1, 0, 0); x11.XFlush(d); time.sleep(0.2)
xt.XTestFakeMotionEvent(d, 0, 1590, 890, 0); x11.XFlush(d)
x11.XCloseDisplay(d)
`;
  const r = spawnSync('python3', ['-c', script], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`click failed: ${r.stderr}`);
}

// What steers OpenGL, GDK's use of it or WebKit's compositing: left out of
// the program's environment, but for the policy's own variable.
const steersOpenGL = (name) => /^(LIBGL_|GDK_GL|GDK_DEBUG|WEBKIT_|MESA_|GALLIUM_|__GLX_|__EGL_|EGL_)/.test(name);

async function measure(page, policy) {
  const xvfb = await startXvfb();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'brivane-window-bench-'));
  const env = {
    ...Object.fromEntries(Object.entries(process.env).filter(([name]) => !steersOpenGL(name))),
    ...policyEnv[policy],
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    GSETTINGS_BACKEND: 'memory',
  };
  delete env.WAYLAND_DISPLAY;
  const program = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  program.stderr.on('data', (b) => (stderr += b));
  try {
    await sleep(SETTLE_MS);
    if (program.exitCode !== null) throw new Error(`brivane exited: ${stderr}`);
    if (page === '3d') {
      click(xvfb.display, TAB_3D);
      await sleep(VIEW_SETTLE_MS);
    }
    const before = tree(program.pid);
    const t0 = process.hrtime.bigint();
    await sleep(seconds * 1000);
    const after = tree(program.pid);
    const wall = Number(process.hrtime.bigint() - t0) / 1e9;
    const colours = screenColours(xvfb.display);
    let total = 0;
    const byName = {};
    for (const [pid, s] of after) {
      const d = s.ticks - (before.get(pid)?.ticks ?? 0);
      total += d;
      byName[s.name] = (byName[s.name] ?? 0) + d;
    }
    const pct = (t) => (100 * t) / ticksPerSecond / wall;
    const parts = Object.entries(byName)
      .filter(([, t]) => t > 0)
      .sort((a, b) => b[1] - a[1])
      .map(([n, t]) => `${n} ${pct(t).toFixed(1)}`)
      .join(', ');
    return { total: pct(total), parts, processes: after.size, colours };
  } finally {
    program.kill('SIGTERM');
    await Promise.race([new Promise((ok) => program.once('exit', ok)), sleep(5000)]);
    if (program.exitCode === null && program.signalCode === null) program.kill('SIGKILL');
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(home, { recursive: true, force: true });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (const page of pages) {
  for (const policy of policies) {
    const results = [];
    for (let i = 0; i < runs; i++) results.push(await measure(page, policy));
    const m = median(results.map((r) => r.total));
    const last = results[results.length - 1];
    console.log(
      `window idle, page ${page}, policy ${policy}: ${m.toFixed(1)} % of one core over ${seconds} s` +
        ` (${runs} run${runs > 1 ? 's' : ''}, ${last.processes} processes, ${last.colours} colours on the screen; ${last.parts})`,
    );
  }
}
process.exit(0);
