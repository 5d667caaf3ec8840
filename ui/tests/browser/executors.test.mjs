// The executor bar, the record dialog, the executors dialog and the scenes
// tab against the real program: what the page sends must show in the
// engine's status and rendered output.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { backend, browserForTests, ready, shots, skip, startApp, toast, until } from './app.mjs';

const browser = browserForTests();

const pars = [
  { id: 1, name: 'Par 1', profile: 'starway-nanokolor', mode: '5', universe: 1, address: 1, x: 0.4, y: 0.5 },
  { id: 2, name: 'Par 2', profile: 'starway-nanokolor', mode: '5', universe: 1, address: 6, x: 0.6, y: 0.5 },
];

const seedShow = (show) => (data) => writeFileSync(join(data, 'show.json'), JSON.stringify({ version: 1, name: 'Bal', fixtures: pars, ...show }));

const output = (page) => backend(page, 'get_output');
const execStatus = async (page, id) => (await backend(page, 'get_status')).executors.find((e) => e.id === id);

async function waitOutput(page, want, what) {
  try {
    await page.waitForFunction(
      (w) =>
        window.__BRIVANE_INTERNALS__.invoke('get_output', {}).then((o) => Object.entries(w).every(([k, v]) => (o[k] ?? 0) === v)),
      want,
      { polling: 100, timeout: 10000 },
    );
  } catch {
    throw new Error(`${what}: wanted ${JSON.stringify(want)}, output ${JSON.stringify(await output(page))}`);
  }
}

const strip = (page, id) => page.locator(`.exec[data-exec="${id}"]`);

describe('executor bar in the program', { skip }, () => {
  test('two scenes recorded into executor 1 play one after the other with GO', async () => {
    const app = await startApp(browser.context, { seed: seedShow({}) });
    try {
      const { page } = app;
      await ready(app);
      const s1 = strip(page, 1);
      await s1.waitFor();
      assert.equal(await s1.locator('.exec__cue').textContent(), 'vide');

      // First look, recorded from the scenes tab into executor 1 without fade.
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValues({ 1: { dimmer: 65535, red: 65535 }, 2: { dimmer: 32768 } }));
      await page.getByRole('tab', { name: 'Scènes' }).click();
      await page.getByRole('button', { name: 'Enregistrer…' }).click();
      const dialog = page.getByRole('dialog', { name: 'Enregistrer la scène' });
      await dialog.waitFor();
      assert.match(await dialog.locator('.dialog__head').textContent(), /3 réglages sur 2 appareils/);
      assert.equal(await dialog.getByRole('textbox').inputValue(), 'Scène 1');
      await dialog.getByRole('combobox', { name: 'Fondu' }).selectOption({ label: 'direct' });
      await dialog.locator('.rtile:has(b:text-is("EXÉ 1"))').click();
      await page.screenshot({ path: join(shots, 'record-dialog.png') });
      await dialog.getByRole('button', { name: 'Enregistrer', exact: true }).click();
      await toast(page, '« Scène 1 » enregistrée et ajoutée à l\'exécuteur 1.');
      assert.deepEqual(await page.evaluate(() => window.__brivaneTest.programmerStore.getState().values), {}, 'the programmer is cleared after');
      await s1.locator('.exec__cue', { hasText: '▸ 1/1' }).waitFor();

      // Second look: the dialog keeps executor 1 and the fade; GO follows at once,
      // while the show sync of this recording is still pending.
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValues({ 1: { dimmer: 16384, blue: 65535 } }));
      await page.keyboard.press('Control+r');
      await dialog.waitFor();
      await dialog.getByRole('textbox').fill('Bleu');
      assert.equal(await dialog.locator('.rtile--on b').textContent(), 'EXÉ 1');
      assert.equal(await dialog.getByRole('combobox', { name: 'Fondu' }).inputValue(), '0');
      await dialog.getByRole('button', { name: 'Enregistrer', exact: true }).click();
      await s1.getByRole('button', { name: 'GO' }).click();
      const firstGo = app.calls.findIndex((c) => c.cmd === 'exec_go');
      const syncBefore = app.calls.slice(0, firstGo).filter((c) => c.cmd === 'set_show').at(-1);
      assert.equal(syncBefore.args.executors.find((e) => e.id === 1).cues.length, 2, 'the engine had both cues before the GO');

      await s1.locator('.exec__playing', { hasText: 'Scène 1' }).waitFor();
      await s1.locator('.exec__cue', { hasText: '▸ 2/2' }).waitFor();
      await page.waitForFunction(() => document.querySelector('.exec[data-exec="1"]').classList.contains('exec--live'));
      assert.equal(await s1.locator('.exec__pct').textContent(), '100 %', 'GO from rest raises the fader');
      await waitOutput(page, { '1.dimmer': 65535, '1.red': 65535, '2.dimmer': 32768 }, 'first cue');

      await s1.getByRole('button', { name: 'GO' }).click();
      await s1.locator('.exec__playing', { hasText: 'Bleu' }).waitFor();
      await s1.locator('.exec__cue', { hasText: '▸ 1/2' }).waitFor();
      await waitOutput(page, { '1.dimmer': 16384, '1.blue': 65535, '2.dimmer': 0 }, 'second cue');
      const st = await execStatus(page, 1);
      assert.equal(st.current, 1);
      assert.equal(st.next, 0);

      // The tiles list where each scene is used.
      const tiles = page.locator('.stile');
      assert.equal(await tiles.count(), 2);
      assert.match(await tiles.nth(1).textContent(), /Bleu.*EXÉ 1/);
      await page.screenshot({ path: join(shots, 'bar-playing.png') });

      // The strip menu: its cue list, priority, and the executors dialog.
      await s1.locator('.exec__pct').click({ button: 'right' });
      const menu = page.getByRole('menu', { name: 'Exécuteur 1' });
      await menu.waitFor();
      assert.match(await menu.locator('.ctxmenu__title').textContent(), /EXÉ 1 · 2 scènes/);
      await page.screenshot({ path: join(shots, 'executor-menu.png') });
      await menu.getByRole('button', { name: '↑ Haute' }).click();
      await s1.locator('.exec__prio', { hasText: '↑' }).waitFor();
      await menu.getByRole('button', { name: /Ordre des scènes/ }).click();
      const execs = page.getByRole('dialog', { name: 'Exécuteurs' });
      await execs.waitFor();
      await execs.locator('tr.xdlg__row--current', { hasText: 'Bleu' }).waitFor();
      await page.screenshot({ path: join(shots, 'executors-dialog.png') });
      // ▶ on the first row starts it again.
      await execs.getByTitle('Aller à cette scène').first().click();
      await execs.locator('tr.xdlg__row--current', { hasText: 'Scène 1' }).waitFor();
      await waitOutput(page, { '1.dimmer': 65535, '1.red': 65535 }, 'exec_goto');
      await execs.locator('.dialog__foot button', { hasText: 'Fermer' }).click();
      await page.waitForFunction(async () => {
        const show = await window.__BRIVANE_INTERNALS__.invoke('get_show', {});
        return show?.executors?.find((e) => e.id === 1)?.priority === 1;
      });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  const playing = {
    scenes: [{ id: 1, name: 'Rouge', fade: 0, values: { '1.dimmer': 65535, '1.red': 65535 }, effects: [] }],
    executors: [{ id: 1, name: '', cues: [1] }],
  };

  test('flash by pointer and by key, released when the window loses focus or the pointer is cancelled', async () => {
    const app = await startApp(browser.context, { seed: seedShow(playing) });
    try {
      const { page } = app;
      await ready(app);
      const fl = page.getByRole('button', { name: 'Flash de l\'exécuteur 1', exact: true });
      await fl.waitFor();
      const box = await fl.boundingBox();
      const flashes = () => app.of('exec_flash').map((c) => c.args.on);

      // Held by the pointer: full while held, dark after.
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await waitOutput(page, { '1.dimmer': 65535, '1.red': 65535 }, 'pointer flash on');
      await page.waitForFunction(() => document.querySelector('.exec[data-exec="1"] .fader--lit'));
      await page.mouse.up();
      await waitOutput(page, { '1.dimmer': 0 }, 'pointer flash off');
      assert.deepEqual(flashes(), [true, false]);

      // The pointer-up never comes: the window loses focus.
      await fl.waitFor();
      await page.mouse.down();
      await waitOutput(page, { '1.dimmer': 65535 }, 'flash before blur');
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await waitOutput(page, { '1.dimmer': 0 }, 'flash after blur');
      await page.mouse.up();
      assert.deepEqual(flashes(), [true, false, true, false], `the late pointer-up sends nothing more: ${JSON.stringify(app.calls.filter((c) => c.cmd.startsWith('exec')))}`);

      // The pointer is cancelled.
      await fl.waitFor();
      await page.mouse.down();
      await waitOutput(page, { '1.dimmer': 65535 }, 'flash before cancel');
      await page.evaluate(() => {
        const b = document.querySelector('[aria-label="Flash de l\'exécuteur 1"]');
        b.dispatchEvent(new PointerEvent('pointercancel', { pointerId: 1, bubbles: true }));
      });
      await waitOutput(page, { '1.dimmer': 0 }, 'flash after cancel');
      await page.mouse.up();
      assert.deepEqual(flashes(), [true, false, true, false, true, false]);

      // By key: Space on the focused button holds the flash and fires no GO.
      await fl.focus();
      await page.keyboard.down('Space');
      await waitOutput(page, { '1.dimmer': 65535, '1.red': 65535 }, 'key flash on');
      await page.keyboard.up('Space');
      await waitOutput(page, { '1.dimmer': 0 }, 'key flash off');
      assert.equal(app.of('exec_go').length, 0);
      assert.equal((await execStatus(page, 1)).current, null, 'a flash from rest leaves no scene behind');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('blackout, grand master, Space and tempo reach the engine', async () => {
    const app = await startApp(browser.context, { seed: seedShow(playing) });
    try {
      const { page } = app;
      await ready(app);
      await strip(page, 1).waitFor();
      await page.locator('body').click({ position: { x: 5, y: 300 } });
      await page.keyboard.press('Space');
      await waitOutput(page, { '1.dimmer': 65535, '1.red': 65535 }, 'Space runs the big GO');
      await strip(page, 1).locator('.exec__playing', { hasText: 'Rouge' }).waitFor();

      const blackout = page.locator('[data-sc="blackout"]');
      await blackout.click();
      await blackout.filter({ hasText: 'BLACKOUT ACTIF' }).waitFor();
      await waitOutput(page, { '1.dimmer': 0, '1.red': 65535 }, 'blackout');
      assert.equal((await backend(page, 'get_status')).blackout, true);
      await page.screenshot({ path: join(shots, 'bar-blackout.png') });
      await blackout.click();
      await waitOutput(page, { '1.dimmer': 65535 }, 'blackout off');

      const gm = page.getByRole('slider', { name: 'Grand master' });
      await gm.focus();
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Shift+ArrowDown');
      await page.locator('.gm__pct', { hasText: '50 %' }).waitFor();
      await page.waitForFunction(() => window.__BRIVANE_INTERNALS__.invoke('get_status', {}).then((s) => Math.abs(s.master - 0.5) < 1e-6));
      // Half the grand master gives half the dimmer.
      await page.waitForFunction(
        () => window.__BRIVANE_INTERNALS__.invoke('get_output', {}).then((o) => Math.abs(o['1.dimmer'] - 32768) <= 256 && o['1.red'] === 65535),
        null,
        { polling: 100, timeout: 10000 },
      );
      await page.keyboard.press('End');
      await waitOutput(page, { '1.dimmer': 0, '1.red': 65535 }, 'grand master at 0');
      await page.keyboard.press('Home');
      await waitOutput(page, { '1.dimmer': 65535 }, 'grand master at full');

      // Tap tempo: taps 500 ms apart give 120.0; pause and resume freeze the engine.
      await page.evaluate(() => {
        let t = 0;
        const ui = window.__brivaneTest.engineStore.getState();
        const clock = performance.now.bind(performance);
        performance.now = () => t;
        for (const at of [10000, 10300, 10600]) {
          t = at;
          ui.tap();
        }
        performance.now = clock;
      });
      await page.locator('.gm__tempo', { hasText: '200.0' }).waitFor();
      assert.equal(app.of('set_bpm').at(-1).args.bpm, 200);
      // The beat dot lights at each beat (every 300 ms) and goes dark between.
      const beats = await page.evaluate(
        () =>
          new Promise((done) => {
            const dot = document.querySelector('.beat');
            const seen = [];
            const watch = new MutationObserver(() => seen.push(dot.classList.contains('beat--on')));
            watch.observe(dot, { attributes: true, attributeFilter: ['class'] });
            setTimeout(() => {
              watch.disconnect();
              done(seen);
            }, 1500);
          }),
      );
      assert.ok(beats.filter((on) => on).length >= 3, `lit at each beat: ${beats}`);
      assert.ok(beats.every((on, i) => i === 0 || on !== beats[i - 1]), `lit and dark in turn: ${beats}`);
      await page.locator('[data-sc="master:pause"]').click();
      await page.locator('[data-sc="master:pause"]', { hasText: 'Reprendre' }).waitFor();
      assert.equal((await backend(page, 'get_status')).frozen, true);
      await page.locator('[data-sc="master:release"]').click();
      await waitOutput(page, { '1.dimmer': 0, '1.red': 0 }, 'Couper');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('only the primary button moves a strip fader: the secondary one opens the menu and changes nothing live', async () => {
    const app = await startApp(browser.context, { seed: seedShow(playing) });
    try {
      const { page } = app;
      await ready(app);
      const track = await strip(page, 1).locator('.fader').boundingBox();
      const nearTop = [track.x + track.width / 2, track.y + 3];
      for (const button of ['right', 'middle']) {
        const before = app.of('exec_level').length;
        await page.mouse.move(...nearTop);
        await page.mouse.down({ button });
        await page.mouse.move(nearTop[0], nearTop[1] + 10, { steps: 4 });
        await page.mouse.up({ button });
        if (button === 'right') {
          const menu = page.getByRole('menu', { name: 'Exécuteur 1' });
          await menu.waitFor();
          await page.keyboard.press('Escape');
          await menu.waitFor({ state: 'detached' });
        }
        // A status taken after the press has gone round the dispatcher.
        const st = await execStatus(page, 1);
        assert.equal(app.of('exec_level').length, before, `${button}: no exec_level sent`);
        assert.deepEqual([st.level, st.active, st.current], [0, false, null], `${button}: executor 1 untouched`);
        assert.equal(await strip(page, 1).locator('.exec__pct').textContent(), '0 %');
      }
      // The primary button does move it and starts the scene.
      await page.mouse.move(...nearTop);
      await page.mouse.down();
      await page.mouse.up();
      await until(() => execStatus(page, 1), 'executor 1 raised by a left press', { check: (st) => st.level > 0.9 && st.active });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('with 64 executors one changed executor draws one strip; one command per fader pointer event', async () => {
    const executors = [{ id: 5, name: '', cues: [1] }];
    const app = await startApp(browser.context, { seed: seedShow({ ...playing, executors, execCount: 64 }) });
    try {
      const { page } = app;
      await ready(app);
      await strip(page, 64).waitFor();
      // The status feed asks only when the status changed, and then at most
      // every 100 ms: a second's wait covers ten periods either way.
      const waitPeriods = (n) => page.waitForTimeout(100 * n);
      await waitPeriods(10);
      await page.evaluate(() => window.__brivaneTest.stripRenders.clear());
      await waitPeriods(10);
      assert.deepEqual(await page.evaluate(() => [...window.__brivaneTest.stripRenders.keys()]), [], 'an unchanged status draws no strip');

      // The engine starts executor 5 behind the page's back: only its strip follows.
      await backend(page, 'exec_go', { id: 5 });
      await page.waitForFunction(() => document.querySelector('.exec[data-exec="5"]').classList.contains('exec--live'));
      await waitPeriods(10);
      assert.deepEqual(await page.evaluate(() => [...window.__brivaneTest.stripRenders.keys()]), [5]);

      // Every pointer event on a fader sends its own exec_level.
      await page.evaluate(() => {
        window.__faderEvents = 0;
        const hit = document.querySelector('.exec[data-exec="3"] .fader-hit');
        for (const t of ['pointerdown', 'pointermove']) hit.addEventListener(t, (e) => e.buttons && window.__faderEvents++);
      });
      await strip(page, 3).scrollIntoViewIfNeeded();
      const track = await page.locator('.exec[data-exec="3"] .fader').boundingBox();
      const before = app.of('exec_level').length;
      await page.mouse.move(track.x + 4, track.y + track.height - 2);
      await page.mouse.down();
      await page.mouse.move(track.x + 4, track.y + 2, { steps: 12 });
      await page.mouse.up();
      await strip(page, 3).locator('.exec__pct', { hasText: /^(9\d|100) %$/ }).waitFor();
      const events = await page.evaluate(() => window.__faderEvents);
      assert.ok(events >= 2);
      assert.equal(app.of('exec_level').length - before, events);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('scenes tab: drag a tile onto a strip, duplicate, edit and replace, delete; swap and cue list on the bar', async () => {
    const scenes = [
      { id: 1, name: 'Rouge', fade: 1.5, values: { '1.dimmer': 65535, '1.red': 65535, '1.green': 0, '1.blue': 0, '1.white': 0 }, effects: [] },
      { id: 2, name: 'Bleu', fade: 0, values: { '1.dimmer': 32768, '1.red': 0, '1.green': 0, '1.blue': 65535, '1.white': 0 }, effects: [] },
      { id: 3, name: 'Vert', fade: 0, values: { '2.dimmer': 65535 }, effects: [], swatch: '#19d14a' },
    ];
    const executors = [{ id: 2, name: 'Face', named: true, cues: [1, 2, 3] }];
    const app = await startApp(browser.context, { seed: seedShow({ scenes, executors }) });
    try {
      const { page } = app;
      await ready(app);
      await page.getByRole('tab', { name: 'Scènes (3)' }).click();
      const tiles = page.locator('.stile');
      await tiles.first().waitFor();
      assert.equal(await tiles.nth(0).locator('.stile__fade').textContent(), '1,5 s');
      assert.equal(await tiles.nth(2).locator('.stile__chip').count(), 1, 'a swatch stands alone');

      // Dropping a tile on executor 4 appends it there.
      await tiles.nth(1).dragTo(strip(page, 4));
      await toast(page, '« Bleu » ajoutée à l\'exécuteur 4 (scène 1).');
      await strip(page, 4).locator('.exec__cue', { hasText: '▸ 1/1' }).waitFor();
      await tiles.nth(1).locator('.stile__execs', { hasText: 'EXÉ 2EXÉ 4' }).waitFor();

      // Duplicate, rename and re-time the copy from the edit row.
      await tiles.nth(0).click();
      await page.getByRole('button', { name: 'Dupliquer' }).click();
      await tiles.nth(3).filter({ hasText: 'Rouge (copie)' }).waitFor();
      assert.match(await tiles.nth(3).getAttribute('class'), /stile--on/);
      const edit = page.locator('.scenes__edit');
      await edit.getByRole('textbox').fill('Rouge vif');
      await edit.getByRole('combobox', { name: 'Fondu' }).selectOption({ label: '3 s' });
      await tiles.nth(3).filter({ hasText: 'Rouge vif' }).locator('.stile__fade', { hasText: '3 s' }).waitFor();
      await page.screenshot({ path: join(shots, 'scenes-tab.png') });

      // Edit "Bleu" in the programmer and record it back in place.
      await tiles.nth(1).dblclick();
      await page.waitForFunction(() => window.__brivaneTest.programmerStore.getState().editing === 2);
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValues({ 1: { blue: 40000 } }));
      await page.keyboard.press('Control+r');
      const dialog = page.getByRole('dialog', { name: 'Enregistrer la scène' });
      await dialog.getByRole('button', { name: 'Remplacer « Bleu »' }).waitFor();
      assert.equal(await dialog.locator('.rtile').count(), 0, 'replacing adds to no executor');
      await dialog.getByRole('button', { name: 'Enregistrer', exact: true }).click();
      await toast(page, '« Bleu » mise à jour.');
      const doc = await page.evaluate(() => window.__brivaneTest.showStore.getState().show);
      assert.equal(doc.scenes.find((x) => x.id === 2).values['1.blue'], 40000);
      assert.deepEqual(doc.executors.find((e) => e.id === 2).cues, [1, 2, 3]);

      // Deleting a scene used by executors 2 and 4 names both, then takes it out of both.
      await page.getByRole('tab', { name: /^Scènes/ }).click();
      await tiles.nth(1).click();
      await page.getByRole('button', { name: 'Supprimer' }).click();
      await page.locator('.overlay--top', { hasText: 'Supprimer « Bleu » ? Elle sera aussi retirée de l\'exécuteur 2, 4.' }).waitFor();
      await page.locator('.overlay--top button', { hasText: 'Supprimer' }).click();
      await strip(page, 4).locator('.exec__cue', { hasText: 'vide' }).waitFor();
      await strip(page, 2).locator('.exec__cue', { hasText: '▸ 1/2' }).waitFor();

      // A click on the cue button puts the next scene en cue; a long press opens the list.
      const cue = strip(page, 2).locator('.exec__cue');
      await cue.click();
      await cue.filter({ hasText: '▸ 2/2' }).waitFor();
      await page.waitForFunction(() => window.__BRIVANE_INTERNALS__.invoke('get_status', {}).then((s) => s.executors.find((e) => e.id === 2)?.next === 1));
      const box = await cue.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      const list = page.getByLabel('Scènes de l\'exécuteur 2');
      await list.waitFor();
      await page.screenshot({ path: join(shots, 'cue-list.png') });
      const row = await list.locator('[data-cue="0"]').boundingBox();
      await page.mouse.move(row.x + 20, row.y + row.height / 2, { steps: 4 });
      await page.mouse.up();
      await list.waitFor({ state: 'detached' });
      await cue.filter({ hasText: '▸ 1/2' }).waitFor();

      // Ctrl + drag from strip 2 onto strip 5 swaps them.
      const from = await strip(page, 2).locator('.exec__pct').boundingBox();
      const to = await strip(page, 5).locator('.exec__pct').boundingBox();
      await page.keyboard.down('Control');
      await page.mouse.move(from.x + 5, from.y + 5);
      await page.mouse.down();
      await page.mouse.move(to.x + 5, to.y + 5, { steps: 8 });
      await page.locator('.swaplabel', { hasText: 'EXÉ 2 ⇄ 5' }).waitFor();
      await page.mouse.up();
      await page.keyboard.up('Control');
      await toast(page, 'Exécuteurs 2 et 5 échangés.');
      await strip(page, 5).locator('.exec__name', { hasText: 'Face' }).waitFor();
      assert.equal(await strip(page, 2).locator('.exec__cue').textContent(), 'vide');
      assert.ok(app.of('exec_swap').some((c) => c.args.a === 2 && c.args.b === 5));

      // A right click on "EXÉ 5" renames it in place.
      await strip(page, 5).locator('.exec__id').click({ button: 'right' });
      const field = page.getByRole('textbox', { name: 'Nom de l\'exécuteur 5' });
      await field.fill('Contre');
      await field.press('Enter');
      await strip(page, 5).locator('.exec__name', { hasText: 'Contre' }).waitFor();
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('a show with executors past 255 still reaches the engine; "+" stops at 255', async () => {
    const executors = [{ id: 1, name: '', cues: [1] }, { id: 300, name: 'Trop loin', cues: [1] }];
    const app = await startApp(browser.context, { seed: seedShow({ ...playing, executors, execCount: 300 }) });
    try {
      const { page } = app;
      await ready(app);
      await strip(page, 300).waitFor();
      const sent = app.of('set_show')[0].args.executors.map((e) => e.id);
      assert.deepEqual(sent, [1]);
      await page.evaluate(() => window.__brivaneTest.showStore.getState().renameExecutor(1, 'Face'));
      await page.waitForFunction(() =>
        window.__BRIVANE_INTERNALS__.invoke('get_show', {}).then((s) => s.executors.find((e) => e.id === 1)?.name === 'Face'),
      );
      await page.getByRole('button', { name: 'Ajouter un exécuteur' }).click();
      await toast(page, '255 exécuteurs au plus');
      assert.equal(await page.evaluate(() => window.__brivaneTest.showStore.getState().show.execCount), 300);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});
