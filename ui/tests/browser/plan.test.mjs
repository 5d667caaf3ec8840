// The plan editor against the real program: elements, hanging fixtures on a
// truss, the quick plan, saved plans across a restart, and a damaged
// plans.json that a save keeps aside.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { backend, browserForTests, menuPick, ready, shots, skip, startApp, toast, until } from './app.mjs';

const browser = browserForTests();

/** Waits until the backend's show satisfies `check`, and returns it. */
const showWhere = (page, check, what) =>
  until(() => backend(page, 'get_show'), `the backend's show never had ${what}`, { check: (show) => show && check(show) });

const rig = {
  version: 1,
  name: 'Plan',
  fixtures: [
    { id: 1, name: 'Lyre 1', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 1, x: 0.2, y: 0.85 },
    { id: 2, name: 'Lyre 2', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 17, x: 0.8, y: 0.85 },
  ],
  plan: { w: 15, d: 9, items: [{ id: 1, kind: 'floor', name: 'Piste de danse', x: 7.5, y: 4.5, w: 8, d: 6, h: 0, rot: 0 }] },
};
const seedRig = (extra) => (data) => {
  writeFileSync(join(data, 'show.json'), JSON.stringify(rig));
  extra?.(data);
};

async function openEditor(page) {
  await menuPick(page, 'Appareils', 'Plan de la salle…');
  await page.getByRole('dialog', { name: 'Plan de la salle' }).waitFor();
}

/** The centre of a mark of the canvas, in page pixels. */
async function centreOf(locator) {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

describe('plan editor in the program', { skip }, () => {
  test('draw a stage and a truss, hang two fixtures on it, move them with the truss', async () => {
    const app = await startApp(browser.context, { seed: seedRig() });
    try {
      const { page } = app;
      await ready(app);
      // Where the sky view draws the first fixture before the editor moves it.
      const skyMark = page.locator('g.fx[data-fixture="1"] > circle').first();
      const skyBefore = Number(await skyMark.getAttribute('cx'));
      await openEditor(page);
      // The sky view behind the dialog marks its fixtures the same way.
      const editor = page.getByRole('dialog', { name: 'Plan de la salle' });
      await page.getByRole('button', { name: /^Scène/ }).click();
      await page.getByRole('button', { name: 'Structure Longueur' }).click();
      const show = await showWhere(page, (s) => s.plan?.items?.length === 3, 'a stage and a truss');
      const truss = show.plan.items.find((i) => i.kind === 'truss');
      assert.deepEqual([truss.x, truss.y, truss.w, truss.h], [7.5, 4.5, 4, 3.5]);

      // Drag each fixture onto the truss: it snaps onto the line and hangs from it.
      const trussMark = editor.locator(`[data-item="${truss.id}"] .pl__hit`).first();
      for (const id of [1, 2]) {
        const from = await centreOf(editor.locator(`[data-fixture="${id}"] circle`).first());
        const to = await centreOf(trussMark);
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
        await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
        await page.mouse.move(to.x + (id === 1 ? -40 : 40), to.y, { steps: 4 });
        await page.mouse.up();
      }
      const hung = await showWhere(
        page,
        (s) => s.fixtures.every((f) => Math.abs(f.y * 9 - 4.5) < 1e-6),
        'both fixtures on the truss line',
      );
      const xs = hung.fixtures.map((f) => f.x * 15);
      assert.ok(xs.every((x) => x >= 5.5 - 1e-6 && x <= 9.5 + 1e-6), `on the truss: ${xs}`);
      await editor.locator('[data-fixture="1"]').click();
      await page.getByText('▼ 3,05 m').first().waitFor();
      // The sky view follows: its mark of the first fixture now stands on the truss, right of where it was.
      await page.waitForFunction(
        ([x]) => Number(document.querySelector('g.fx[data-fixture="1"] > circle')?.getAttribute('cx')) > x + 1,
        [skyBefore],
        { timeout: 10000 },
      );

      // The truss moved with the arrow key carries its fixtures along.
      const mid = await centreOf(trussMark);
      await page.mouse.click(mid.x, mid.y + 4);
      await page.getByText('STRUCTURE · LONGUEUR').waitFor();
      await page.keyboard.press('ArrowDown');
      const moved = await showWhere(page, (s) => s.plan.items.find((i) => i.id === truss.id)?.y === 5, 'the truss 0.5 m forward');
      for (const f of moved.fixtures) assert.ok(Math.abs(f.y * 9 - 5) < 1e-6, `fixture ${f.id} followed: ${f.y * 9}`);
      await page.screenshot({ path: join(shots, 'plan-editor.png') });

      // Delete removes the element at once; Escape then closes the dialog.
      await page.keyboard.press('Delete');
      await showWhere(page, (s) => !s.plan.items.some((i) => i.id === truss.id), 'the truss removed');
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: 'Plan de la salle' }).waitFor({ state: 'detached' });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('the quick plan replaces the plan after asking, and places the fixtures on its truss', async () => {
    const app = await startApp(browser.context, { seed: seedRig() });
    try {
      const { page } = app;
      await ready(app);
      await openEditor(page);
      await page.getByRole('button', { name: 'Assistant…' }).click();
      const wizard = page.getByRole('dialog', { name: 'Assistant du plan' });
      await wizard.getByText('2 appareils dans le show.').waitFor();
      await page.screenshot({ path: join(shots, 'plan-wizard.png') });
      await wizard.getByRole('button', { name: 'Construire le plan' }).click();
      await page.getByRole('alertdialog').getByRole('button', { name: 'Remplacer' }).click();
      await toast(page, 'Plan construit : déplace ou retouche ce que tu veux.');
      const show = await showWhere(page, (s) => s.plan.items.length === 6, 'the six elements of the quick plan');
      assert.deepEqual([show.plan.w, show.plan.d], [15, 9]);
      const truss = show.plan.items.find((i) => i.kind === 'truss');
      for (const f of show.fixtures) assert.ok(Math.abs(f.y * 9 - truss.y) < 1e-6, `fixture ${f.id} on the truss`);
      await wizard.waitFor({ state: 'detached' });
    } finally {
      await app.close();
    }
  });

  test('saved plans: save, replace, recall after a restart, delete', async () => {
    const first = await startApp(browser.context, { seed: seedRig() });
    let stored;
    try {
      const { page } = first;
      await ready(first);
      await openEditor(page);
      await page.getByText('Aucun plan enregistré.', { exact: false }).waitFor();
      await page.getByRole('textbox', { name: 'Nom du plan' }).fill('  Salle des fêtes ');
      await page.keyboard.press('Enter');
      await toast(page, 'Plan « Salle des fêtes » enregistré.');
      const path = join(first.data, 'plans.json');
      await waitFor(() => existsSync(path) && JSON.parse(readFileSync(path, 'utf8')).length === 1, 'plans.json written');
      // The same name again asks first, then replaces.
      await page.getByRole('textbox', { name: 'Nom du plan' }).fill('Salle des fêtes');
      await page.getByRole('dialog', { name: 'Plan de la salle' }).getByRole('button', { name: 'Enregistrer', exact: true }).click();
      await page.getByRole('alertdialog').getByRole('button', { name: 'Remplacer' }).click();
      await toast(page, 'Plan « Salle des fêtes » enregistré.');
      stored = JSON.parse(readFileSync(path, 'utf8'));
      assert.equal(stored.length, 1);
      assert.deepEqual(stored[0].fixtures.map((f) => f.name), ['Lyre 1', 'Lyre 2']);
      assert.equal(stored[0].plan.items.length, 1);
    } finally {
      await first.close();
    }

    const moved = { ...rig, fixtures: rig.fixtures.map((f) => ({ ...f, x: 0.5, y: 0.1 })), plan: { w: 20, d: 12, items: [] } };
    const second = await startApp(browser.context, {
      seed: (data) => {
        writeFileSync(join(data, 'show.json'), JSON.stringify(moved));
        writeFileSync(join(data, 'plans.json'), JSON.stringify(stored));
      },
    });
    try {
      const { page } = second;
      await ready(second);
      await openEditor(page);
      await page.getByText('15 m × 9 m', { exact: false }).first().waitFor();
      await page.getByRole('button', { name: 'Rappeler' }).click();
      await page.getByRole('alertdialog').getByRole('button', { name: 'Rappeler' }).click();
      await toast(page, 'Plan « Salle des fêtes » rappelé.');
      const show = await showWhere(page, (s) => s.plan.w === 15 && s.plan.items.length === 1, 'the recalled plan');
      assert.deepEqual(show.fixtures.map((f) => [f.x, f.y]), [[0.2, 0.85], [0.8, 0.85]]);

      await page.getByRole('button', { name: 'Supprimer le plan Salle des fêtes' }).click();
      await page.getByRole('alertdialog').getByRole('button', { name: 'Supprimer' }).click();
      const path = join(second.data, 'plans.json');
      await waitFor(() => JSON.parse(readFileSync(path, 'utf8')).length === 0, 'the plan deleted from plans.json');
      assert.equal((await backend(page, 'get_show')).plan.w, 15, 'deleting leaves the show alone');
    } finally {
      await second.close();
    }
  });

  test('a damaged plans.json is kept aside at start, said on the page, and the first save writes a new one', async () => {
    const app = await startApp(browser.context, { seed: seedRig((data) => writeFileSync(join(data, 'plans.json'), '[{"name":"Gala",')) });
    try {
      const { page } = app;
      await ready(app);
      const kept = readdirSync(app.data).filter((n) => /^plans\.damaged-\d{8}-\d{6}\.json$/.test(n));
      assert.equal(kept.length, 1, readdirSync(app.data).join(' '));
      assert.equal(readFileSync(join(app.data, kept[0]), 'utf8'), '[{"name":"Gala",');
      await toast(page, `Les plans enregistrés étaient illisibles : ils ont été mis de côté dans « ${join(app.data, kept[0])} ».`);
      await openEditor(page);
      await page.getByRole('textbox', { name: 'Nom du plan' }).fill('Nouveau');
      await page.getByRole('dialog', { name: 'Plan de la salle' }).getByRole('button', { name: 'Enregistrer', exact: true }).click();
      await toast(page, 'Plan « Nouveau » enregistré.');
      await waitFor(() => JSON.parse(readFileSync(join(app.data, 'plans.json'), 'utf8'))[0].name === 'Nouveau', 'the new plans.json');
      assert.equal(readFileSync(join(app.data, kept[0]), 'utf8'), '[{"name":"Gala",');
    } finally {
      await app.close();
    }
  });
});

async function waitFor(check, what, ms = 10000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    try {
      if (check()) return;
    } catch {}
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`timed out waiting for ${what}`);
}
