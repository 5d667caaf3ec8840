// The patch against the real program where it meets the rest of the show: a
// fixture added after a removal must not inherit the removed one's looks, and
// a patch the backend refuses must be shown where it can be mended.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { backend, browserForTests, dialogTakesKeys, ready, seedShow, skip, startApp, toast, until } from './app.mjs';

const browser = browserForTests();
const mod = process.platform === 'darwin' ? 'Meta' : 'Control';

const par = { id: 1, name: 'Par 1', profile: 'starway-nanokolor', mode: '5', universe: 1, address: 1, x: 0.3, y: 0.5 };
const head = { id: 2, name: 'Lyre 2', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 10, x: 0.6, y: 0.5 };

describe('patch edits in the program', { skip }, () => {
  test('a par added after the highest moving head was removed stays out of the head\'s old scene', async () => {
    const scenes = [{ id: 1, name: 'Lyre pleine', fade: 0, values: { '2.dimmer': 65535, '2.pan': 30000 }, effects: [] }];
    const app = await startApp(browser.context, {
      seed: seedShow({ version: 1, name: 'Bal', fixtures: [par, head], scenes, executors: [{ id: 1, name: '', cues: [1] }] }),
    });
    try {
      const { page } = app;
      await ready(app);
      // Remove the moving head from the patch dialog.
      await page.keyboard.press(`${mod}+P`);
      const patch = page.locator('[data-frame="patch"]');
      await patch.waitFor();
      await patch.getByLabel('Retirer Lyre 2', { exact: true }).click();
      const confirm = page.locator('[role="alertdialog"]');
      await confirm.locator('button', { hasText: 'Retirer' }).click();
      await confirm.waitFor({ state: 'detached' });
      await until(async () => (await backend(page, 'get_show')).fixtures.length === 1, 'the head gone from the backend');
      await dialogTakesKeys(page);
      await page.keyboard.press('Escape');
      await patch.waitFor({ state: 'detached' });

      // Add one par from the add dialog.
      await page.keyboard.press(`${mod}+Shift+A`);
      const add = page.locator('[data-frame="add"]');
      await add.locator('.addlib__item', { hasText: 'NanoKolor' }).first().click();
      await add.locator('.form__title', { hasText: 'NanoKolor' }).waitFor();
      await add.locator('#add-mode').selectOption('5');
      await add.locator('#add-count').fill('1');
      await add.locator('button', { hasText: 'Ajouter 1 appareil' }).click();
      await add.waitFor({ state: 'detached' });
      const shown = await until(async () => {
        const s = await backend(page, 'get_show');
        return s.fixtures.length === 2 ? s : null;
      }, 'the new par in the backend');
      const added = shown.fixtures.find((f) => f.id !== 1);
      assert.ok(added.id > 2, `the new par takes an id no scene names, got ${added.id}`);
      assert.deepEqual(shown.scenes, scenes, 'the stored scene is kept as it was');

      // GO on the old scene: the par's channels stay where they are.
      await page.locator('.exec[data-exec="1"] .exec__go').click();
      await until(async () => (await backend(page, 'get_status')).executors.find((e) => e.id === 1)?.active, 'executor 1 playing');
      const out = await backend(page, 'get_output');
      assert.equal(out[`${added.id}.dimmer`], 0, `the par's dimmer: ${JSON.stringify(out)}`);
      assert.ok(Object.keys(out).every((k) => !k.startsWith('2.')), 'no fixture 2 is played');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('a file whose patch the backend refuses shows what to mend, and is taken once mended', async () => {
    const app = await startApp(browser.context, { seed: seedShow({ version: 1, name: 'Avant', fixtures: [par] }) });
    try {
      const { page } = app;
      await ready(app);
      const path = join(app.data, '..', 'Hors limites.brivane');
      const far = { ...par, id: 2, name: 'Par loin', universe: 65 };
      writeFileSync(path, JSON.stringify({ version: 1, name: 'Hors limites', fixtures: [par, far] }));
      const refusal = await page.evaluate((p) => window.__brivaneFiles.openShowPath(p).then(() => 'ouvert', (e) => String(e.message ?? e)), path);
      assert.match(refusal, /univers 65/);
      assert.equal((await backend(page, 'get_show')).name, 'Avant', 'the backend keeps its show');

      await page.keyboard.press(`${mod}+P`);
      const patch = page.locator('[data-frame="patch"]');
      await patch.locator('.dialog__head', { hasText: '2 appareils · 1 à corriger' }).waitFor();
      await patch.locator('tr[data-fixture="2"] td.bad', { hasText: 'univers 65 hors de 1 à 64' }).waitFor();
      assert.equal(await patch.locator('.dialog__foot .bad').textContent(), refusal);

      // Mended in the dialog: the next sync is taken and the marks go.
      await patch.getByLabel('Univers de Par loin').fill('2');
      await patch.locator('.dialog__foot', { hasText: 'enregistré automatiquement' }).waitFor();
      assert.equal(await patch.locator('.dialog__foot .bad').count(), 0);
      assert.doesNotMatch(await patch.locator('.dialog__head').textContent(), /à corriger/);
      const taken = await backend(page, 'get_show');
      assert.deepEqual([taken.name, taken.fixtures.map((f) => f.universe)], ['Hors limites', [1, 2]]);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});
