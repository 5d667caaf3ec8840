// The application shell against the real program: start-up, the status
// poll, keyboard commands, show files, templates, backups, updates and menus.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { browserForTests, confirmTakesKeys, dialogTakesKeys, menuPick, openMenu, ready, seedShow, shots, skip, startApp, toast, until } from './app.mjs';

const browser = browserForTests();

describe('application shell in the program', { skip }, () => {
  test('the splash runs its steps and the first calls go out in order', async () => {
    // Watched from before the page's first script, so that no step is missed on a slow machine.
    const app = await startApp(browser.context, {
      init: () => {
        window.__steps = [];
        let last = null;
        let gone = false;
        new MutationObserver(() => {
          const el = document.getElementById('splash-step');
          if (el && last === null) last = el.textContent;  // the page's own first text is no step
          else if (el && el.textContent !== last) {
            last = el.textContent;
            window.__steps.push([last, performance.now()]);
          }
          if (!gone && last !== null && !document.getElementById('splash')) {
            gone = true;
            window.__steps.push(['(parti)', performance.now()]);
          }
        }).observe(document, { childList: true, characterData: true, subtree: true });
      },
    });
    try {
      const { page } = app;
      await ready(app);
      await page.waitForFunction(() => window.__steps.at(-1)?.[0] === '(parti)', null, { timeout: 15000 });
      const steps = await page.evaluate(() => window.__steps);
      const names = steps.map(([t]) => t);
      assert.deepEqual(names.slice(-3), ['Sortie Art-Net…', 'Prêt', '(parti)'], `steps: ${names}`);
      // Steps at least 260 ms apart; the splash stays 1150 ms at least, then fades for 500 ms.
      const times = steps.map(([, at]) => at);
      for (let i = 1; i < times.length - 1; i++) assert.ok(times[i] - times[i - 1] >= 250, `gap before ${names[i]}`);
      assert.ok(times.at(-1) >= 1150 + 450, `gone at ${times.at(-1)}`);
      const first = app.calls.map((c) => c.cmd).filter((c) => !c.startsWith('plugin:'));
      assert.deepEqual(first.slice(0, 6), ['get_tubes_config', 'get_show', 'damaged_files', 'set_masters', 'set_bpm', 'get_status']);
      assert.ok(first.indexOf('set_show') > first.indexOf('get_show'));
      assert.deepEqual(app.of('set_masters')[0].args, { masters: { speed: 1, size: 1, phase: 0, fade: 0 } });
      assert.deepEqual(app.of('set_bpm')[0].args, { bpm: 120 });
      const title = app.of('plugin:window|set_title').at(-1);
      assert.equal(title?.args.value, 'Brivane DMX — Nouveau show');
      assert.equal(await page.locator('.showline__name').textContent(), 'Nouveau show');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('the status is polled about every 100 ms, one request at a time', async () => {
    const app = await startApp(browser.context);
    try {
      await ready(app);
      app.resetStatusCount();
      const before = app.of('get_status').length;
      await app.page.waitForTimeout(1500);
      const n = app.of('get_status').length - before;
      // Every 100 ms until the backend's notices flow, then only when it changed.
      assert.ok(n <= 16, `${n} polls in 1.5 s`);
      assert.ok(app.maxStatusInFlight() <= 1, 'one request at a time');
      const pill = app.page.locator('.pill');
      assert.notEqual(await pill.textContent(), 'Art-Net…');
    } finally {
      await app.close();
    }
  });

  test('a marquee slides only while the page is seen, and nothing animates while it holds', async () => {
    const scenes = [{ id: 1, name: 'Ouverture du bal des mariés sous les étoiles', fade: 0, values: { '1.dimmer': 65535 }, effects: [] }];
    const app = await startApp(browser.context, { seed: seedShow({ version: 1, name: 'Bal', fixtures: [], scenes, executors: [{ id: 1, name: 'Bal', named: true, cues: [1] }] }) });
    try {
      const { page } = app;
      await ready(app);
      await page.locator('.exec__cuename.marquee--run').first().waitFor();
      // The name's own animations and where it stands, as the page sees them.
      const look = () =>
        page.evaluate(() => {
          const inner = document.querySelector('.exec__cuename.marquee--run .marquee__in');
          const running = inner.getAnimations().filter((a) => a.playState === 'running').length;
          const m = new DOMMatrix(getComputedStyle(inner).transform);
          return { running, x: Math.round(m.m41), shift: parseFloat(inner.style.getPropertyValue('--shift')) };
        });
      const sliding = (v) => v.running === 1;
      const heldAtEnd = (v) => v.running === 0 && v.x === v.shift;
      const restingAtStart = (v) => v.running === 0 && v.x === 0;
      await until(look, 'the name slides', { check: sliding });
      // Held at the far end: the text stays shifted with no animation running.
      await until(look, 'the name holds at its end with nothing animating', { check: heldAtEnd });
      await until(look, 'the name slides back', { check: sliding });

      // The window loses the focus: the slide stops and the text rests at its start for a whole cycle.
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await until(look, 'the name stops when the window is not focused', { check: restingAtStart });
      for (let i = 0; i < 20; i++) {
        const v = await look();
        assert.ok(restingAtStart(v), `still while unfocused: ${JSON.stringify(v)}`);
        await page.waitForTimeout(250);
      }
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await until(look, 'the name slides again with the focus back', { check: sliding });

      // The page hidden: the same.
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await until(look, 'the name stops when the page is hidden', { check: restingAtStart });
      await page.waitForTimeout(1000);
      assert.ok(restingAtStart(await look()), 'still while hidden');
      await page.evaluate(() => {
        delete document.visibilityState;
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await until(look, 'the name slides again once the page shows', { check: sliding });
    } finally {
      await app.close();
    }
  });

  test('keyboard commands and their guards', async () => {
    const app = await startApp(browser.context);
    try {
      const { page } = app;
      await ready(app);
      await page.keyboard.press('Control+b');
      await page.waitForFunction(() => true);
      await assertEventually(() => app.of('set_blackout').length === 1);
      assert.deepEqual(app.of('set_blackout')[0].args, { on: true });

      // A menu open: no command.
      await openMenu(page, 'Show');
      await page.keyboard.press('Control+b');
      await page.keyboard.press('Escape');
      await page.locator('.mdrop').waitFor({ state: 'detached' });
      // A field focused: no command.
      await page.evaluate(() => {
        const i = document.createElement('input');
        i.id = 'probe';
        document.body.append(i);
        i.focus();
      });
      await page.keyboard.press('Control+b');
      await page.evaluate(() => document.getElementById('probe').remove());
      // A dialog open: no command, and Escape closes the dialog.
      await page.keyboard.press('Control+Shift+A');
      await page.locator('[data-frame="add"]').waitFor();
      await dialogTakesKeys(page);
      await page.keyboard.press('Control+b');
      await page.keyboard.press('Escape');
      await page.locator('[data-frame="add"]').waitFor({ state: 'detached' });
      await page.waitForTimeout(200);
      assert.equal(app.of('set_blackout').length, 1);

      await page.keyboard.press('Control+l');
      await page.locator('.app.app--live').waitFor();
      await page.keyboard.press('Control+l');
      await page.locator('.app.app--prog').waitFor();
      // Space is the big GO: with executor 1 still empty it only says so.
      await page.keyboard.press('Space');
      await toast(page, 'Les exécuteurs choisis sont vides.');
      assert.equal(app.of('exec_go').length, 0);
      await page.keyboard.press('Control+Alt+b');
      await page.keyboard.press('Control+Shift+k');
      await page.waitForTimeout(200);
      assert.equal(app.of('set_blackout').length, 1);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('a show saved and opened again by path', async () => {
    const app = await startApp(browser.context);
    try {
      const { page } = app;
      await ready(app);
      await menuPick(page, 'Show', 'Infos du show…');
      await page.getByLabel('Nom du show').fill('Mariage Dupont');
      await page.getByRole('button', { name: 'Valider' }).click();
      await page.locator('.showline__name', { hasText: 'Mariage Dupont' }).waitFor();
      const path = join(app.data, '..', 'Mariage Dupont.brivane');
      const status = await page.evaluate((p) => window.__brivaneFiles.saveShowTo(p), path);
      assert.equal(status.fileName, 'Mariage Dupont');
      assert.equal(status.dirty, false);
      assert.equal(JSON.parse(readFileSync(path, 'utf8')).name, 'Mariage Dupont');
      await toast(page, 'Show enregistré dans Mariage Dupont.brivane');
      await assertEventually(() => app.of('plugin:window|set_title').at(-1)?.args.value === 'Brivane DMX — Mariage Dupont');

      await page.keyboard.press('Control+n');
      await page.locator('.showline__name', { hasText: 'Nouveau show' }).waitFor();
      const opened = await page.evaluate((p) => window.__brivaneFiles.openShowPath(p).then((d) => d.name), path);
      assert.equal(opened, 'Mariage Dupont');
      await page.locator('.showline__name', { hasText: 'Mariage Dupont' }).waitFor();
      await toast(page, 'Show « Mariage Dupont » ouvert.');
      assert.ok(app.of('mark_show_clean').length >= 1);

      // The recent list names it.
      await openMenu(page, 'Show');
      await page.locator('.mdrop__item', { hasText: 'Shows récents' }).hover();
      await page.locator('.mdrop__subwrap .mdrop__label', { hasText: /^Mariage Dupont$/ }).waitFor();
      await page.keyboard.press('Escape');

      // Not a show: refused with the backend's text, nothing replaced.
      const bad = join(app.data, '..', 'pas-un-show.brivane');
      writeFileSync(bad, '{"version":2,"fixtures":[]}');
      const err = await page.evaluate((p) => window.__brivaneFiles.openShowPath(p).then(() => 'ok', (e) => String(e.message ?? e)), bad);
      assert.match(err, /n'est pas un show Brivane DMX\./);
      assert.equal(await page.locator('.showline__name').textContent(), 'Mariage Dupont');
    } finally {
      await app.close();
    }
  });

  test('while the working show cannot be written, the show counts as unsaved until a write goes through', async () => {
    const par = { id: 1, name: 'Par 1', profile: 'starway-nanokolor', mode: '5', universe: 1, address: 1, x: 0.5, y: 0.5 };
    const app = await startApp(browser.context, { seed: seedShow({ version: 1, name: 'Bal', fixtures: [par] }) });
    try {
      const { page } = app;
      await ready(app);
      const other = join(app.data, '..', 'Autre.brivane');
      const mine = join(app.data, '..', 'Bal.brivane');
      for (const path of [other, mine]) await page.evaluate((p) => window.__brivaneFiles.saveShowTo(p), path);
      await page.locator('.showline .dirty').waitFor({ state: 'detached' });

      // The working show's file becomes a folder: no write can replace it,
      // whoever runs the program (root included).
      const working = join(app.data, 'show.json');
      rmSync(working);
      mkdirSync(working);
      writeFileSync(join(working, 'garde'), '');
      const rename = async (name) => {
        const refusedBefore = app.refused.filter((r) => r.cmd === 'set_show').length;
        await menuPick(page, 'Show', 'Infos du show…');
        await page.getByLabel('Nom du show').fill(name);
        await page.getByRole('button', { name: 'Valider' }).click();
        return refusedBefore;
      };
      const before = await rename('Bal modifié');
      const said = await toast(page, 'Show non enregistré : ');
      assert.match(said, /^Show non enregistré : \S/);
      const dot = page.locator('.showline .dirty');
      await dot.waitFor();
      assert.match(await dot.getAttribute('title'), /^Show non enregistré : /);
      await until(() => app.of('plugin:window|set_title').at(-1)?.args.value === 'Brivane DMX — Bal modifié •', 'the window title marks it');
      // A second refused edit says nothing more.
      await rename('Bal modifié 2');
      await until(() => app.refused.filter((r) => r.cmd === 'set_show').length >= before + 2, 'two refused syncs');
      assert.equal((await page.evaluate(() => window.__toasts)).filter((t) => t.startsWith('Show non enregistré')).length, 1);

      // Opening another show asks first, and says why.
      await menuPick(page, 'Show', 'Shows récents', 'Autre');
      const question = page.locator('[role="alertdialog"]');
      await question.waitFor();
      assert.match(await question.textContent(), /Le show « Bal modifié 2 » a des modifications non enregistrées dans Bal\.brivane\. Ouvrir quand même \?.*Show non enregistré : /);
      await confirmTakesKeys(page);
      await page.keyboard.press('Escape');
      await question.waitFor({ state: 'detached' });
      assert.equal(await page.locator('.showline__name').textContent(), 'Bal modifié 2');
      assert.equal(app.of('open_show_file').length, 0);

      // Once the show can be written again and is saved, nothing is asked.
      rmSync(working, { recursive: true });
      await page.keyboard.press('Control+s');
      await toast(page, 'Show enregistré dans Bal.brivane');
      await dot.waitFor({ state: 'detached' });
      assert.equal(JSON.parse(readFileSync(working, 'utf8')).name, 'Bal modifié 2');
      await menuPick(page, 'Show', 'Shows récents', 'Autre');
      await toast(page, 'Show « Bal » ouvert.');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('an edit made just before the tab closes or the page leaves reaches the backend', async () => {
    const leaving = [
      ['the tab closes', (page) => page.close({ runBeforeUnload: false })],
      ['the page goes to another address', (page) => page.goto('about:blank')],
    ];
    for (const [how, leave] of leaving) {
      const app = await startApp(browser.context);
      try {
        const { page } = app;
        await ready(app);
        const name = `Juste avant : ${how}`;
        // The edit and the leaving in one go: no debounce can run between them.
        await page.evaluate((n) => window.__brivaneTest.showStore.getState().setShowInfo({ name: n }), name);
        await leave(page);
        const working = join(app.data, 'show.json');
        await until(() => JSON.parse(readFileSync(working, 'utf8')).name === name, `${how}: the edit in show.json`, { ms: 5000 });
      } finally {
        await app.close();
      }
    }
  });

  test('an address whose token was traded, or none, shows why in place of the interface', async () => {
    const app = await startApp(browser.context);
    const others = [];
    try {
      await ready(app);
      const origin = new URL(app.address).origin;
      const cases = [
        ['the printed address opened again in a new tab', app.address, 'used', 'Cette adresse a déjà servi'],
        ['a token of another run', `${origin}/#jeton=${'0'.repeat(32)}`, 'refused', "Cette adresse n'est pas celle de ce lancement"],
        ['no token at all', `${origin}/`, 'none', 'Pas de session'],
      ];
      for (const [what, address, problem, title] of cases) {
        const page = await browser.context.newPage();
        others.push(page);
        await page.goto(address);
        const shown = page.locator(`.session[data-problem="${problem}"]`);
        await shown.waitFor({ timeout: 15000 });
        assert.equal(await shown.locator('h1').textContent(), title, what);
        assert.match(await shown.textContent(), /redémarre Brivane DMX/, what);
        assert.equal(await page.locator('.topbar, #splash').count(), 0, `${what}: no interface`);
        await page.screenshot({ path: join(shots, `session-${problem}.png`) });
      }
      // The tab that traded the token goes on working.
      await app.page.reload();
      await ready(app);
      assert.equal(await app.page.locator('.session').count(), 0);
      assert.deepEqual(app.errors, []);
    } finally {
      for (const p of others) await p.close();
      await app.close();
    }
  });

  test('a template made and a new show made from it', async () => {
    const app = await startApp(browser.context);
    try {
      const { page } = app;
      await ready(app);
      await menuPick(page, 'Show', 'Modèles', 'Enregistrer le show comme modèle…');
      const name = page.getByLabel('Nom du modèle');
      assert.equal(await name.inputValue(), '');
      await name.fill('Mariage 4 lyres');
      await page.getByRole('button', { name: 'Enregistrer le modèle' }).click();
      await toast(page, 'Modèle « Mariage 4 lyres » enregistré.').catch((e) => {
        const sent = app.calls.filter((c) => c.cmd !== 'get_status').map((c) => c.cmd);
        throw new Error(`${e.message}; sent: ${sent.join(', ')}`);
      });
      await page.locator('.dialog', { hasText: 'Enregistrer comme modèle' }).waitFor({ state: 'detached' });

      await menuPick(page, 'Show', 'Modèles', 'Mariage 4 lyres');
      await toast(page, 'Nouveau show à partir du modèle « Mariage 4 lyres ».');
      assert.equal(await page.locator('.showline__name').textContent(), 'Nouveau show');
      assert.deepEqual(app.of('load_template').at(-1).args, { name: 'Mariage 4 lyres' });

      // The same name in other letters asks before replacing.
      await menuPick(page, 'Show', 'Modèles', 'Enregistrer le show comme modèle…');
      await page.getByLabel('Nom du modèle').fill('MARIAGE 4 LYRES');
      await page.keyboard.press('Enter');
      await page.locator('.overlay--top', { hasText: 'Remplacer le modèle « MARIAGE 4 LYRES » déjà enregistré ?' }).waitFor();
      await page.waitForFunction(() => document.activeElement?.textContent === 'Remplacer');
      await page.keyboard.press('Escape');
      await page.locator('.overlay--top').waitFor({ state: 'detached' });
      assert.equal(await page.locator('.dialog', { hasText: 'Enregistrer comme modèle' }).count(), 1);
      await page.keyboard.press('Escape');

      // Deleting from the cross asks, then the submenu empties.
      await openMenu(page, 'Show');
      await page.locator('.mdrop__item', { hasText: 'Modèles' }).hover();
      await page.getByRole('button', { name: 'Supprimer Mariage 4 lyres' }).click();
      await page.locator('.overlay--top button', { hasText: 'Supprimer' }).click();
      await toast(page, 'Modèle « Mariage 4 lyres » supprimé.');
      await openMenu(page, 'Show');
      await page.locator('.mdrop__item', { hasText: 'Modèles' }).hover();
      await page.locator('.mdrop__item--off', { hasText: 'Aucun modèle enregistré' }).waitFor();
      await page.keyboard.press('Escape');
    } finally {
      await app.close();
    }
  });

  test('a backup listed and restored', async () => {
    const backup = {
      version: 1,
      name: 'Soirée de secours',
      fixtures: [{ id: 1, name: 'Par 1', profile: 'starway-nanokolor', mode: '4', universe: 1, address: 1, x: 0.5, y: 0.5 }],
    };
    const app = await startApp(browser.context, {
      seed: (data) => writeFileSync(join(data, 'show.sauvegarde.json'), JSON.stringify(backup)),
    });
    try {
      const { page } = app;
      await ready(app);
      await menuPick(page, 'Show', 'Sauvegardes automatiques…');
      const row = page.locator('.backup', { hasText: 'Sauvegarde de secours' });
      await row.waitFor();
      assert.match(await row.textContent(), /1 appareil · 0 scène · 0 exécuteur/);
      await row.getByRole('button', { name: 'Restaurer' }).click();
      await page.locator('.overlay--top', { hasText: 'Restaurer la sauvegarde du' }).waitFor();
      await page.locator('.overlay--top button', { hasText: 'Restaurer' }).click();
      await toast(page, 'Sauvegarde restaurée : « Soirée de secours », 1 appareil.');
      await page.locator('.dialog', { hasText: 'Sauvegardes automatiques' }).waitFor({ state: 'detached' });
      assert.equal(await page.locator('.showline__name').textContent(), 'Soirée de secours');
      const sent = app.of('set_show').at(-1).args;
      assert.equal(sent.show.name, 'Soirée de secours');
      assert.deepEqual(sent.fixtures.map((f) => f.id).filter((id) => id < 100000), [1]);
    } finally {
      await app.close();
    }
  });

  test('the update check fails offline and says why', async () => {
    const app = await startApp(browser.context);
    try {
      const { page } = app;
      await ready(app);
      await menuPick(page, 'Réglages', 'Rechercher une mise à jour…');
      const text = await toast(page, 'Impossible de vérifier les mises à jour (internet ?) : ');
      // The error, cut to 120 characters, ends with an ellipsis.
      const error = text.slice('Impossible de vérifier les mises à jour (internet ?) : '.length);
      assert.ok(error.length <= 121 && (error.length <= 120 || error.endsWith('…')), error);
      assert.equal(await page.locator('.updbar').count(), 0);
    } finally {
      await app.close();
    }
  });

  test('a working show is kept; confirmations answer Enter and Escape; dialogs drag', async () => {
    const working = {
      version: 1,
      name: 'Bal du samedi',
      fixtures: [
        { id: 1, name: 'Par 1', profile: 'starway-nanokolor', mode: '4', universe: 1, address: 1, x: 0.4, y: 0.5 },
        { id: 2, name: 'Par 2', profile: 'starway-nanokolor', mode: '4', universe: 1, address: 5, x: 0.6, y: 0.5 },
      ],
    };
    const app = await startApp(browser.context, { seed: seedShow(working) });
    try {
      const { page } = app;
      await ready(app);
      await page.locator('.showline__name', { hasText: 'Bal du samedi' }).waitFor();
      await page.locator('.showline', { hasText: '· 2 appareils' }).waitFor();
      // Content without a file: the dirty mark and its tooltip.
      await page.locator('.dirty[title="Pas encore enregistré dans un fichier"]').waitFor();
      assert.equal(app.of('set_show')[0].args.show.name, 'Bal du samedi');

      // Escape cancels the question, Enter accepts it.
      await page.keyboard.press('Control+n');
      const ask = page.locator('.overlay--top [role="alertdialog"]');
      await ask.filter({ hasText: 'Commencer un nouveau show ? Les 2 appareils du show actuel seront retirés.' }).waitFor();
      const okFocused = () => page.waitForFunction(() => document.activeElement?.textContent === 'Nouveau show');
      await okFocused();
      await page.keyboard.press('Escape');
      await ask.waitFor({ state: 'detached' });
      assert.equal(await page.locator('.showline__name').textContent(), 'Bal du samedi');
      await page.keyboard.press('Control+n');
      await ask.waitFor();
      await okFocused();
      await page.keyboard.press('Enter');
      await page.locator('.showline__name', { hasText: 'Nouveau show' }).waitFor();
      assert.ok(app.of('forget_show_file').length >= 1);
      assert.deepEqual(app.of('clear_values').at(-1).args, { fixtures: null });

      // Dragging a dialog by its head: 3 px of travel first, kept inside the window, recentred by a double click.
      await menuPick(page, 'Show', 'Infos du show…');
      const dialog = page.locator('.dialog', { hasText: 'Infos du show' });
      const head = dialog.locator('.dialog__head h1');
      const box = await head.boundingBox();
      const x = box.x + 5;
      const y = box.y + 5;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 2, y);
      assert.equal(await dialog.evaluate((d) => d.style.transform), '');
      await page.mouse.move(x + 80, y + 40, { steps: 4 });
      await page.mouse.up();
      assert.equal(await dialog.evaluate((d) => d.style.transform), 'translate(80px, 40px)');
      assert.equal(await page.locator('.overlay.overlay--moved').count(), 1);
      await page.mouse.move(x + 82, y + 42);
      await page.mouse.down();
      await page.mouse.move(-500, -500, { steps: 4 });
      await page.mouse.up();
      const r = await dialog.boundingBox();
      assert.ok(Math.abs(r.x) < 1 && Math.abs(r.y) < 1, `dialog at ${r.x}, ${r.y}`);
      await head.dblclick();
      assert.equal(await dialog.evaluate((d) => d.style.transform), '');
      assert.equal(await page.locator('.overlay.overlay--moved').count(), 0);
      // A toast raised over a dialog sits low.
      await page.getByRole('button', { name: 'Annuler' }).click();
      await dialog.waitFor({ state: 'detached' });
      await menuPick(page, 'Programmation', 'Vider tous les exécuteurs…');
      await toast(page, 'Les exécuteurs sont déjà vides.');
      assert.equal(await page.locator('.toast.toast--dialog').count(), 0);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('every menu opens with its items available or not', async () => {
    const app = await startApp(browser.context);
    try {
      const { page } = app;
      await ready(app);
      const want = {
        Show: ['Nouveau show', 'Ouvrir…', 'Shows récents', 'Enregistrer', 'Enregistrer sous…', 'Modèles', 'Sauvegardes automatiques…', 'Infos du show…'],
        Édition: ['-Annuler', '-Rétablir', '-Copier', '-Coller', 'Tout sélectionner', 'Inverser la sélection', 'Désélectionner', 'Vider le programmeur'],
        Appareils: ['Ajouter des appareils…', '-Bibliothèque d\'appareils…', 'Patch DMX…', '-Groupes…', 'Tubes LED…', 'Calibration…', 'Plan de la salle…', '-Supprimer la sélection'],
        Programmation: ['Programmeur', 'Programmation automatique…', 'Vider tous les exécuteurs…', '-Palettes', 'Effets', 'Effets matrice LED', 'Enregistrer la scène…', 'Scènes', 'Exécuteurs…'],
        Live: ['Mode Live', 'GO (exécuteur 1)', 'Retour', 'Pause', 'Blackout', '-Flash', '-Strobe', '-Fumée', 'Tempo', '-Verrouiller l\'écran'],
        Affichage: ['-Vue du ciel', '-Vue 3D', 'Afficher', '-Moniteur DMX', 'Plein écran'],
        Réglages: ['Sorties DMX (Art-Net, USB)…', 'Rechercher les boîtiers', '-Préférences…', 'Rechercher une mise à jour…', 'Assigner des raccourcis clavier', 'Liste des raccourcis…', 'À propos de Brivane DMX'],
      };
      for (const [menu, items] of Object.entries(want)) {
        const drop = await openMenu(page, menu);
        const got = await drop.evaluate((el) =>
          [...el.querySelectorAll(':scope > .mdrop__row > .mdrop__item')].map(
            (i) => (i.getAttribute('aria-disabled') === 'true' ? '-' : '') + i.querySelector('.mdrop__label').textContent,
          ),
        );
        assert.deepEqual(got, items, menu);
        await page.keyboard.press('Escape');
        await page.locator('.mdrop').waitFor({ state: 'detached' });
      }

      // Submenus, shortcut labels and soon badges.
      await openMenu(page, 'Show');
      await page.locator('.mdrop__item', { hasText: 'Shows récents' }).hover();
      await page.locator('.mdrop__subwrap .mdrop__item--off', { hasText: 'Aucun show récent' }).waitFor();
      assert.equal(await page.locator('.mdrop__item', { hasText: 'Enregistrer sous…' }).locator('.mdrop__key').textContent(), 'Ctrl+Maj+S');
      // Hovering another title while a menu is open switches to it.
      await page.locator('.menu__item', { hasText: 'Programmation' }).hover();
      await page.locator('.mdrop__item', { hasText: 'Palettes' }).hover();
      const sub = await page.locator('.mdrop__subwrap .mdrop__item').evaluateAll((l) => l.map((i) => i.textContent));
      assert.deepEqual(sub, ['Couleursbientôt', 'Positionsbientôt', 'Faisceauxbientôt']);
      // A press outside closes it without running anything.
      await page.mouse.click(700, 500);
      await page.locator('.mdrop').waitFor({ state: 'detached' });

      // Items run their action: the about box, then a check mark.
      await menuPick(page, 'Réglages', 'À propos de Brivane DMX');
      const about = page.locator('.dialog', { hasText: 'Le logiciel lumière de la sono Brivane Event.' });
      await about.waitFor();
      await page.locator('.dialog', { hasText: /Version \d+\.\d+\.\d+/ }).waitFor();
      await dialogTakesKeys(page);
      await page.keyboard.press('Escape');
      await about.waitFor({ state: 'detached' });
      await menuPick(page, 'Live', 'Blackout');
      await openMenu(page, 'Live');
      assert.equal(await page.locator('.mdrop__item', { hasText: 'Blackout' }).locator('.mdrop__check').textContent(), '✓');
      await page.keyboard.press('Escape');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});

async function assertEventually(f, ms = 3000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (f()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  assert.ok(f(), 'condition not met in time');
}
