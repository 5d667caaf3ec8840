// The calibration dialog against the real program: a centre shot of a moving
// head, then the engine aims it from that calibration.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { backend, browserForTests, menuPick, ready, seedShow, shots, skip, startApp, toast, until } from './app.mjs';

const browser = browserForTests();

const rig = {
  version: 1,
  name: 'Calibration',
  fixtures: [
    { id: 1, name: 'Lyre 1', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 1, x: 0.3, y: 0.3 },
    { id: 2, name: 'Lyre 2', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 17, x: 0.7, y: 0.3 },
  ],
};

/** Waits for the page, then opens the calibration dialog from the menu. */
async function openCalibration(app) {
  await ready(app);
  await menuPick(app.page, 'Appareils', 'Calibration…');
  return app.page.getByRole('dialog', { name: 'Calibration' });
}

test('a centre shot calibrates a moving head, and the engine then aims it from it', { skip }, async () => {
  const app = await startApp(browser.context, { seed: seedShow(rig) });
  try {
    const { page } = app;
    const dialog = await openCalibration(app);
    await dialog.getByText('Sélectionne une lyre dans la liste (ou dans la vue du ciel).').waitFor();
    await dialog.getByRole('button', { name: /^Lyre 1/ }).click();

    // Lit and aimed from the plan alone.
    await dialog.getByRole('button', { name: 'Allumer pour viser' }).click();
    const out = () => backend(page, 'get_output');
    const planned = await until(out, 'lit', { check: (o) => o?.['1.dimmer'] > 0 && o?.['1.pan'] !== undefined });
    const pan0 = planned['1.pan'];

    // Ten steps to the right, then the shot is recorded and Lyre 2 comes next.
    for (let i = 0; i < 10; i++) await dialog.getByRole('button', { name: 'Pan à droite' }).click();
    await until(out, 'moved by ten steps', { check: (o) => Math.abs(o['1.pan'] - (pan0 + 1310.7)) <= 2 });
    await dialog.getByRole('button', { name: /^Valider : elle vise le centre/ }).click();
    await toast(page, 'Lyre 1 : visée de le centre enregistrée.');
    await dialog.locator('.node.node--sel', { hasText: 'Lyre 2' }).waitFor();
    const show = await until(() => backend(page, 'get_show'), 'calibrated in the show', { check: (s) => typeof s?.calibration?.['1']?.panC === 'number' });
    const panC = show.calibration['1'].panC;
    assert.ok(Math.abs(panC - (pan0 + 1310.7)) <= 2, `panC ${panC} against ${pan0}`);
    await page.screenshot({ path: join(shots, 'calibration.png') });

    // "Vérifier" sends the calibrated head home by aim: the engine now lands on the shot.
    await dialog.getByRole('button', { name: /^Vérifier/ }).click();
    await toast(page, 'Les lyres calibrées visent le centre');
    await until(out, `aimed at the centre from the calibration (${panC})`, { check: (o) => Math.abs(o['1.pan'] - panC) <= 80 });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

test('a movement window needs four limits far enough apart, and is restored when the dialog closes mid-way', { skip }, async () => {
  const app = await startApp(browser.context, { seed: seedShow(rig) });
  try {
    const { page } = app;
    const dialog = await openCalibration(app);
    await dialog.getByRole('button', { name: /^Lyre 1/ }).click();
    await dialog.getByRole('button', { name: 'Régler avec la lyre' }).click();
    const pad = dialog.getByRole('slider', { name: 'Régler la fenêtre (pan / tilt)' });
    const box = await pad.boundingBox();
    const at = async (fx, fy) => {
      await page.mouse.click(box.x + box.width * fx, box.y + box.height * (1 - fy));
      await page.waitForTimeout(50);
    };
    await at(0.2, 0.5);
    await dialog.getByRole('button', { name: 'Valider la gauche' }).click();
    await at(0.8, 0.5);
    await dialog.getByRole('button', { name: 'Valider la droite' }).click();
    await at(0.5, 0.7);
    await dialog.getByRole('button', { name: 'Valider le haut' }).click();
    await at(0.5, 0.705);
    await dialog.getByRole('button', { name: 'Valider le bas' }).click();
    await toast(page, 'Haut et bas sont trop proches : refais-les.');
    await at(0.5, 0.3);
    await dialog.getByRole('button', { name: 'Valider le haut' }).click();
    await at(0.5, 0.7);
    await dialog.getByRole('button', { name: 'Valider le bas' }).click();
    await toast(page, 'Fenêtre appliquée à 1 lyre.');
    const show = await until(() => backend(page, 'get_show'), 'a window in the show', { check: (s) => Array.isArray(s?.calibration?.['1']?.window) });
    const [p0, p1, t0, t1] = show.calibration['1'].window;
    assert.ok(p0 < p1 && t0 < t1 && p1 - p0 > 30000 && t1 - t0 > 20000, `window ${show.calibration['1'].window}`);

    // A new capture clears the window; closing the dialog puts it back.
    await dialog.getByRole('button', { name: 'Régler avec la lyre' }).click();
    await until(() => backend(page, 'get_show'), 'the window lifted during the capture', { check: (s) => !s.calibration['1'].window });
    await dialog.getByRole('button', { name: 'Fermer', exact: true }).last().click();
    await until(() => backend(page, 'get_show'), 'the window restored', { check: (s) => JSON.stringify(s.calibration['1'].window) === JSON.stringify([p0, p1, t0, t1]) });
  } finally {
    await app.close();
  }
});

test('the window scope and the zone filter stay from one opening to the next; the window test, a capture ended by another head, and "Pas de limite" on the scope\'s heads', { skip }, async () => {
  const win = [10000, 50000, 12000, 48000];
  const zoned = {
    ...rig,
    zones: [{ id: 1, name: 'Jardin', color: '#FF5A00', x: 0.3, y: 0.5, fixtures: [1] }],
    calibration: { 1: { window: win }, 2: { window: win } },
  };
  const app = await startApp(browser.context, { seed: seedShow(zoned) });
  try {
    const { page } = app;
    let dialog = await openCalibration(app);
    const scopeAll = () => dialog.getByRole('button', { name: 'toutes les lyres' });
    const zone = () => dialog.getByRole('combobox', { name: 'Zone à calibrer' });
    await zone().selectOption('1');
    // The zone's only head is chosen, the other one is no longer listed.
    await dialog.locator('.node.node--sel', { hasText: 'Lyre 1' }).waitFor();
    assert.equal(await dialog.locator('.node', { hasText: 'Lyre 2' }).count(), 0);
    await scopeAll().click();
    assert.equal(await scopeAll().getAttribute('aria-pressed'), 'true');
    await dialog.getByRole('button', { name: 'Fermer', exact: true }).last().click();
    await dialog.waitFor({ state: 'detached' });

    dialog = await openCalibration(app);
    assert.equal(await zone().inputValue(), '1');
    assert.equal(await scopeAll().getAttribute('aria-pressed'), 'true');
    // The test tours the window's corners, and stops when asked.
    const out = () => backend(page, 'get_output');
    await dialog.getByRole('button', { name: 'Tester : la lyre fait le tour' }).click();
    await until(out, 'the first corner', { check: (o) => o?.['1.dimmer'] > 0 && Math.abs(o['1.pan'] - win[0]) <= 2 });
    await until(out, 'the second corner', { check: (o) => Math.abs(o['1.pan'] - win[1]) <= 2 });
    await dialog.getByRole('button', { name: 'Arrêter le test' }).click();
    await dialog.getByRole('button', { name: 'Tester : la lyre fait le tour' }).waitFor();

    // Choosing another head ends a capture and puts the window back.
    await dialog.getByRole('button', { name: 'Régler avec la lyre' }).click();
    await until(() => backend(page, 'get_show'), 'the window lifted', { check: (s) => !s.calibration['1'].window });
    await zone().selectOption('all');
    await dialog.getByRole('button', { name: /^Lyre 2/ }).click();
    await until(() => backend(page, 'get_show'), 'the window back', { check: (s) => JSON.stringify(s.calibration['1'].window) === JSON.stringify(win) });
    await dialog.getByRole('button', { name: 'Régler avec la lyre' }).waitFor();

    // Every listed head is the zone's one.
    await zone().selectOption('1');
    await dialog.locator('.node.node--sel', { hasText: 'Lyre 1' }).waitFor();
    await dialog.getByRole('button', { name: 'Pas de limite' }).click();
    await toast(page, 'Plus de limite pour 1 lyre.');
    await until(() => backend(page, 'get_show'), 'the zone\'s window taken off', { check: (s) => !s.calibration['1'].window && s.calibration['2'].window });

    // All heads listed: the scope reaches both.
    await zone().selectOption('all');
    await dialog.getByRole('button', { name: /^Lyre 2/ }).click();
    await dialog.getByRole('button', { name: 'Pas de limite' }).click();
    await toast(page, 'Plus de limite pour 2 lyres.');
    await until(() => backend(page, 'get_show'), 'every window taken off', { check: (s) => !s.calibration['1'].window && !s.calibration['2'].window });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
