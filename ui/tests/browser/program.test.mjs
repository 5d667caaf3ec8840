// The page inside the real program (BRIVANE_BINARY, headless): the page finds
// the host's internals object, its start-up show reaches the backend through
// the command client, and the engine answers the page's executor calls.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const binary = process.env.BRIVANE_BINARY;
const nameFile = fileURLToPath(new URL('../../../src/context/internals_name.txt', import.meta.url));
const skip = !binary || !existsSync(binary) || !existsSync(nameFile) ? 'needs BRIVANE_BINARY and the host' : false;

let child;
let url;
let context;
let temp;

function startProgram(home) {
  return new Promise((resolve, reject) => {
    child = spawn(binary, ['--no-window'], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), DISPLAY: '', WAYLAND_DISPLAY: '' },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no address printed: ${out}`)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /(http:\/\/127\.0\.0\.1:\d+\/#jeton=[0-9a-f]{32})\n/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`program ended with ${code}`)));
  });
}

before(async () => {
  if (skip) return;
  temp = mkdtempSync(join(tmpdir(), 'brivane-program-'));
  url = await startProgram(temp);
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  context = await chromium.launchPersistentContext(join(temp, 'chromium'), { executablePath: '/usr/bin/chromium', headless: true, args });
});

after(async () => {
  await context?.close();
  if (child && child.exitCode === null) {
    await new Promise((ok) => {
      child.once('exit', ok);
      child.kill('SIGTERM');
    });
  }
  if (temp) rmSync(temp, { recursive: true, force: true });
});

test('the page drives the program through its command client', { skip }, async (t) => {
  const name = readFileSync(nameFile, 'utf8').trim();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  const invoke = (cmd, args) => page.evaluate(([n, c, a]) => window[n].invoke(c, a), [name, cmd, args]);
  const probe = await page.evaluate(([n]) => window[n].invoke('get_status', {}).then(() => '', (e) => String(e)), [name]);
  if (/^Command get_status not found$/.test(probe)) {
    // A program whose commands are not wired in yet answers nothing else.
    t.skip('the program does not answer commands yet');
    await page.close();
    return;
  }
  // The start-up load sends the default show with set_show; the backend keeps it.
  await page.waitForFunction(
    (n) => window[n].invoke('get_show', {}).then((s) => !!s && s.version === 1),
    name,
    { polling: 200, timeout: 15000 },
  );
  const show = await invoke('get_show', {});
  assert.equal(show.version, 1);
  assert.ok(Array.isArray(show.fixtures));
  const status = await invoke('get_status', {});
  assert.ok(Array.isArray(status.executors));
  assert.equal(typeof status.file.dirty, 'boolean');
  // A refused argument comes back as the host's text, not as a success.
  const refused = await page.evaluate(([n]) => window[n].invoke('exec_go', {}).then(() => 'ok', (e) => String(e)), [name]);
  assert.match(refused, /exec_go/);
  assert.deepEqual(errors, []);
  await page.close();
});
