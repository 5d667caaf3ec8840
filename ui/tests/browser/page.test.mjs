// The built page in Debian's chromium, served from ui/dist on the loopback
// interface: one page, one stylesheet, one script and the typefaces.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser } from './app.mjs';
import { dist, serveDist } from './distServer.mjs';

let server;
let base;
let browser;
const served = [];

before(async () => {
  assert.ok(existsSync(join(dist, 'index.html')), 'ui/dist is built');
  server = await serveDist((path) => served.push(path));
  base = server.base;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('the build holds one page, one stylesheet, one script and 112 font files', () => {
  const assets = readdirSync(join(dist, 'assets'));
  assert.equal(assets.filter((f) => /^index-[\w-]+\.css$/.test(f)).length, 1);
  assert.equal(assets.filter((f) => /^index-[\w-]+\.js$/.test(f)).length, 1);
  const fonts = assets.filter((f) => /^inter(-tight)?-(latin|latin-ext|cyrillic|cyrillic-ext|greek|greek-ext|vietnamese)-\d00-normal-[\w-]+\.woff2?$/.test(f));
  assert.equal(fonts.length, 112);
  assert.equal(assets.length, 114);
});

test('the page starts with its splash and its typefaces', async () => {
  const page = await browser.context.newPage();
  const failed = [];
  const errors = [];
  page.on('requestfailed', (r) => failed.push(r.url()));
  page.on('response', (r) => { if (r.status() >= 400) failed.push(r.url()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  const html = await (await fetch(`${base}/index.html`)).text();
  assert.match(html, /<div id="splash" role="status" aria-label="Chargement de Brivane DMX">/);
  assert.match(html, /<div class="splash__foot">Sono Brivane Event<\/div>/);
  assert.match(html, /<title>Brivane DMX<\/title>/);
  await page.goto(`${base}/index.html`);
  assert.match(await page.title(), /^Brivane DMX/);
  assert.equal(await page.getAttribute('html', 'lang'), 'fr');
  // The bar moves on from its first step unless the splash is already gone.
  await page.waitForFunction(() => {
    const fill = document.getElementById('splash-fill');
    return !fill || fill.style.width !== '';
  });
  const fonts = await page.evaluate(async () => {
    await document.fonts.load('700 13px "Inter"');
    await document.fonts.load('900 13px "Inter Tight"');
    return [document.fonts.check('700 13px "Inter"'), document.fonts.check('900 13px "Inter Tight"')];
  });
  assert.deepEqual(fonts, [true, true]);
  const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(bg, 'rgb(8, 8, 12)');
  assert.deepEqual(failed, []);
  assert.deepEqual(errors, []);
  assert.ok(served.some((p) => /^\/assets\/inter-latin-700-normal-.*\.woff2$/.test(p)));
  await page.close();
});
