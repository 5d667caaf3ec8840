// Runs the real program headless with its own HOME and data folder, and
// opens its page in Debian's chromium, recording every command the page sends.
import { after, before } from 'node:test';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const uiDir = fileURLToPath(new URL('../../', import.meta.url));
export const binary = process.env.BRIVANE_BINARY || resolve(uiDir, '../build/brivane');
export const APP_ID = 'fr.brivaneevent.dmx';
const ADDRESS = /^Brivane DMX : (http:\/\/127\.0\.0\.1:\d+\/\S*)\s*$/m;
/** A test's `skip` option: the program must have been built. */
export const skip = existsSync(binary) ? false : `no program at ${binary}`;
/** The name under which the host puts its object in the page. */
export const internals = readFileSync(resolve(uiDir, '../src/context/internals_name.txt'), 'utf8').trim();
/** Where the view tests save their screenshots (git-ignored). */
export const shots = fileURLToPath(new URL('./screenshots/', import.meta.url));
mkdirSync(shots, { recursive: true });

/**
 * The page's script of the test build (ui/dist-test, `npx vite build --mode
 * browser-test`): the same page with its test hooks (window.__brivaneTest,
 * window.__brivaneFiles, the render counts), which the program's own page
 * does not carry. A build older than the page's sources is refused, so no
 * test runs on yesterday's page.
 */
export function testScript() {
  const build = resolve(uiDir, 'dist-test');
  const redo = 'build it with `npx vite build --mode browser-test` in ui/ (npm run test:browser does)';
  const scripts = existsSync(join(build, 'assets')) ? readdirSync(join(build, 'assets')).filter((f) => /^index-[\w-]+\.js$/.test(f)) : [];
  if (scripts.length !== 1) throw new Error(`no test build of the page in ${build}: ${redo}`);
  const built = statSync(join(build, 'index.html')).mtimeMs;
  const newest = (path) => {
    const st = statSync(path);
    if (!st.isDirectory()) return st.mtimeMs;
    return Math.max(st.mtimeMs, ...readdirSync(path).map((n) => newest(join(path, n))));
  };
  const sources = ['src', 'index.html', 'vite.config.ts', 'package-lock.json', '../src/context/internals_name.txt'];
  const changed = sources.find((p) => newest(resolve(uiDir, p)) > built);
  if (changed) throw new Error(`the test build in ${build} is older than ui/${changed}: ${redo}`);
  return join(build, 'assets', scripts[0]);
}

/** A backend command straight through the host, beside the page's own calls. */
export const backend = (page, cmd, args = {}) => page.evaluate(([n, c, a]) => window[n].invoke(c, a), [internals, cmd, args]);

/**
 * Reads `read()` every 50 ms until `check` holds for its value (by default:
 * the value is truthy) and returns that value; fails after `ms` naming `what`
 * (a text, or a function giving it) and the last value read.
 */
export async function until(read, what, { check = (v) => v, ms = 15000 } = {}) {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = await read();
    if (check(v)) return v;
    if (Date.now() > deadline) {
      throw new Error(`timed out: ${typeof what === 'function' ? what() : what}; last read: ${JSON.stringify(v)}`);
    }
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'brivane-chromium-'));
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args,
    viewport: { width: 1440, height: 900 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** A `seed` for startApp: the program starts on this show. */
export const seedShow = (show) => (data) => writeFileSync(join(data, 'show.json'), JSON.stringify(show));

/**
 * One browser for the tests of a file: launched before them (unless the
 * program is missing) and closed after them. Its `context` is read in the tests.
 */
export function browserForTests() {
  let launched;
  before(async () => {
    if (!skip) launched = await launchBrowser();
  });
  after(async () => {
    await launched?.close();
  });
  return {
    get context() {
      return launched.context;
    },
  };
}

/**
 * Starts the program; `seed(dataFolder)` may write files into its data
 * folder first, `init` is a script the page runs before its own. Resolves
 * once the page's address line is printed.
 */
export async function startApp(context, { seed, init } = {}) {
  const script = testScript();
  const home = mkdtempSync(join(tmpdir(), 'brivane-home-'));
  const xdg = join(home, 'data');
  const data = join(xdg, APP_ID);
  mkdirSync(data, { recursive: true });
  seed?.(data);
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: xdg };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const proc = spawn(binary, ['--no-window'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  const address = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`no address line within 20 s: ${out} ${err}`)), 20000);
    proc.stdout.on('data', (b) => {
      out += b;
      const m = ADDRESS.exec(out);
      if (m) {
        clearTimeout(timer);
        ok(m[1]);
      }
    });
    proc.stderr.on('data', (b) => (err += b));
    proc.on('error', (e) => {
      clearTimeout(timer);
      fail(e);
    });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`brivane exited (${code}) before its address: ${err}`));
    });
  });

  // The program's page takes the test build's script in place of its own,
  // in every tab of this context that opens the program's address.
  const origin = new URL(address).origin;
  const ownScript = (url) => url.origin === origin && /^\/assets\/index-[\w-]+\.js$/.test(url.pathname);
  const serveTestScript = (route) => route.fulfill({ path: script, contentType: 'text/javascript' });
  await context.route(ownScript, serveTestScript);

  const page = await context.newPage();
  const calls = [];
  // Every event the host sent the page, with when it came.
  const events = [];
  const errors = [];
  // Every call the backend refused, with its text: a page that drops such an
  // error hides a fault that only the reply shows.
  const refused = [];
  let inFlight = 0;
  let maxStatusInFlight = 0;
  // Calls of any command still unanswered, and the most seen at once.
  const open = new Map();
  const most = new Map();
  page.on('pageerror', (e) => errors.push(String(e)));
  // The page's calls go over its socket: one JSON message per call, its
  // reply carries the same id.
  page.on('websocket', (ws) => {
    if (!ws.url().endsWith('/__brivane/ws')) return;
    const statusIds = new Set();
    ws.on('framesent', ({ payload }) => {
      if (typeof payload !== 'string') return;
      let body;
      try {
        body = JSON.parse(payload);
      } catch {
        return;
      }
      if (!body || typeof body.cmd !== 'string') return;
      calls.push({ cmd: body.cmd, args: body.args, at: Date.now() });
      open.set(body.id, body.cmd);
      const now = [...open.values()].filter((c) => c === body.cmd).length;
      most.set(body.cmd, Math.max(most.get(body.cmd) ?? 0, now));
      if (body.cmd === 'get_status') {
        inFlight++;
        maxStatusInFlight = Math.max(maxStatusInFlight, inFlight);
        statusIds.add(body.id);
      }
    });
    ws.on('framereceived', ({ payload }) => {
      if (typeof payload !== 'string') return;
      let reply;
      try {
        reply = JSON.parse(payload);
      } catch {
        return;
      }
      if (reply && typeof reply.event === 'object' && reply.event) {
        events.push({ event: reply.event.event, payload: reply.event.payload, at: Date.now() });
        return;
      }
      if (reply && 'error' in reply && open.has(reply.id)) refused.push({ cmd: open.get(reply.id), error: reply.error });
      if (reply) open.delete(reply.id);
      if (reply && statusIds.delete(reply.id)) inFlight--;
    });
    ws.on('close', () => {
      inFlight -= statusIds.size;
      statusIds.clear();
    });
  });
  // Every toast text, so that a failing wait can tell what was shown instead.
  await page.addInitScript(() => {
    window.__toasts = [];
    new MutationObserver(() => {
      for (const t of document.querySelectorAll('.toast')) {
        if (window.__toasts.at(-1) !== t.textContent) window.__toasts.push(t.textContent);
      }
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
  if (init) await page.addInitScript(init);
  await page.goto(address);

  return {
    page,
    /** The address the program printed, its single-use token included. */
    address,
    data,
    /** The program's process id (for its CPU time). */
    pid: proc.pid,
    calls,
    events,
    errors,
    refused,
    maxStatusInFlight: () => maxStatusInFlight,
    /** The most calls of one command that were unanswered at once. */
    maxInFlight: (cmd) => most.get(cmd) ?? 0,
    /** Counts the most in flight of one command from now on. */
    resetInFlight: (cmd) => most.set(cmd, [...open.values()].filter((c) => c === cmd).length),
    /** Forgets the start-up status call, which runs beside the poll. */
    resetStatusCount: () => {
      maxStatusInFlight = inFlight;
    },
    of: (cmd) => calls.filter((c) => c.cmd === cmd),
    async close() {
      await page.close().catch(() => {});
      await context.unroute(ownScript, serveTestScript).catch(() => {});
      proc.kill('SIGTERM');
      await new Promise((ok) => {
        if (proc.exitCode !== null || proc.signalCode !== null) ok();
        else proc.on('exit', ok);
        setTimeout(() => {
          proc.kill('SIGKILL');
          ok();
        }, 3000);
      });
      rmSync(home, { recursive: true, force: true });
    },
  };
}

/** Waits until the splash has gone and the page is ready for input. */
export async function ready(app) {
  await app.page.waitForSelector('#splash', { state: 'detached', timeout: 15000 });
  await app.page.waitForSelector('.topbar');
}

/** Opens a menu and waits until it takes its keys (Escape, the shortcut guard). */
export async function openMenu(page, label) {
  await page.locator('.menu__item', { hasText: label }).first().click();
  await page.locator('.menu__item--open', { hasText: label }).first().waitFor();
  await page.locator('.menubar[data-keys="on"]').waitFor();
  return page.locator('.menu .mdrop').first();
}

/** Waits until the open dialog box takes its keys (Escape closes it from then on). */
export async function dialogTakesKeys(page) {
  await page.locator('.overlay[data-keys="on"]').waitFor();
}

/** Waits until a confirmation answers keys: it listens from the task after it
 * shows (the key that opened it must not answer it) and then takes the focus. */
export async function confirmTakesKeys(page) {
  await page.waitForFunction(() => document.activeElement?.closest('[role="alertdialog"]') != null);
}

/** Clicks a menu item, following a path of submenus ("Modèles", "x"). */
export async function menuPick(page, menu, ...path) {
  await openMenu(page, menu);
  for (let i = 0; i < path.length; i++) {
    const item = page.locator('.mdrop__item', { has: page.locator('.mdrop__label', { hasText: new RegExp(`^${escape(path[i])}$`) }) }).first();
    if (i < path.length - 1) await item.hover();
    else await item.click();
  }
}

export const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

export async function toast(page, text) {
  const t = page.locator('.toast');
  try {
    await t.filter({ hasText: text }).waitFor({ timeout: 10000 });
  } catch (e) {
    const shown = await page.evaluate(() => JSON.stringify(window.__toasts ?? null)).catch(() => null);
    if (process.env.BRIVANE_SHOTS) await page.screenshot({ path: `${process.env.BRIVANE_SHOTS}/toast-${Date.now()}.png` });
    throw new Error(`no toast "${text}"; shown: ${shown}`);
  }
  return t.textContent();
}
