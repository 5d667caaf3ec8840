// The built page in Debian's chromium, served from ui/dist on the loopback
// interface: one page, one stylesheet, one script and the typefaces.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { binary, launchBrowser, testScript } from './app.mjs';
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

test('the product script carries none of the test hooks, the test build\'s script all of them', () => {
  const hooks = [
    ['window.__brivaneTest', /__brivaneTest/],
    ['window.__brivaneFiles', /__brivaneFiles/],
    // React only reads the developer tools' hook; the render counter sets one.
    ['the render counter', /__REACT_DEVTOOLS_GLOBAL_HOOK__\s*=(?!=)/],
  ];
  const scriptIn = (folder) => {
    const js = readdirSync(join(folder, 'assets')).filter((f) => /^index-[\w-]+\.js$/.test(f));
    assert.equal(js.length, 1, folder);
    return readFileSync(join(folder, 'assets', js[0]), 'utf8');
  };
  // ui/dist, and the page the program embeds when it was built beside it.
  const products = [dist, join(dirname(binary), 'ui-dist')].filter((folder) => existsSync(join(folder, 'assets')));
  for (const folder of products) {
    const script = scriptIn(folder);
    for (const [what, pattern] of hooks) assert.doesNotMatch(script, pattern, `${what} in ${folder}`);
  }
  const test = readFileSync(testScript(), 'utf8');
  for (const [what, pattern] of hooks) assert.match(test, pattern, `${what} in the test build`);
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
