// A first evening with the program, as a new operator lives it, against the
// real program and an Art-Net node on loopback: patch four fixtures from the
// built-in catalogue, send them to the node, program a look, record two
// scenes, play them, save, start a new show, open the file again, reload.
// Every gesture is a click or a key in the page; its effect is checked in
// the engine (get_output, get_show, get_status) and on the wire.
import { test as nodeTest, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { backend, binary, dialogTakesKeys, launchBrowser, menuPick, ready, shots, startApp, toast } from './app.mjs';
import { startArtnetNode } from './artnetNode.mjs';
import { inPrivateNetwork } from './privateNet.mjs';

// The node listens on port 6454 of its own address: other programs on that
// port would reach it, so the test runs in a network of its own.
const isolated = existsSync(binary) && inPrivateNetwork(import.meta.url);
const skip = existsSync(binary) ? false : 'needs the brivane binary';
const test = isolated || skip ? nodeTest : () => {};

const NODE_IP = '127.0.0.9';

/** A node that keeps the latest ArtDmx of its universe 0 and counts them. */
async function startNode() {
  const node = { latest: null, count: 0 };
  const { close } = await startArtnetNode(NODE_IP, {
    onDmx: (universe, data) => {
      if (universe !== 0) return;
      node.count++;
      node.latest = Buffer.from(data);
    },
  });
  return Object.assign(node, { close });
}

let browser;
let app;
let node;

before(async () => {
  if (skip || !isolated) return;
  node = await startNode();
  browser = await launchBrowser();
  app = await startApp(browser.context);
  await ready(app);
});

after(async () => {
  await app?.close();
  await browser?.close();
  await node?.close();
});

const invoke = (cmd, args) => backend(app.page, cmd, args);
const shot = (name) => app.page.screenshot({ path: join(shots, `road-${name}.png`) });

async function until(check, label, ms = 20000) {
  const deadline = Date.now() + ms;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() > deadline) throw new Error(`timed out: ${label}`);
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

// DMX slots (1-based) of the four fixtures: two 16-channel beams from 1,
// two 4-channel pars (dimmer, red, green, blue) from 33.
const BEAM_DIMMER = [8, 24];
const PAR = [33, 37];

/** The node's frame once `want` (slot → value) holds on it. */
async function onWire(want, label) {
  const started = node.count;
  try {
    return await until(() => {
      const f = node.latest;
      // A frame sent after the wait began, so that an old frame never passes.
      if (!f || node.count <= started) return null;
      return Object.entries(want).every(([slot, v]) => (typeof v === 'function' ? v(f[Number(slot) - 1]) : f[Number(slot) - 1] === v)) ? f : null;
    }, label);
  } catch (e) {
    const f = node.latest;
    const got = f ? Object.fromEntries(Object.keys(want).map((s) => [s, f[Number(s) - 1]])) : null;
    throw new Error(`${e.message}: wanted ${JSON.stringify(want)} on the wire, got ${JSON.stringify(got)}`);
  }
}

/** The engine's output once `want` (key → value or check) holds. */
async function inEngine(want, label) {
  let out;
  try {
    return await until(async () => {
      out = await invoke('get_output');
      return Object.entries(want).every(([k, v]) => (typeof v === 'function' ? v(out[k] ?? 0) : (out[k] ?? 0) === v)) ? out : null;
    }, label);
  } catch (e) {
    throw new Error(`${e.message}: output ${JSON.stringify(out)}`);
  }
}

const parLook = (r, g, b, dimmer = 255) => ({
  [PAR[0]]: dimmer, [PAR[0] + 1]: r, [PAR[0] + 2]: g, [PAR[0] + 3]: b,
  [PAR[1]]: dimmer, [PAR[1] + 1]: r, [PAR[1] + 2]: g, [PAR[1] + 3]: b,
});
// Dark: every dimmer at 0 (the pars' colours rest at full by their profile).
const dark = { [BEAM_DIMMER[0]]: 0, [BEAM_DIMMER[1]]: 0, [PAR[0]]: 0, [PAR[1]]: 0 };
const half = (v) => v >= 126 && v <= 129;
const strip = () => app.page.locator('.exec[data-exec="1"]');

async function addFixtures(model, mode, count, name) {
  const { page } = app;
  await page.keyboard.press('Control+Shift+A');
  const add = page.locator('[data-frame="add"]');
  await add.locator('.addlib__head', { hasText: 'Intégrés' }).waitFor();
  await add.locator('.addlib__item', { hasText: model }).first().click();
  await add.locator('.form__title', { hasText: model }).waitFor();
  if (mode) await add.locator('#add-mode').selectOption(mode);
  await add.locator('#add-count').fill(String(count));
  await add.locator('#add-name').fill(name);
  await add.locator('button', { hasText: `Ajouter ${count} appareils` }).click();
  await add.waitFor({ state: 'detached' });
}

/** Drags the programmer's dimmer fader to its right end. */
async function dimmerFull() {
  const { page } = app;
  await page.locator('.p1feat__btn[data-tab="intensity"]').click();
  const fader = page.locator('input[data-attr="dimmer"]');
  const box = await fader.boundingBox();
  await page.mouse.move(box.x + 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 1, box.y + box.height / 2, { steps: 10 });
  await page.mouse.up();
}

/** Selects fixtures by clicking their marks in the sky view, Shift for the others. */
async function pick(...ids) {
  const { page } = app;
  // A click on the empty floor drops the selection first.
  await page.locator('svg.plan__svg').first().click({ position: { x: 8, y: 8 } });
  await page.locator('.p1sel .muted', { hasText: 'Aucune sélection' }).waitFor();
  for (const [i, id] of ids.entries()) {
    await page.locator(`.sky [data-fixture="${id}"], [data-fixture="${id}"]`).first().click(i ? { modifiers: ['Shift'] } : {});
  }
  await until(async () => (await page.locator('.p1sel__chip').count()) === ids.length, `${ids.length} fixtures selected`);
}

/** Records the programmer's look into executor 1 from the record dialog. */
async function record(name, first) {
  const { page } = app;
  await page.locator('.p1head button', { hasText: 'Enregistrer…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Enregistrer la scène' });
  await dialog.waitFor();
  await dialog.getByRole('textbox').fill(name);
  await dialog.getByRole('combobox', { name: 'Fondu' }).selectOption({ label: 'direct' });
  if (first) await dialog.locator('.rtile:has(b:text-is("EXÉ 1"))').click();
  await shot(`record-${name}`);
  await dialog.getByRole('button', { name: 'Enregistrer', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
}

test('a first evening: patch, output, program, record, play, save, new show, open, reload', { skip }, async () => {
  const { page } = app;

  // 1. Four fixtures from the built-in catalogue, seen in the patch dialog.
  await addFixtures('Beam 350W 17R', null, 2, 'Lyre');
  await toast(page, '2 × Beam 350W 17R ajoutés (univers 1, canaux 1 à 32).');
  await addFixtures('NanoKolor', '4', 2, 'Par');
  await toast(page, '2 × NanoKolor ajoutés (univers 1, canaux 33 à 40).');
  const patched = await until(async () => {
    const s = await invoke('get_show');
    return s?.fixtures?.length === 4 ? s : null;
  }, 'four fixtures in the backend');
  assert.deepEqual(
    patched.fixtures.map((f) => [f.id, f.name, f.universe, f.address]),
    [[1, 'Lyre 1', 1, 1], [2, 'Lyre 2', 1, 17], [3, 'Par 1', 1, 33], [4, 'Par 2', 1, 37]],
  );
  await page.keyboard.press('Control+p');
  const patch = page.locator('[data-frame="patch"]');
  await patch.locator('.dialog__head', { hasText: '4 appareils' }).waitFor();
  await until(async () => (await patch.locator('tbody tr').count()) === 4, 'four rows');
  await patch.locator('.dialog__foot', { hasText: '40 canaux utilisés' }).waitFor();
  await shot('1-patch');
  await dialogTakesKeys(page);
  await page.keyboard.press('Escape');
  await patch.waitFor({ state: 'detached' });

  // 2. A unicast node on loopback for universe 1: frames reach it.
  await menuPick(page, 'Réglages', 'Sorties DMX (Art-Net, USB)…');
  const outputs = page.locator('[data-frame="artnet"]');
  await outputs.locator('button', { hasText: '+ Ajouter un boîtier' }).click();
  const form = outputs.locator('section.form');
  await form.locator('#node-name').fill('Scène');
  await form.locator('#node-ip').fill(NODE_IP);
  await form.locator('#node-ustart').fill('1');
  await form.locator('#node-artnet').fill('0');
  const saved = await until(async () => {
    const n = (await invoke('get_artnet_config')).nodes.find((x) => x.name === 'Scène');
    return n?.ip === NODE_IP && n.universeStart === 1 ? n : null;
  }, 'the node saved in the backend');
  assert.deepEqual([saved.universeCount, saved.artnetStart, saved.mode, saved.enabled], [1, 0, 'unicast', true]);
  await form.locator('.state--sending', { hasText: `Envoi vers ${NODE_IP}:6454` }).waitFor();
  const first = await onWire(dark, 'frames of universe 1 at the node');
  assert.equal(first.length, 512);
  // The node's state counts the frames it is sent.
  await form.locator('.state--sending', { hasText: /[1-9]\d* trames\/s/ }).waitFor({ timeout: 15000 });
  await shot('2-outputs');
  await outputs.locator('.dialog__foot button', { hasText: 'Fermer' }).click();
  await outputs.waitFor({ state: 'detached' });

  // 3. All four picked in the sky view, dimmer up, red from the programmer's colours.
  await pick(1, 2, 3, 4);
  await dimmerFull();
  await inEngine({ '1.dimmer': 65535, '2.dimmer': 65535, '3.dimmer': 65535, '4.dimmer': 65535 }, 'dimmers up');
  await page.locator('.tile[data-sc="pool:color:Rouge"]').click();
  await inEngine({ '3.red': 65535, '3.green': 0, '3.blue': 0, '4.red': 65535 }, 'pars red');
  await onWire({ [BEAM_DIMMER[0]]: 255, [BEAM_DIMMER[1]]: 255, ...parLook(255, 0, 0) }, 'the red look on the wire');
  await shot('3-programmer');

  // 4. Recorded as a scene of executor 1; the programmer emptied; a second look.
  await record('Rouge', true);
  await toast(page, '« Rouge » enregistrée et ajoutée à l\'exécuteur 1.');
  await strip().locator('.exec__cue', { hasText: '▸ 1/1' }).waitFor();
  // Nothing plays yet and the programmer is empty: the stage goes dark.
  await onWire(dark, 'dark once recorded');

  await pick(3, 4);
  await dimmerFull();
  await page.locator('.tile[data-sc="pool:color:Vert"]').click();
  await onWire({ ...parLook(0, 255, 0), [BEAM_DIMMER[0]]: 0 }, 'the green look on the wire');
  // The page's clear action empties the engine's programmer.
  await page.locator('.p1head button', { hasText: 'Tout effacer' }).click();
  await onWire(dark, 'dark after clearing the programmer');
  assert.deepEqual(app.of('clear_values').at(-1).args, { fixtures: null });
  await pick(3, 4);
  await dimmerFull();
  await page.locator('.tile[data-sc="pool:color:Vert"]').click();
  await onWire(parLook(0, 255, 0), 'the green look again');
  await record('Vert', false);
  await toast(page, '« Vert » enregistrée et ajoutée à l\'exécuteur 1.');
  await strip().locator('.exec__cue', { hasText: /\/2/ }).waitFor();
  await onWire(dark, 'dark once the second is recorded');

  const go = strip().getByRole('button', { name: 'GO' });
  await go.click();
  await strip().locator('.exec__playing', { hasText: 'Rouge' }).waitFor();
  await onWire({ [BEAM_DIMMER[0]]: 255, [BEAM_DIMMER[1]]: 255, ...parLook(255, 0, 0) }, 'GO plays the red cue');
  await go.click();
  await strip().locator('.exec__playing', { hasText: 'Vert' }).waitFor();
  await onWire({ [BEAM_DIMMER[0]]: 0, [BEAM_DIMMER[1]]: 0, ...parLook(0, 255, 0) }, 'GO plays the green cue');
  await shot('4-playing');

  const blackout = page.locator('[data-sc="blackout"]');
  await blackout.click();
  await blackout.filter({ hasText: 'BLACKOUT ACTIF' }).waitFor();
  await onWire(parLook(0, 255, 0, 0), 'blackout drops the dimmers');
  await shot('4-blackout');
  await blackout.click();
  await onWire(parLook(0, 255, 0), 'back from blackout');
  const gm = page.getByRole('slider', { name: 'Grand master' });
  await gm.focus();
  await page.keyboard.press('End');
  await onWire(parLook(0, 255, 0, 0), 'grand master at 0');
  await page.keyboard.press('Home');
  await onWire(parLook(0, 255, 0), 'grand master at full');

  // 5. Saved, a new show, then the file opened again. A look is left in the
  // programmer on purpose: the new show must not light it.
  await pick(1);
  await dimmerFull();
  await onWire({ [BEAM_DIMMER[0]]: 255 }, 'the programmer over the playback');
  const path = join(app.data, '..', 'Premier bal.brivane');
  await menuPick(page, 'Show', 'Infos du show…');
  await page.getByLabel('Nom du show').fill('Premier bal');
  await page.getByRole('button', { name: 'Valider' }).click();
  await page.locator('.showline__name', { hasText: 'Premier bal' }).waitFor();
  const status = await page.evaluate((p) => window.__brivaneFiles.saveShowTo(p), path);
  assert.equal(status.dirty, false);
  await toast(page, 'Show enregistré dans Premier bal.brivane');
  const file = JSON.parse(readFileSync(path, 'utf8'));
  assert.equal(file.fixtures.length, 4);
  assert.deepEqual(file.scenes.map((s) => s.name), ['Rouge', 'Vert']);
  assert.equal(file.executors.find((e) => e.id === 1).cues.length, 2);

  await page.locator('body').click({ position: { x: 5, y: 300 } });
  await page.keyboard.press('Control+n');
  const ask = page.locator('.overlay--top [role="alertdialog"]');
  await ask.waitFor();
  await ask.getByRole('button', { name: 'Nouveau show' }).click();
  await page.locator('.showline__name', { hasText: 'Nouveau show' }).waitFor();
  await until(async () => (await invoke('get_show')).fixtures.length === 0, 'an empty show in the backend');
  // Nothing of the old show is lit: neither its programmer nor its playback.
  await onWire(dark, 'dark after a new show');
  const empty = await invoke('get_output');
  // Only the LED tubes' pixels are left (ids from 100000), all without colour.
  const lit = Object.entries(empty).filter(([k, v]) => Number(k.split('.')[0]) < 100000 || (/\.(red|green|blue)$/.test(k) && v !== 0));
  assert.deepEqual(lit, [], 'nothing lit after a new show');
  await strip().locator('.exec__cue', { hasText: 'vide' }).waitFor();
  assert.equal((await invoke('get_status')).executors.find((e) => e.id === 1).current, null);
  await shot('5-new-show');

  const opened = await page.evaluate((p) => window.__brivaneFiles.openShowPath(p).then((d) => d.name), path);
  assert.equal(opened, 'Premier bal');
  await toast(page, 'Show « Premier bal » ouvert.');
  const back = await until(async () => {
    const s = await invoke('get_show');
    return s.fixtures.length === 4 ? s : null;
  }, 'the patch back in the backend');
  assert.deepEqual(back.fixtures.map((f) => [f.name, f.address]), [['Lyre 1', 1], ['Lyre 2', 17], ['Par 1', 33], ['Par 2', 37]]);
  assert.deepEqual(back.scenes.map((s) => s.name), ['Rouge', 'Vert']);
  assert.equal(back.executors.find((e) => e.id === 1).cues.length, 2);
  await strip().locator('.exec__cue', { hasText: /\/2/ }).waitFor();
  // Opened, nothing plays and the programmer is empty.
  await onWire(dark, 'dark after opening');
  assert.deepEqual(await page.locator('.p1sel__chip').count(), 0);
  await go.click();
  await strip().locator('.exec__playing', { hasText: 'Rouge' }).waitFor();
  await onWire({ [BEAM_DIMMER[0]]: 255, ...parLook(255, 0, 0) }, 'the opened show plays');
  await shot('5-opened');

  // 6. A reload keeps the show, its playback, its output, and the desk's
  // controls as the engine holds them: grand master at half, blackout on.
  await gm.focus();
  for (let i = 0; i < 5; i++) await page.keyboard.press('Shift+ArrowDown');
  await page.locator('.gm__pct', { hasText: '50 %' }).waitFor();
  await blackout.click();
  await blackout.filter({ hasText: 'BLACKOUT ACTIF' }).waitFor();
  await onWire(parLook(255, 0, 0, 0), 'blackout before the reload');
  await page.reload();
  await ready(app);
  await page.locator('.showline__name', { hasText: 'Premier bal' }).waitFor();
  await strip().locator('.exec__playing', { hasText: 'Rouge' }).waitFor();
  await blackout.filter({ hasText: 'BLACKOUT ACTIF' }).waitFor();
  await page.locator('.gm__pct', { hasText: '50 %' }).waitFor();
  await strip().locator('.exec__pct', { hasText: '100 %' }).waitFor();
  await shot('6-reloaded-blackout');
  await onWire(parLook(255, 0, 0, 0), 'still blacked out after a reload');
  await blackout.click();
  await onWire({ [PAR[0]]: half, [PAR[1]]: half, [PAR[0] + 1]: 255 }, 'the half grand master after a reload');
  await gm.focus();
  await page.keyboard.press('Home');
  await onWire({ [BEAM_DIMMER[0]]: 255, ...parLook(255, 0, 0) }, 'still playing after a reload');
  await inEngine({ '3.red': 65535, '1.dimmer': 65535 }, 'the engine plays after a reload');
  await go.click();
  await strip().locator('.exec__playing', { hasText: 'Vert' }).waitFor();
  await onWire({ [BEAM_DIMMER[0]]: 0, ...parLook(0, 255, 0) }, 'GO after a reload');
  await shot('6-reloaded');
  assert.ok(node.count < 20000, `bounded traffic: ${node.count} frames`);
  assert.deepEqual(app.errors, []);
  // No call of the whole evening was refused by the backend (the update
  // check has no network here).
  assert.deepEqual(app.refused.filter((r) => r.cmd !== 'update_check'), []);
});
