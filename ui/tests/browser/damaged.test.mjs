// The real program started on a working show it cannot read: the page says
// once, after the splash, where the show was kept, and its first sync writes
// a new show.json without touching the kept copy or show.prev.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { browserForTests, ready, skip, startApp, toast, until } from './app.mjs';

const browser = browserForTests();

const fixtures = Array.from({ length: 40 }, (_, i) => ({ id: i + 1, name: `PAR ${i + 1}` }));
const good = JSON.stringify({ version: 1, name: 'Gala', fixtures, scenes: [] });
const cut = good.slice(0, Math.floor(good.length / 2));

test('an unreadable working show is kept aside and the page says where, once', { skip }, async () => {
  const app = await startApp(browser.context, {
    seed: (data) => {
      writeFileSync(join(data, 'show.json'), cut);
      writeFileSync(join(data, 'show.prev.json'), good);
    },
  });
  try {
    await ready(app);
    const kept = readdirSync(app.data).filter((n) => /^show\.damaged-\d{8}-\d{6}\.json$/.test(n));
    assert.equal(kept.length, 1, readdirSync(app.data).join(' '));
    const text = `Le show de travail était illisible : il a été mis de côté dans « ${join(app.data, kept[0])} ».`;
    await toast(app.page, text);
    // The page's own start: an empty show, synced over a new show.json.
    await until(() => app.of('set_show').length > 0, 'a first set_show');
    await until(() => {
      try {
        return JSON.parse(readFileSync(join(app.data, 'show.json'), 'utf8')).version === 1;
      } catch {
        return false;
      }
    }, 'a new show.json');
    assert.equal(readFileSync(join(app.data, kept[0]), 'utf8'), cut);
    assert.equal(readFileSync(join(app.data, 'show.prev.json'), 'utf8'), good);
    // Said once: one question, one toast, still so after the status polls go on.
    await new Promise((ok) => setTimeout(ok, 1500));
    assert.equal(app.of('damaged_files').length, 1);
    const toasts = await app.page.evaluate(() => window.__toasts);
    assert.equal(toasts.filter((t) => t === text).length, 1, JSON.stringify(toasts));
    assert.deepEqual(app.errors, []);
    assert.deepEqual(app.refused, []);
  } finally {
    await app.close();
  }
});

test('a readable working show gives no such message', { skip }, async () => {
  const app = await startApp(browser.context, { seed: (data) => writeFileSync(join(data, 'show.json'), good) });
  try {
    await ready(app);
    await until(() => app.of('damaged_files').length === 1, 'the start-up question');
    await new Promise((ok) => setTimeout(ok, 1000));
    const toasts = await app.page.evaluate(() => window.__toasts);
    assert.equal(toasts.filter((t) => t.includes('illisible')).length, 0, JSON.stringify(toasts));
    assert.deepEqual(readdirSync(app.data).filter((n) => n.includes('damaged')), []);
  } finally {
    await app.close();
  }
});
