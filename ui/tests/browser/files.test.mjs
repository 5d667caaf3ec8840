// Show files and the full screen with the page in a browser, against the real
// program started headless: the page's own file chooser (there is no native
// dialog), saves that go through while the working copy cannot be written,
// and the browser's own full screen.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { backend, browserForTests, confirmTakesKeys, internals, menuPick, ready, seedShow, shots, skip, startApp, toast, until } from './app.mjs';

const browser = browserForTests();

const par = { id: 1, name: 'Par 1', profile: 'starway-nanokolor', mode: '5', universe: 1, address: 1, x: 0.5, y: 0.5 };
const showOf = (name) => ({ version: 1, name, fixtures: [par] });
/** The HOME the program runs with (startApp gives each run its own). */
const homeOf = (app) => resolve(app.data, '..', '..');

const chooser = (page) => page.getByRole('dialog', { name: /^(Enregistrer le show|Ouvrir un show)$/ });
const pathField = (page) => page.getByLabel('Chemin du fichier');
const listed = (page, section) =>
  page.getByRole('region', { name: section }).locator('.node__name').allTextContents();

async function rename(page, name) {
  await menuPick(page, 'Show', 'Infos du show…');
  await page.getByLabel('Nom du show').fill(name);
  await page.getByRole('button', { name: 'Valider' }).click();
  await page.locator('.showline__name', { hasText: name }).waitFor();
}

/** The chooser's error line, once it says something. */
const chooserError = (page) => until(() => page.locator('.dialog [role="alert"]').textContent().catch(() => null), 'an error in the chooser');

describe('show files in a browser', { skip }, () => {
  test('with the working show unwritable, a save elsewhere and a template save still go through', async () => {
    const app = await startApp(browser.context, { seed: seedShow(showOf('Bal')) });
    try {
      const { page } = app;
      await ready(app);
      // The working show's file becomes a folder: no write can replace it, root included.
      const working = join(app.data, 'show.json');
      rmSync(working);
      mkdirSync(working);
      writeFileSync(join(working, 'garde'), '');
      await rename(page, 'Bal modifié');
      await toast(page, 'Show non enregistré : ');
      const dot = page.locator('.showline .dirty');
      await dot.waitFor();

      const elsewhere = join(homeOf(app), 'Clé USB', 'Bal modifié.brivane');
      await page.keyboard.press('Control+Shift+S');
      await chooser(page).waitFor();
      await pathField(page).fill(elsewhere);
      await page.getByRole('button', { name: 'Enregistrer', exact: true }).click();
      await toast(page, 'Show enregistré dans Bal modifié.brivane');
      await chooser(page).waitFor({ state: 'detached' });
      const saved = JSON.parse(readFileSync(elsewhere, 'utf8'));
      assert.equal(saved.name, 'Bal modifié');
      assert.equal(saved.fixtures.length, 1);
      // The working copy's failure is still shown, as it still is one.
      assert.match(await dot.getAttribute('title'), /^Show non enregistré : .*Is a directory/);
      assert.ok(app.refused.some((r) => r.cmd === 'set_show'));

      // Ctrl+S now writes the file the show has.
      await rename(page, 'Bal modifié 2');
      await page.keyboard.press('Control+s');
      await until(() => JSON.parse(readFileSync(elsewhere, 'utf8')).name === 'Bal modifié 2', 'the file written again');
      assert.match(await dot.getAttribute('title'), /^Show non enregistré : /);

      await menuPick(page, 'Show', 'Modèles', 'Enregistrer le show comme modèle…');
      await page.getByLabel('Nom du modèle').fill('Secours');
      await page.getByRole('button', { name: 'Enregistrer le modèle' }).click();
      await toast(page, 'Modèle « Secours » enregistré.');
      assert.equal(JSON.parse(readFileSync(join(app.data, 'templates', 'Secours.brivane'), 'utf8')).name, 'Bal modifié 2');
      await dot.waitFor();
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('Save, Save as and Open ask for the path in the page, list the folder and the recent shows, and say what fails', async () => {
    const app = await startApp(browser.context);
    try {
      const { page } = app;
      await ready(app);
      await page.setViewportSize({ width: 1366, height: 768 });
      const home = homeOf(app);
      const shows = join(home, 'Shows');
      mkdirSync(join(shows, 'Dossier.brivane'), { recursive: true });
      mkdirSync(join(shows, 'Sous'), { recursive: true });
      writeFileSync(join(shows, 'Bal.brivane'), JSON.stringify(showOf('Bal')));
      writeFileSync(join(shows, 'Sous', 'Profond.brivane'), JSON.stringify(showOf('Profond')));
      writeFileSync(join(shows, 'notes.txt'), 'pas un show');
      writeFileSync(join(shows, 'Gala.BRIVANE'), JSON.stringify(showOf('Majuscules')));
      mkdirSync(join(home, 'Autres'));
      writeFileSync(join(home, 'Autres', 'Loin.brivane'), JSON.stringify(showOf('Loin')));

      // Ctrl+S of a show that has no file: the chooser proposes the show's
      // name in "Shows" of the home folder, which the save then makes.
      await rename(page, 'Gala');
      await page.keyboard.press('Control+s');
      await chooser(page).waitFor();
      assert.equal(await chooser(page).getAttribute('aria-label'), 'Enregistrer le show');
      await until(() => pathField(page).inputValue(), 'the proposed path', { check: (v) => v === join(shows, 'Gala.brivane') });
      await until(() => listed(page, `Shows du dossier ${shows}`), 'the folder listed', {
        check: (v) => JSON.stringify(v) === JSON.stringify(['Bal']),
      });
      // The proposed name is selected: typing replaces it and keeps the folder and the extension.
      await page.keyboard.type('Gala 2026');
      assert.equal(await pathField(page).inputValue(), join(shows, 'Gala 2026.brivane'));
      await page.keyboard.press('Enter');
      await toast(page, 'Show enregistré dans Gala 2026.brivane');
      await chooser(page).waitFor({ state: 'detached' });
      assert.equal(JSON.parse(readFileSync(join(shows, 'Gala 2026.brivane'), 'utf8')).name, 'Gala');

      // Save as: starts beside the current file; a name already there is
      // replaced only once confirmed; a typed folder is listed.
      await menuPick(page, 'Show', 'Enregistrer sous…');
      await chooser(page).waitFor();
      await until(() => listed(page, `Shows du dossier ${shows}`), 'the folder listed', {
        check: (v) => JSON.stringify(v) === JSON.stringify(['Bal', 'Gala 2026']),
      });
      await pathField(page).fill(join(home, 'Autres') + '/');
      await until(() => listed(page, `Shows du dossier ${join(home, 'Autres')}`), 'the typed folder listed', {
        check: (v) => JSON.stringify(v) === JSON.stringify(['Loin']),
      });
      await pathField(page).fill('Bal');
      await page.keyboard.press('Enter');
      const question = page.locator('[role="alertdialog"]');
      await question.waitFor();
      assert.match(await question.textContent(), /Le fichier « Bal\.brivane » existe déjà\. Le remplacer \?/);
      await confirmTakesKeys(page);
      await page.keyboard.press('Escape');
      await question.waitFor({ state: 'detached' });
      assert.equal(JSON.parse(readFileSync(join(shows, 'Bal.brivane'), 'utf8')).name, 'Bal');
      await chooser(page).waitFor();
      // A folder with more shows than are listed: whether the file is there
      // cannot be read off the listing, so the save asks before it goes.
      const crowded = join(home, 'Archives');
      mkdirSync(crowded);
      for (let i = 0; i <= 500; i++) writeFileSync(join(crowded, `Soirée ${String(i).padStart(3, '0')}.brivane`), '{}');
      await pathField(page).fill(join(crowded, 'Nouvelle soirée'));
      await page.keyboard.press('Enter');
      await question.waitFor();
      assert.match(await question.textContent(), /Ce dossier contient trop de fichiers pour vérifier si « Nouvelle soirée\.brivane » existe déjà\./);
      await page.keyboard.press('Escape');
      await question.waitFor({ state: 'detached' });
      assert.ok(!existsSync(join(crowded, 'Nouvelle soirée.brivane')));
      await chooser(page).waitFor();
      // A path that names no file: the backend's refusal, and the chooser stays.
      await pathField(page).fill(shows + '/');
      await page.keyboard.press('Enter');
      assert.equal(await chooserError(page), `Enregistrement impossible : Nom de fichier manquant (${shows}/).`);
      await page.screenshot({ path: join(shots, 'files-save-chooser-error-1366x768.png') });
      await page.keyboard.press('Escape');
      await chooser(page).waitFor({ state: 'detached' });

      // Open: the folder's shows and the recent ones to pick from, and the
      // errors of a path that is no show file.
      await page.keyboard.press('Control+o');
      await chooser(page).waitFor();
      assert.equal(await chooser(page).getAttribute('aria-label'), 'Ouvrir un show');
      assert.equal(await page.locator('[role="alertdialog"]').count(), 0);
      await until(() => listed(page, 'Shows récents'), 'the recent shows', { check: (v) => v.includes('Gala 2026') });
      await until(() => listed(page, `Shows du dossier ${shows}`), 'the folder listed', {
        check: (v) => JSON.stringify(v) === JSON.stringify(['Bal', 'Gala 2026']),
      });
      await page.setViewportSize({ width: 1366, height: 768 });
      await page.screenshot({ path: join(shots, 'files-open-chooser-1366x768.png') });
      const cases = [
        [join(shows, 'absent.brivane'), /^Ouverture impossible : Lecture impossible \(.*absent\.brivane\) : /],
        [join(shows, 'Dossier.brivane'), /^Ouverture impossible : Lecture impossible \(.*Dossier\.brivane\) : /],
        [join(shows, 'notes.txt'), /^Ouverture impossible : .*notes\.txt n'est pas un show Brivane DMX\.$/],
        [join(shows, 'Gala.BRIVANE'), /^Ouverture impossible : .*Gala\.BRIVANE n'est pas un show Brivane DMX\.$/],
        ['   ', /^Ouverture impossible : indique le chemin du fichier\.$/],
        [shows + '/', /^Ouverture impossible : Nom de fichier manquant \(.*\/Shows\/\)\.$/],
      ];
      for (const [typed, said] of cases) {
        await pathField(page).fill(typed);
        await page.keyboard.press('Enter');
        assert.match(await chooserError(page), said, typed);
      }
      assert.equal(await page.locator('.showline__name').textContent(), 'Gala');
      assert.equal(app.of('mark_show_clean').length, 0);
      // A double click on a listed show opens it.
      await page.getByRole('region', { name: `Shows du dossier ${shows}` }).getByRole('button', { name: 'Bal' }).dblclick();
      await toast(page, 'Show « Bal » ouvert.');
      await chooser(page).waitFor({ state: 'detached' });

      // With unsaved changes Open asks first, then the chooser opens; a
      // recent show picked there opens.
      await rename(page, 'Bal modifié');
      await until(() => page.locator('.showline .dirty').count(), 'the show marked unsaved');
      await page.keyboard.press('Control+o');
      await question.waitFor();
      assert.match(await question.textContent(), /Ouvrir quand même \?/);
      assert.equal(await chooser(page).count(), 0);
      await question.getByRole('button', { name: 'Ouvrir' }).click();
      await chooser(page).waitFor();
      await page.getByRole('region', { name: 'Shows récents' }).getByRole('button', { name: /^Gala 2026/ }).click();
      assert.equal(await pathField(page).inputValue(), join(shows, 'Gala 2026.brivane'));
      await page.getByRole('button', { name: 'Ouvrir', exact: true }).click();
      await toast(page, 'Show « Gala » ouvert.');
      assert.equal(app.of('choose_show_path').length, 0);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('"Plein écran" enters the browser\'s full screen and leaves it', async () => {
    const app = await startApp(browser.context);
    try {
      const { page } = app;
      await ready(app);
      // The headless host tells the page it is in a browser tab.
      assert.equal(await page.evaluate((n) => window[n].nativeWindow, internals), false);
      const full = () => page.evaluate(() => document.fullscreenElement === document.documentElement);
      await menuPick(page, 'Affichage', 'Plein écran');
      await until(full, 'the page in full screen');
      await page.keyboard.press('Control+Shift+F');
      await until(async () => !(await full()), 'the page out of full screen');
      await page.keyboard.press('Control+Shift+F');
      await until(full, 'the page in full screen again');
      assert.equal(app.of('plugin:window|set_fullscreen').length, 0);
      assert.equal(await backend(page, 'plugin:window|is_fullscreen', { label: 'main' }), false);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});
