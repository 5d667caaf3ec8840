// The program's page in headless chromium driven over the DevTools pipe with
// nothing but Runtime: no Network domain, so the browser does not report each
// frame the page sends (which playwright asks for and which costs the page's
// main thread a copy of every message).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { chromiumArgs } from './program_run.mjs';

export async function openBarePage(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brivane-bench-bare-'));
  // The benches' switches, and playwright's two that keep a page running at full pace.
  const args = ['--headless', '--remote-debugging-pipe', `--user-data-dir=${profile}`, ...chromiumArgs(),
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding', 'about:blank'];
  const child = spawn('/usr/bin/chromium', args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const toBrowser = child.stdio[3], fromBrowser = child.stdio[4];
  let nextId = 1;
  const waiting = new Map();
  let rest = '';
  toBrowser.on('error', () => {});  // a browser gone: its end rejects what waits
  fromBrowser.setEncoding('utf8');  // keeps a character cut between two reads whole
  fromBrowser.on('data', (d) => {
    rest += d;
    let i;
    while ((i = rest.indexOf('\0')) >= 0) {
      const m = JSON.parse(rest.slice(0, i));
      rest = rest.slice(i + 1);
      const w = m.id && waiting.get(m.id);
      if (w) { waiting.delete(m.id); m.error ? w.reject(new Error(m.error.message)) : w.resolve(m.result); }
    }
  });
  let ended = null;
  const gone = new Promise((ok) => child.once('exit', (code, signal) => {
    ended = new Error(`chromium ended (${signal ?? code})`);
    for (const w of waiting.values()) w.reject(ended);
    waiting.clear();
    ok();
  }));
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    if (ended) return reject(ended);
    const id = nextId++; waiting.set(id, { resolve, reject });
    toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
  });
  const close = async () => {
    if (!ended) child.kill();
    await gone;
    fs.rmSync(profile, { recursive: true, force: true });
  };
  try {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    const evaluate = async (fn, arg) => {
      const r = await send('Runtime.evaluate', {
        expression: `(${fn})(${JSON.stringify(arg)})`, awaitPromise: true, returnByValue: true }, sessionId);
      if (r.exceptionDetails) throw new Error(JSON.stringify(r.exceptionDetails));
      return r.result.value;
    };
    await send('Page.navigate', { url }, sessionId);
    const end = Date.now() + 30000;
    while (!(await evaluate(() => !!document.querySelector('.topbar') && !document.querySelector('#splash')).catch(() => false))) {
      if (ended || Date.now() > end) throw new Error('the page never showed');
      await new Promise((ok) => setTimeout(ok, 100));
    }
    return { evaluate, close };
  } catch (e) {
    await close();
    throw e;
  }
}
