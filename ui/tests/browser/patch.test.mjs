// Adding fixtures from a generated fixture library, the patch table and the
// outputs dialog, against the real program: every step is checked in the
// backend (get_show, get_artnet_config) or on the wire (an Art-Net node
// played by a UDP socket on loopback).
import { test as nodeTest, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateRawSync } from 'node:zlib';
import { backend, binary, dialogTakesKeys, launchBrowser, menuPick, ready, shots, skip, startApp, toast, until } from './app.mjs';
import { ARTNET_ID, startArtnetNode } from './artnetNode.mjs';
import { inPrivateNetwork } from './privateNet.mjs';

// The node's poll reply goes back to the program's port 6454; other tests'
// programs on that port would share it, so these tests run in a network of
// their own.
const isolated = existsSync(binary) && inPrivateNetwork(import.meta.url);
const test = isolated || skip ? nodeTest : () => {};

// ---- a small library in the library's own format ----

const ch = (list) => list.split(' ').map((k) => (k.endsWith('~') ? { attr: k.slice(0, -1), fine: true } : { attr: k }));
const profile = (id, maker, model, kind, modes) => ({
  id, maker, model, kind, source: 'Bibliothèque de test', modes, defaultMode: modes[0].id,
  defaults: { dimmer: 0 }, intensity: ['dimmer'], controls: [], columns: [],
});
const wash = profile('testlux-wash-zoom', 'Testlux', 'Wash Zoom', 'wash', [
  { id: '8', name: '8 canaux', channels: ch('pan tilt dimmer red green blue white strobe') },
  { id: '12', name: '12 canaux', channels: ch('pan pan~ tilt tilt~ dimmer red green blue white strobe zoom ptSpeed') },
]);
const spot = profile('testlux-spot-1', 'Testlux', 'Spot Un', 'spot', [{ id: '6', name: '6 canaux', channels: ch('pan tilt dimmer color gobo strobe') }]);
// Stored fine, but not a profile: its modes are missing.
const broken = { id: 'testlux-broken', maker: 'Testlux', model: 'Cassé' };

function writeLibrary(folder) {
  mkdirSync(folder, { recursive: true });
  const blobs = [];
  const items = [];
  let offset = 0;
  for (const [p, modes, extra] of [[wash, '8/12', 'projecteur'], [spot, '6', ''], [broken, '4', '']]) {
    const bytes = deflateRawSync(Buffer.from(JSON.stringify(p)));
    items.push([p.id, p.maker, p.model, p.kind ?? 'wash', modes, offset, bytes.length, extra]);
    blobs.push(bytes);
    offset += bytes.length;
  }
  // A twin of a built-in profile by maker and model: never listed.
  items.push(['lib-nanokolor', 'STARWAY', 'Nano-Kolor', 'par', '9', 0, 0, '']);
  writeFileSync(join(folder, 'index.json'), JSON.stringify({ built: 'test', compression: 'deflate-raw', items }));
  writeFileSync(join(folder, 'profiles.dat'), Buffer.concat(blobs));
}

// ---- an Art-Net node on loopback: it records ArtDmx and answers ArtPoll ----

const NODE_IP = '127.0.0.7';

function pollReply(shortName) {
  const b = Buffer.alloc(239);
  ARTNET_ID.copy(b, 0);
  b.writeUInt16LE(0x2100, 8);
  NODE_IP.split('.').forEach((x, i) => (b[10 + i] = Number(x)));
  b.writeUInt16LE(6454, 14);
  b.write(shortName, 26, 'latin1');
  b.write(`${shortName} de test`, 44, 'latin1');
  b.writeUInt16BE(1, 172);
  b[174] = 0x80; // port 1 can output
  b[190] = 0; // its Art-Net universe 0
  return b;
}

async function startNode() {
  const frames = [];
  let polls = 0;
  const { close } = await startArtnetNode(NODE_IP, {
    onDmx: (universe, data) => {
      if (frames.length < 400) frames.push({ universe, data });
    },
    onPoll: (reply) => {
      if (polls++ < 20) reply(pollReply('Noeud test'));
    },
  });
  return { frames, polls: () => polls, close };
}

let browser;
let app;
let node;

before(async () => {
  if (skip || !isolated) return;
  node = await startNode();
  browser = await launchBrowser();
  app = await startApp(browser.context, { seed: (data) => writeLibrary(join(data, 'library')) });
  await ready(app);
});

after(async () => {
  await app?.close();
  await browser?.close();
  await node?.close();
});

const invoke = (cmd, args) => backend(app.page, cmd, args);

const mod = process.platform === 'darwin' ? 'Meta' : 'Control';

test('search the library, add ten fixtures, patch them, make and see an overlap, remove two', { skip }, async () => {
  const { page } = app;
  await page.keyboard.press(`${mod}+Shift+A`);
  const add = page.locator('[data-frame="add"]');
  await add.waitFor();
  await add.locator('.label', { hasText: 'BIBLIOTHÈQUE · 4 APPAREILS' }).waitFor();

  // The opening searches the whole library; the twin of a built-in profile is left out.
  await add.locator('.addlib__head', { hasText: 'Bibliothèque Daslight / Sunlite' }).waitFor();
  await add.locator('.addlib__item', { hasText: 'Spot Un' }).waitFor();
  assert.equal(await add.locator('.addlib__item', { hasText: 'Nano-Kolor' }).count(), 0);
  await page.screenshot({ path: join(shots, 'add-dialog-all.png') });

  // The search field has the focus; typing searches the library.
  await page.keyboard.type('testlux');
  const hits = add.locator('.addlib__item');
  await until(async () => (await hits.count()) === 3, 'three Testlux hits');

  // A stored entry that is not a profile: a toast, and the choice stays.
  await add.locator('.addlib__item', { hasText: 'Cassé' }).click();
  await toast(page, "Impossible de lire Cassé : ce n'est pas un profil d'appareil.");
  assert.match(await add.locator('.form__title').textContent(), /Beam 350W 17R/);

  // The type filter narrows the search in the backend too.
  await add.locator('.chip', { hasText: /^Lyres$/ }).click();
  await until(async () => (await hits.count()) === 3, 'movers filter keeps the wash, the spot and the broken wash');
  await add.locator('.chip', { hasText: /^Tous$/ }).click();

  await add.locator('.addlib__item', { hasText: 'Wash Zoom' }).click();
  await add.locator('.form__title', { hasText: 'Wash Zoom' }).waitFor();
  assert.equal(await add.locator('.addlib__item.node--sel').textContent(), 'Wash ZoomTestlux · Lyre wash · 8 / 12 canaux');
  await add.locator('#add-mode').selectOption('12');
  const count = add.locator('#add-count');
  await count.fill('10');
  await add.locator('.note', { hasText: '12 canaux par appareil · canaux 1 à 120' }).waitFor();
  // Out of bounds: marked, not taken.
  await count.fill('65');
  assert.match(await count.getAttribute('class'), /input--bad/);
  await add.locator('.note', { hasText: 'canaux 1 à 120' }).waitFor();
  await count.fill('10');
  await add.locator('#add-name').fill('Wash');
  assert.equal(await add.locator('.map__cell').count(), 10);
  await add.locator('.note.warn', { hasText: "Aucun boîtier Art-Net actif n'envoie l'univers 1" }).waitFor({ state: 'detached' });
  await page.screenshot({ path: join(shots, 'add-dialog.png') });

  await add.locator('button', { hasText: 'Ajouter 10 appareils' }).click();
  await toast(page, '10 × Wash Zoom ajoutés (univers 1, canaux 1 à 120). Ils sont sélectionnés.');
  await add.waitFor({ state: 'detached' });

  const backendShow = () => invoke('get_show');
  const shown = await until(async () => {
    const s = await backendShow();
    return s?.fixtures?.length === 10 ? s : null;
  }, 'ten fixtures in the backend');
  assert.deepEqual(
    shown.fixtures.map((f) => [f.id, f.name, f.profile, f.mode, f.universe, f.address]),
    Array.from({ length: 10 }, (_, i) => [i + 1, `Wash ${i + 1}`, 'testlux-wash-zoom', '12', 1, 1 + 12 * i]),
  );
  assert.deepEqual(shown.profiles.map((p) => p.id), ['testlux-wash-zoom']);

  // The patch table.
  await page.keyboard.press(`${mod}+P`);
  const patch = page.locator('[data-frame="patch"]');
  await patch.waitFor();
  const rows = patch.locator('tbody tr');
  await until(async () => (await rows.count()) === 10, 'ten rows');
  await patch.locator('.dialog__foot', { hasText: '120 canaux utilisés · enregistré automatiquement' }).waitFor();
  await patch.locator('.dialog__head', { hasText: '10 appareils' }).waitFor();

  // Wash 2 onto the channels of Wash 1: both are marked.
  const address2 = patch.getByLabel('Adresse de Wash 2');
  await address2.fill('5');
  await patch.locator('.dialog__head', { hasText: '10 appareils · 2 à corriger' }).waitFor();
  await patch.locator('td.bad', { hasText: '1–12 · chevauche Wash 2' }).waitFor();
  await patch.locator('td.bad', { hasText: '5–16 · chevauche Wash 1' }).waitFor();
  // A number past the universe is marked and not sent.
  await address2.fill('600');
  assert.match(await address2.getAttribute('class'), /input--bad/);
  await until(async () => (await backendShow()).fixtures[1].address === 5, 'the overlap saved, 600 never sent');
  await page.screenshot({ path: join(shots, 'patch-dialog.png') });
  await address2.press('Tab');
  assert.equal(await address2.inputValue(), '5');

  // Tick Wash 3 to Wash 5 with Shift and set them to "Ambiance".
  await patch.getByLabel('Cocher Wash 3').click();
  await patch.getByLabel('Cocher Wash 5').click({ modifiers: ['Shift'] });
  await patch.locator('.pbulk', { hasText: '3 cochés' }).waitFor();
  await patch.locator('.pbulk .chip', { hasText: /^Ambiance$/ }).click();
  await patch.locator('.dialog__head', { hasText: '3 réglés à part pour la page auto' }).waitFor();
  await patch.getByLabel('Page auto de Wash 4 : Ambiance').click();
  await page.locator('.ctxmenu .aumenu').waitFor();
  await page.screenshot({ path: join(shots, 'patch-ticked.png') });
  await page.keyboard.press('Escape');
  await page.locator('.ctxmenu').waitFor({ state: 'detached' });
  assert.equal(await patch.count(), 1, 'Escape closes the menu, not the dialog');
  await until(async () => {
    const s = await backendShow();
    return s.fixtures.filter((f) => JSON.stringify(f.autoUse) === '["intensity"]').map((f) => f.id).join() === '3,4,5';
  }, 'auto-use of three fixtures saved');

  // Remove two: each asks first.
  for (const name of ['Wash 9', 'Wash 10']) {
    await patch.getByLabel(`Retirer ${name}`, { exact: true }).click();
    const confirm = page.locator('[role="alertdialog"]');
    await confirm.locator('text=' + `Retirer ${name} du show ?`).waitFor();
    await confirm.locator('button', { hasText: 'Retirer' }).click();
    await confirm.waitFor({ state: 'detached' });
  }
  await until(async () => (await rows.count()) === 8, 'eight rows');
  const after = await until(async () => {
    const s = await backendShow();
    return s.fixtures.length === 8 ? s : null;
  }, 'eight fixtures in the backend');
  assert.deepEqual(after.fixtures.map((f) => f.name), ['Wash 1', 'Wash 2', 'Wash 3', 'Wash 4', 'Wash 5', 'Wash 6', 'Wash 7', 'Wash 8']);

  await dialogTakesKeys(page);
  await page.keyboard.press('Escape');
  await patch.waitFor({ state: 'detached' });
  assert.deepEqual(app.errors, []);
});

test('outputs: a unicast node on loopback, a refused save, a test pattern on the wire, discovery', { skip }, async () => {
  const { page } = app;
  await menuPick(page, 'Réglages', 'Sorties DMX (Art-Net, USB)…');
  const dlg = page.locator('[data-frame="artnet"]');
  await dlg.locator('.node', { hasText: 'Lumières' }).waitFor();

  await dlg.locator('button', { hasText: '+ Ajouter un boîtier' }).click();
  const form = dlg.locator('section.form');
  await form.getByLabel('Nom', { exact: true }).waitFor();
  assert.equal(await form.getByLabel('Nom', { exact: true }).inputValue(), 'Nouveau boîtier');
  await form.locator('#node-ip').fill(NODE_IP);
  await form.getByLabel('Nom', { exact: true }).fill('Banc');
  const saved = await until(async () => {
    const c = await invoke('get_artnet_config');
    const n = c.nodes.find((x) => x.name === 'Banc');
    return n?.ip === NODE_IP ? n : null;
  }, 'the node saved in the backend');
  assert.deepEqual([saved.universeStart, saved.universeCount, saved.artnetStart, saved.mode, saved.enabled], [22, 1, 0, 'unicast', true]);
  await form.locator('.state--sending', { hasText: `Envoi vers ${NODE_IP}:6454` }).waitFor();

  // A name the backend refuses: its text in the foot, its settings unchanged.
  await form.getByLabel('Nom', { exact: true }).fill('  ');
  await dlg.locator('.dialog__foot .bad', { hasText: 'Chaque boîtier doit avoir un nom' }).waitFor();
  assert.equal((await invoke('get_artnet_config')).nodes.find((x) => x.id === saved.id).name, 'Banc');
  await form.getByLabel('Nom', { exact: true }).fill('Banc');
  await dlg.locator('.dialog__foot .bad').waitFor({ state: 'detached' });
  // Universe count out of bounds: marked, not sent.
  await form.locator('#node-ucount').fill('0');
  assert.match(await form.locator('#node-ucount').getAttribute('class'), /input--bad/);

  // The white test pattern reaches the node: every pixel channel at half level.
  node.frames.length = 0;
  await form.locator('button', { hasText: 'Blanc 50 %' }).click();
  await form.locator('button.btn--goldline', { hasText: 'Blanc 50 %' }).waitFor();
  const frame = await until(() => node.frames.find((f) => f.universe === 0 && f.data.length === 512 && f.data[0] > 0), 'a white frame');
  const half = frame.data[0];
  assert.ok(half >= 126 && half <= 129, `half level, got ${half}`);
  assert.ok(frame.data.subarray(0, 510).every((v) => v === half));
  assert.deepEqual((await invoke('get_status')).tests, [[saved.id, 'white']]);
  await form.locator('button', { hasText: 'Blanc 50 %' }).click();
  await until(async () => (await invoke('get_status')).tests.length === 0, 'the pattern clicked again stops');

  // The node answers the poll that "Rechercher" sends to its address.
  await dlg.locator('button', { hasText: 'Rechercher' }).click();
  const row = dlg.locator(`.found__row[data-ip="${NODE_IP}"]`);
  await until(async () => {
    if (await row.count()) return true;
    if (!(await dlg.locator('button', { hasText: 'Recherche…' }).count())) await dlg.locator('button', { hasText: 'Rechercher' }).click();
    return false;
  }, 'the node in the found list');
  assert.ok(node.polls() > 0);
  assert.match(await row.textContent(), /Noeud test.*sorties Art-Net 0.*Utiliser pour « Banc »/);
  await form.locator('.badge', { hasText: 'Boîtier détecté : Noeud test' }).waitFor();
  await page.screenshot({ path: join(shots, 'outputs-dialog.png') });

  // The USB form shows its ports and saves its settings.
  await dlg.locator('.node[data-node="usb"]').click();
  await dlg.locator('section.form[aria-label="Réglages du boîtier DMX USB"]').waitFor();
  await dlg.locator('.seg__btn', { hasText: 'Open DMX' }).click();
  await dlg.locator('#usb-universe').fill('3');
  await until(async () => {
    const u = (await invoke('get_artnet_config')).usb;
    return u.kind === 'openDmx' && u.universe === 3;
  }, 'USB settings saved');
  await page.screenshot({ path: join(shots, 'outputs-usb.png') });

  await dlg.locator('.dialog__foot button', { hasText: 'Fermer' }).click();
  await dlg.waitFor({ state: 'detached' });
  assert.deepEqual(app.errors, []);
});

test('a library that breaks: a failing search keeps its hits, a missing library says so', { skip }, async () => {
  const { page } = app;
  const folder = join(app.data, 'library');
  const fixturesBefore = (await invoke('get_show')).fixtures.length;
  await page.keyboard.press(`${mod}+Shift+A`);
  const add = page.locator('[data-frame="add"]');
  await add.locator('.addlib__item', { hasText: 'Spot Un' }).waitFor();
  const search = add.getByLabel('Chercher un appareil');
  await search.fill('');

  writeFileSync(join(folder, 'index.json'), '{ "items": [');
  await search.fill('spot');
  await add.locator('.note.bad.small', { hasText: 'Index illisible' }).waitFor();
  assert.equal(await add.locator('.addlib__item', { hasText: 'Spot Un' }).count(), 1);

  unlinkSync(join(folder, 'index.json'));
  await dialogTakesKeys(page);
  await page.keyboard.press('Escape');
  await add.waitFor({ state: 'detached' });
  await page.keyboard.press(`${mod}+Shift+A`);
  await add.locator('.note.warn.small', {
    hasText: 'Bibliothèque absente : copie le dossier « library » dans le dossier de l\'application.',
  }).waitFor();
  assert.equal(await add.locator('.label', { hasText: /^BIBLIOTHÈQUE$/ }).count(), 1);
  assert.equal(await add.locator('.note.bad').count(), 0);
  await page.screenshot({ path: join(shots, 'add-dialog-nolibrary.png') });
  await add.locator('button', { hasText: 'Annuler' }).click();
  await add.waitFor({ state: 'detached' });
  assert.equal((await invoke('get_show')).fixtures.length, fixturesBefore);
  assert.deepEqual(app.errors, []);
});
