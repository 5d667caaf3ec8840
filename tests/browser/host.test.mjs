// The headless program driven by Debian's chromium: the page loads from the
// embedded files with its fonts, its commands go through the host with the
// run's key, and nothing else gets through.
//
//   node tests/browser/host.test.mjs
// Environment: BRIVANE_BINARY (the program), BRIVANE_UI_DIST (the page's build
// folder, to compare every served file), BRIVANE_SOURCE_DIR (for playwright-core
// in ui/node_modules). Exits 77 (skipped) when chromium or playwright-core is missing.

import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';

const SKIP = 77;
const source = process.env.BRIVANE_SOURCE_DIR ?? path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const binary = process.env.BRIVANE_BINARY ?? path.join(source, 'build/brivane');
const dist = process.env.BRIVANE_UI_DIST ?? path.join(path.dirname(binary), 'ui-dist');
const chromiumPath = '/usr/bin/chromium';
const internalsName = fs.readFileSync(path.join(source, 'src/context/internals_name.txt'), 'utf8').trim();
// What plugin:app|version answers: the version the program names itself.
const programVersion = execFileSync(binary, ['--version'], { encoding: 'utf8' }).trim().split(' ').pop();

process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';
let chromium;
try {
  ({ chromium } = createRequire(path.join(source, 'ui/package.json'))('playwright-core'));
} catch {
  console.log('SKIP: playwright-core is not installed in ui/node_modules');
  process.exit(SKIP);
}
if (!fs.existsSync(chromiumPath)) {
  console.log('SKIP: no /usr/bin/chromium');
  process.exit(SKIP);
}

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'brivane-browser-'));
const children = [];

function startProgram(home) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ['--no-window'], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: '', DISPLAY: '', WAYLAND_DISPLAY: '' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    children.push(child);
    let out = '';
    const timer = setTimeout(() => reject(new Error('no address printed: ' + out)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /(http:\/\/127\.0\.0\.1:(\d+)\/#jeton=([0-9a-f]{32}))\n/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1], port: Number(m[2]), token: m[3], output: () => out });
      }
    });
    child.stderr.on('data', (d) => process.stderr.write(d));
    child.on('exit', (code) => reject(new Error('program ended with ' + code)));
  });
}

function stop(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
}

// A raw request from outside the browser, with headers of our choosing.
function request(port, { method = 'GET', pathName = '/', headers = {}, body = '' }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: pathName, headers, setHost: false }, (res) => {
      let data = '';
      res.on('data', (d) => (data += d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: data }));
    });
    req.on('error', reject);
    req.setTimeout(10000, () => req.destroy(new Error('timeout')));
    req.end(body);
  });
}

function listDist() {
  const out = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else out.push('/' + path.relative(dist, p).split(path.sep).join('/'));
    }
  };
  walk(dist);
  return out.sort();
}

const expectedType = (p) =>
  p.endsWith('.html') ? 'text/html; charset=utf-8'
  : p.endsWith('.css') ? 'text/css; charset=utf-8'
  : p.endsWith('.js') ? 'text/javascript; charset=utf-8'
  : p.endsWith('.woff2') ? 'font/woff2'
  : p.endsWith('.woff') ? 'font/woff'
  : 'application/octet-stream';

async function launch(userDataDir) {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launchPersistentContext(userDataDir, { executablePath: chromiumPath, headless: true, args });
}

const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push([name, true]);
    console.log('ok   ' + name);
  } catch (e) {
    results.push([name, false]);
    console.log('FAIL ' + name + '\n     ' + (e?.stack ?? e));
  }
}

async function main() {
  const home = path.join(temp, 'home');
  fs.mkdirSync(home);
  const profile = path.join(temp, 'chromium');
  let run = await startProgram(home);
  const origin = `http://127.0.0.1:${run.port}`;

  await check('a foreign Host or Origin is refused', async () => {
    for (const host of ['evil.example', `localhost:${run.port}`, `127.0.0.1:${run.port + 1}`]) {
      const r = await request(run.port, { headers: { Host: host } });
      assert.equal(r.status, 421, host);
    }
    // The real token from a foreign origin is refused, and stays usable for our page.
    for (const o of ['http://evil.example', 'null', `http://localhost:${run.port}`]) {
      const r = await request(run.port, {
        method: 'POST', pathName: '/__brivane/session', body: run.token,
        headers: { Host: `127.0.0.1:${run.port}`, Origin: o, 'Content-Type': 'text/plain' },
      });
      assert.equal(r.status, 403, o);
      assert.ok(!('access-control-allow-origin' in r.headers));
    }
  });

  const context = await launch(profile);
  const page = context.pages()[0] ?? (await context.newPage());
  let key = null;
  const assetStatus = [];
  page.on('response', async (res) => {
    const u = new URL(res.url());
    if (u.pathname === '/__brivane/session' && res.status() === 200) key = (await res.json()).key;
    if (u.pathname.startsWith('/assets/')) assetStatus.push([u.pathname, res.status()]);
  });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));

  await page.goto(run.url, { waitUntil: 'load' });
  await page.waitForFunction((n) => !!window[n], internalsName, { timeout: 15000 });

  await check('the page loads with its fonts', async () => {
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family);
    });
    assert.ok(fonts.length > 0, 'no font loaded');
    assert.ok(fonts.some((f) => /Inter/.test(f)), 'Inter not loaded: ' + fonts.join(', '));
    for (const [p, s] of assetStatus) assert.equal(s, 200, p);
    assert.deepEqual(pageErrors, []);
    // The token leaves the address at once.
    assert.equal(await page.evaluate(() => location.hash), '');
  });

  await check('every file of the page is served with its type', async () => {
    const files = listDist();
    assert.equal(files.length, 115);
    for (const p of files) {
      const r = await page.evaluate(async (p) => {
        const res = await fetch(p, { cache: 'no-store' });
        const b = new Uint8Array(await res.arrayBuffer());
        return { status: res.status, type: res.headers.get('Content-Type'), bytes: Array.from(b.slice(0, 64)), size: b.length };
      }, p);
      assert.equal(r.status, 200, p);
      assert.equal(r.type, expectedType(p), p);
      if (p !== '/index.html') {
        const disk = fs.readFileSync(path.join(dist, p));
        assert.equal(r.size, disk.length, p);
        assert.deepEqual(r.bytes, Array.from(disk.subarray(0, 64)), p);
      }
    }
    const missing = await page.evaluate(async () => (await fetch('/assets/nothing.js')).status);
    assert.equal(missing, 404);
  });

  await check('a command made by the page round-trips', async () => {
    assert.equal(await page.evaluate((n) => window[n].invoke('plugin:app|version'), internalsName), programVersion);
    const own = await page.evaluate((n) => window[n].invoke('get_status', {}).then(
      (v) => ({ ok: true, v }), (e) => ({ ok: false, e })), internalsName);
    // Answered by the program's dispatcher with the live status.
    assert.ok(own.ok, 'get_status failed: ' + own.e);
    assert.equal(typeof own.v, 'object');
    for (const k of ['master', 'blackout', 'nodes', 'usb', 'executors', 'file']) assert.ok(k in own.v, k);
    // A missing argument is the dispatcher's error text, unchanged.
    const bad = await page.evaluate((n) => window[n].invoke('set_bpm', {}).then(() => null, (e) => e), internalsName);
    assert.equal(typeof bad, 'string');
    assert.ok(bad.length > 0);
    await page.evaluate((n) => window[n].invoke('plugin:window|set_title', { label: 'main', value: 'Brivane DMX — essai' }), internalsName);
    assert.equal(await page.evaluate((n) => window[n].invoke('plugin:window|is_fullscreen', { label: 'main' }), internalsName), false);
  });

  await check('a host command outside the grants gets the ACL text', async () => {
    for (const cmd of ['plugin:window|close', 'plugin:dialog|open', 'plugin:updater|check', 'plugin:window|Set_title']) {
      const e = await page.evaluate(([n, c]) => window[n].invoke(c, { label: 'main' }).then(() => null, (e) => e),
        [internalsName, cmd]);
      assert.equal(e, `Command ${cmd} not allowed by ACL`);
    }
  });

  await check('alert and confirm become refused dialog calls', async () => {
    const e = await page.evaluate(() => window.confirm('Vraiment ?').then(() => null, (e) => e));
    assert.equal(e, 'Command plugin:dialog|confirm not allowed by ACL');
    assert.equal(await page.evaluate(() => window.alert('Bonjour')), undefined);
  });

  await check('a call or a socket with no key or another key gets no command reply', async () => {
    assert.ok(key && key.length === 20, 'the page traded its token');
    const replies = await page.evaluate(async () => {
      const out = [];
      for (const k of [null, 'x', '00000000000000000000']) {
        const headers = { 'Content-Type': 'application/json' };
        if (k !== null) headers['X-Brivane-Key'] = k;
        const r = await fetch('/__brivane/invoke', { method: 'POST', headers, body: JSON.stringify({ cmd: 'plugin:app|version', args: {} }) });
        out.push({ status: r.status, body: await r.text() });
      }
      for (const k of ['x', '00000000000000000000']) {
        out.push(await new Promise((done) => {
          const ws = new WebSocket(`ws://${location.host}/__brivane/ws`);
          const got = [];
          ws.onopen = () => {
            ws.send(k);
            ws.send(JSON.stringify({ id: 1, cmd: 'plugin:app|version', args: {} }));
          };
          ws.onmessage = (e) => got.push(String(e.data));
          ws.onclose = (e) => done({ status: e.code, body: got.join('') });
        }));
      }
      return out;
    });
    for (const r of replies.slice(0, 3)) assert.equal(r.status, 403);
    for (const r of replies.slice(3)) assert.equal(r.status, 1008);
    for (const r of replies) assert.ok(!r.body.includes(programVersion), r.body);
    // The key is in no served file and in no address.
    const index = await page.evaluate(async () => (await fetch('/index.html')).text());
    assert.ok(!index.includes(key));
    assert.ok(!run.output().includes(key));
    assert.ok(!page.url().includes(key));
  });

  const version = (p) => p.evaluate((n) => window[n].invoke('plugin:app|version').then((v) => v, (e) => 'refusé : ' + e), internalsName);

  await check('a reload of the page keeps its session', async () => {
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction((n) => !!window[n], internalsName, { timeout: 15000 });
    assert.equal(await version(page), programVersion);
    // And so does a second reload, from the kept key alone.
    await page.reload({ waitUntil: 'load' });
    assert.equal(await version(page), programVersion);
  });

  await check('a second tab, or a page of another origin, gets nothing', async () => {
    const second = await context.newPage();
    await second.goto(origin + '/', { waitUntil: 'load' });
    assert.match(await version(second), /^refusé : Pas de session/);
    // The address already traded, opened again in a new tab: refused too.
    const third = await context.newPage();
    await third.goto(run.url, { waitUntil: 'load' });
    assert.match(await version(third), /^refusé : Adresse déjà utilisée/);
    await second.close();
    await third.close();
    // A page served from another origin cannot open a socket or trade a token.
    const foreign = http.createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>autre</title>');
    });
    await new Promise((ok) => foreign.listen(0, '127.0.0.1', ok));
    const other = await context.newPage();
    await other.goto(`http://127.0.0.1:${foreign.address().port}/`);
    const tries = await other.evaluate(async ([port, token]) => {
      const opened = await new Promise((done) => {
        const ws = new WebSocket(`ws://127.0.0.1:${port}/__brivane/ws`);
        ws.onopen = () => done(true);
        ws.onclose = () => done(false);
      });
      const traded = await fetch(`http://127.0.0.1:${port}/__brivane/session`, { method: 'POST', body: token, mode: 'no-cors' })
        .then(() => 'sent', () => 'failed');
      return { opened, traded };
    }, [run.port, run.token]);
    assert.equal(tries.opened, false);
    await other.close();
    foreign.close();
    // Whatever it sent, our own page still holds its session.
    assert.equal(await version(page), programVersion);
  });

  await check('after a restart, the new address opened in the same tab trades its new token', async () => {
    await stop(run.child);
    const again = await startProgram(home);
    if (again.port !== run.port) {
      console.log('     (port taken, origin changed: not the same tab)');
      await stop(again.child);
      run = await startProgram(home);
      return;
    }
    // The old page's key is refused by the new run until the new address is opened.
    assert.match(await version(page), /^refusé/);
    await page.goto(again.url);
    await page.waitForFunction((n) => window[n] && window[n].invoke('plugin:app|version').then(() => true, () => false),
      internalsName, { timeout: 15000, polling: 250 });
    assert.equal(await version(page), programVersion);
    assert.equal(await page.evaluate(() => location.hash), '');
    run = again;
  });

  await check('browser storage survives a restart of the program, which has a new key', async () => {
    await page.evaluate(() => localStorage.setItem('brivane-essai', 'gardé'));
    await context.close();
    await stop(run.child);
    const again = await startProgram(home);
    if (again.port !== run.port) {
      console.log('     (port taken, origin changed: storage not comparable)');
      await stop(again.child);
      return;
    }
    const ctx2 = await launch(profile);
    const p2 = ctx2.pages()[0] ?? (await ctx2.newPage());
    const second = new Promise((ok) => p2.on('response', async (res) => {
      if (new URL(res.url()).pathname === '/__brivane/session' && res.status() === 200) ok((await res.json()).key);
    }));
    await p2.goto(again.url, { waitUntil: 'load' });
    // Each run makes its own key.
    const key2 = await second;
    assert.equal(key2.length, 20);
    assert.notEqual(key2, key);
    assert.equal(await p2.evaluate(() => localStorage.getItem('brivane-essai')), 'gardé');
    assert.equal(await p2.evaluate((n) => window[n].invoke('plugin:app|version'), internalsName), programVersion);
    await ctx2.close();
    await stop(again.child);
  });
}

let failed = false;
try {
  await main();
} catch (e) {
  console.log('FAIL ' + (e?.stack ?? e));
  failed = true;
} finally {
  for (const c of children) await stop(c);
  fs.rmSync(temp, { recursive: true, force: true });
}
failed ||= results.some(([, ok]) => !ok);
process.exit(failed ? 1 : 0);
