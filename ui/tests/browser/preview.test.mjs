// The shell in a plain browser, answered by the page's own preview backend:
// the browser-only paths of the title, the about box and the update check.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, menuPick, toast } from './app.mjs';
import { dist, serveDist } from './distServer.mjs';

let server;
let browser;

before(async () => {
  assert.ok(existsSync(join(dist, 'index.html')), 'ui/dist is built');
  server = await serveDist();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** A new page on the preview backend, its splash gone; `errors` gathers its uncaught errors. */
async function openPreview() {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${server.base}/index.html`);
  await page.waitForSelector('#splash', { state: 'detached', timeout: 15000 });
  return { page, errors };
}

test('in a plain browser the shell runs on the preview backend', async () => {
  const { page, errors } = await openPreview();
  try {
    assert.equal(await page.title(), 'Brivane DMX — Nouveau show');
    await page.locator('.pill').filter({ hasNotText: 'Art-Net…' }).waitFor();

    await menuPick(page, 'Réglages', 'Rechercher une mise à jour…');
    await toast(page, 'Les mises à jour se font dans l\'application.');
    assert.equal(await page.locator('.updbar').count(), 0);

    await menuPick(page, 'Réglages', 'À propos de Brivane DMX');
    await page.locator('.dialog', { hasText: 'Version dev · mises à jour depuis' }).waitFor();
    await page.getByRole('button', { name: 'Fermer' }).click();

    await menuPick(page, 'Show', 'Infos du show…');
    await page.getByLabel('Nom du show').fill('  ');
    await page.getByRole('button', { name: 'Valider' }).click();
    await page.waitForFunction(() => document.title === 'Brivane DMX — Sans nom');
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test('in a plain browser the tubes dialog lays out a table with the preview backend', async () => {
  const { page, errors } = await openPreview();
  try {
    await menuPick(page, 'Appareils', 'Tubes LED…');
    const dlg = page.locator('[data-frame="tubes"]');
    await dlg.locator('.tubes__summary', { hasText: '26 tubes · 3120 LED · univers 0 à 18' }).waitFor();
    await dlg.locator('#gen-count').fill('2');
    await dlg.locator('#gen-extra').fill('1');
    await dlg.locator('button', { hasText: 'Générer la table' }).click();
    await dlg.locator('button', { hasText: 'Confirmer : remplacer la table' }).click();
    await dlg.locator('.tubes__summary', { hasText: '3 tubes · 360 LED · univers 0 à 2' }).waitFor();
    assert.deepEqual(await dlg.locator('tbody input[aria-label="Nom"]').evaluateAll((l) => l.map((i) => i.value)), ['Tube 1', 'Tube 2', 'À part 1']);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});
