// Automatic programming, the live page and user shortcuts against the real
// program: the generated page reaches the engine (get_show), a live card and
// an assigned key change the rendered output (get_output), and a backup that
// cannot be written stops the run before anything is replaced.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { backend, browserForTests, ready, seedShow, shots, skip, startApp, toast, until } from './app.mjs';

// Two moving heads and two RGB pars; one hand-made executor with a cue.
const show = {
  version: 1,
  name: 'Soirée',
  fixtures: [
    { id: 1, name: 'Beam 1', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 1, x: 0.3, y: 0.2 },
    { id: 2, name: 'Beam 2', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 17, x: 0.7, y: 0.2 },
    { id: 3, name: 'Par 1', profile: 'shehds-spot-30w-rgb', mode: '7', universe: 1, address: 40, x: 0.2, y: 0.5 },
    { id: 4, name: 'Par 2', profile: 'shehds-spot-30w-rgb', mode: '7', universe: 1, address: 50, x: 0.8, y: 0.5 },
  ],
  scenes: [{ id: 1, name: 'À la main', fade: 0, values: { '3.dimmer': 30000 }, effects: [] }],
  executors: [{ id: 1, name: 'Main', cues: [1] }],
};

const browser = browserForTests();

const invoker = (app) => (cmd, args) => backend(app.page, cmd, args);

async function openAutoDialog(page) {
  await page.locator('.menubar .menu__item', { hasText: 'Programmation' }).first().click();
  await page.getByRole('menuitem', { name: 'Programmation automatique…' }).click();
  await page.locator('.autoprog').waitFor();
}

async function start(seed) {
  const app = await startApp(browser.context, { seed });
  await ready(app);
  return app;
}

test('a generated page reaches the engine, plays from the live page and from a key', { skip }, async () => {
  const app = await start(seedShow(show));
  const { page } = app;
  const invoke = invoker(app);
  try {
    assert.deepEqual(app.errors, []);
    await until(async () => (await invoke('get_output'))['1.dimmer'] === 0, 'the patch reaches the engine');

    await openAutoDialog(page);
    await page.getByRole('button', { name: 'Soirée DJ' }).click();
    await page.locator('.autoprog__theme', { hasText: 'Froid' }).click();
    assert.match(await page.locator('.autoprog').textContent(), /Matériel pris en compte : 2 × Beam 350W, 2 × Spot 30W RGB\./);
    await page.screenshot({ path: join(shots, 'auto-dialog.png') });
    // A hand-made executor holds a cue: no fresh start by default, no question.
    await page.getByRole('button', { name: 'Générer', exact: true }).click();
    const text = await toast(page, 'Page de jeu prête');
    // The dialog has closed before the message: it stands where a page toast does, not over the executor bar.
    assert.equal(await page.locator('.toast').getAttribute('class'), 'toast');
    const [, count, first, last] = /(\d+) exécuteurs \(n° (\d+) à (\d+)\)/.exec(text).map(Number);
    assert.equal(first, 2);
    assert.equal(last, first + count - 1);
    await page.locator('.autoprog').waitFor({ state: 'detached' });

    const backups = await invoke('list_backups');
    assert.ok(backups.some((b) => b.label === 'Avant une programmation automatique'), JSON.stringify(backups));
    const stored = await until(async () => {
      const s = await invoke('get_show');
      return s.executors?.length === count + 1 ? s : null;
    }, 'the page in get_show');
    assert.deepEqual(stored.executors[0], { id: 1, name: 'Main', cues: [1] });
    // The backup was taken first, then the page reached the backend.
    const cmds = app.calls.map((c) => c.cmd);
    assert.ok(cmds.indexOf('backup_show') >= 0 && cmds.indexOf('backup_show') < cmds.lastIndexOf('set_show'));
    assert.equal(stored.autoProg.theme, 'froid');
    const colours = stored.executors.find((e) => e.name === 'Couleurs');
    assert.ok(colours && colours.auto === true && colours.live === 'color');

    // The executor bar shows the page's executors.
    await page.locator('.exec__name', { hasText: 'Couleurs · Impairs' }).first().waitFor();
    assert.ok((await page.locator('.exec__name').allTextContents()).some((t) => t.includes('Ambiances')));

    // The live page: the colour card fires its red cue on the pars.
    await page.getByRole('tab', { name: 'LIVE' }).click();
    const card = page.getByRole('region', { name: `Exécuteur ${colours.id} : Couleurs` });
    await card.waitFor();
    assert.equal(await page.locator('.lcard').count(), count + 1);
    await page.screenshot({ path: join(shots, 'live-page.png') });
    await card.locator('.lsw', { hasText: 'Rouge' }).click();
    await until(async () => {
      const out = await invoke('get_output');
      return out['3.red'] > 60000 && out['3.green'] < 1000 ? out : null;
    }, 'the red cue in the output');
    await card.locator('.lsw--on', { hasText: 'Rouge' }).waitFor();

    // The intensity fader of the pars' card lights them.
    const dimCard = page.locator('.lcard', { hasText: 'Intensité · Spot' });
    await dimCard.locator('input[type="range"]').evaluate((el) => {
      // A range takes no typing: set it as a drag would and tell React.
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, '100');
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await until(async () => (await invoke('get_output'))['3.dimmer'] > 60000, 'the fader in the output');

    // Assign a key to the blue cue, leave the mode and press it.
    await page.keyboard.press('Control+Shift+K');
    await page.locator('.scbar').waitFor();
    await card.locator('.lsw', { hasText: 'Bleu' }).first().click();
    await page.locator('.scbar b', { hasText: 'Couleurs › Couleur · Bleu' }).waitFor();
    await page.keyboard.press('F7');
    await toast(page, 'F7 → Couleurs › Couleur · Bleu');
    await page.locator('.scbadge', { hasText: 'F7' }).first().waitFor();
    await page.screenshot({ path: join(shots, 'shortcut-mode.png') });
    // Nothing played while assigning: the pars are still red.
    assert.ok((await invoke('get_output'))['3.red'] > 60000);
    await page.getByRole('button', { name: 'Terminer' }).click();
    await page.locator('.scbar').waitFor({ state: 'detached' });
    await until(async () => (await invoke('get_show')).shortcuts?.F7 === `cue:${colours.id}:${await bluesIndex(invoke, colours.id)}`, 'the key in get_show');
    await page.keyboard.press('F7');
    await until(async () => {
      const out = await invoke('get_output');
      return out['3.blue'] > 60000 && out['3.red'] < 1000 ? out : null;
    }, 'the blue cue from the key');

    // A flash held by a key goes out when the window loses focus before the key comes up.
    await page.getByRole('tab', { name: 'PROGRAMMATION' }).click();
    await page.keyboard.press('Control+Shift+K');
    await page.locator('.scbar').waitFor();
    await page.locator('[data-sc="exec:2:flash"]').first().click();
    await page.keyboard.press('H');
    await toast(page, "H → Intensité · Beam 350W · flash (stop s'il joue)");
    await page.getByRole('button', { name: 'Terminer' }).click();
    await page.locator('.scbar').waitFor({ state: 'detached' });
    await until(async () => (await invoke('get_show')).shortcuts?.H === 'exec:2:flash', 'the flash key in get_show');
    await page.keyboard.down('h');
    await until(async () => (await invoke('get_output'))['1.dimmer'] > 60000, 'the held flash in the output');
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await until(async () => (await invoke('get_output'))['1.dimmer'] === 0, 'the flash let go on blur');
    await page.keyboard.up('h');
    assert.equal((await invoke('get_output'))['1.dimmer'], 0);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

test('the strip menu and the card menu close on a press outside and on Escape; Escape on a card menu keeps the selection', { skip }, async () => {
  const app = await start(seedShow(show));
  const { page } = app;
  const invoke = invoker(app);
  const selected = () => page.evaluate(() => window.__brivaneTest.programmerStore.getState().selected);
  const select = (ids) => page.evaluate((list) => window.__brivaneTest.programmerStore.getState().select(list, 'set'), ids);
  try {
    // The strip menu: a press inside keeps it, a press outside or Escape closes it.
    const strip = page.locator('.exec[data-exec="1"]');
    const stripMenu = page.getByRole('menu', { name: 'Exécuteur 1' });
    for (const how of ['press', 'Escape']) {
      await strip.locator('.exec__pct').click({ button: 'right' });
      await stripMenu.waitFor();
      await stripMenu.locator('.ctxmenu__title').click();
      assert.equal(await stripMenu.count(), 1, `${how}: a press inside keeps the strip menu`);
      if (how === 'press') await page.locator('.gm__word').click();
      else await page.keyboard.press('Escape');
      await stripMenu.waitFor({ state: 'detached' });
    }

    // The card menu on the live page.
    await page.getByRole('tab', { name: 'LIVE' }).click();
    const card = page.getByRole('region', { name: 'Exécuteur 1 : Main' });
    await card.waitFor();
    const cardMenu = page.locator('.lmenu');
    const openCardMenu = async () => {
      await card.locator('.lcard__head').click({ button: 'right' });
      await cardMenu.waitFor();
      assert.equal(await cardMenu.locator('.ctxmenu__title').textContent(), 'EXÉ 1 · afficher comme');
    };
    await select([3]);
    await openCardMenu();
    await page.keyboard.press('Escape');
    await cardMenu.waitFor({ state: 'detached' });
    assert.deepEqual(await selected(), [3], 'Escape closed the card menu alone');
    // Without a menu, Escape clears the selection here.
    await page.keyboard.press('Escape');
    await until(async () => (await selected()).length === 0, 'Escape clears the selection');

    await openCardMenu();
    await page.locator('.live').click({ position: { x: 4, y: 4 } });
    await cardMenu.waitFor({ state: 'detached' });

    // A choice stores the kind and closes the menu.
    await openCardMenu();
    await cardMenu.getByRole('menuitemradio', { name: 'Liste de scènes' }).click();
    await cardMenu.waitFor({ state: 'detached' });
    await until(async () => (await invoke('get_show')).executors?.[0]?.live === 'list', 'the card kind in get_show');
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

async function bluesIndex(invoke, execId) {
  const s = await invoke('get_show');
  const ex = s.executors.find((e) => e.id === execId);
  const names = ex.cues.map((id) => s.scenes.find((x) => x.id === id)?.name).filter(Boolean);
  return names.indexOf('Couleur · Bleu');
}

test('a backup that cannot be written stops the run and changes nothing', { skip }, async () => {
  // The backups folder is a plain file: nothing can be written in it.
  const app = await start((data) => {
    writeFileSync(join(data, 'show.json'), JSON.stringify(show));
    writeFileSync(join(data, 'autosaves'), 'pas un dossier');
  });
  const { page } = app;
  const invoke = invoker(app);
  try {
    await until(async () => (await invoke('get_output'))['1.dimmer'] === 0, 'the patch reaches the engine');
    await openAutoDialog(page);
    await page.getByRole('switch').check();
    await page.getByRole('button', { name: 'Générer', exact: true }).click();
    // Fresh start over a hand-made executor: the question first.
    await page.locator('.dialog', { hasText: 'Repartir de zéro : tes 1 exécuteur fait à la main' }).waitFor();
    await page.getByRole('button', { name: 'Repartir de zéro' }).click();
    const text = await toast(page, 'Programmation non lancée : ');
    assert.ok(text.length > 'Programmation non lancée : '.length);
    await page.screenshot({ path: join(shots, 'auto-backup-failed.png') });
    // The dialog stays, the show is the one it was.
    await page.locator('.autoprog').waitFor();
    const backupAt = app.calls.findIndex((c) => c.cmd === 'backup_show');
    assert.ok(!app.calls.slice(backupAt).some((c) => ['set_show', 'exec_release'].includes(c.cmd)));
    const stored = await invoke('get_show');
    assert.deepEqual(stored.executors, show.executors);
    assert.deepEqual(stored.scenes, show.scenes);
    assert.equal(app.of('backup_show').length, 1);
  } finally {
    await app.close();
  }
});
