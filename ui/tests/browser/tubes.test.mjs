// The LED tubes dialog against the real program: a generated table, a refused
// value, the range fit of the tube node and the wiring tests, each checked in
// the backend (get_tubes_config, get_artnet_config, tube_preview) or on the
// wire (an Art-Net node played by a UDP socket on loopback).
import { test as nodeTest, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { backend, binary, dialogTakesKeys, launchBrowser, ready, shots, skip, startApp, until } from './app.mjs';
import { startArtnetNode } from './artnetNode.mjs';
import { inPrivateNetwork } from './privateNet.mjs';

// The loopback node must hear this program alone.
const isolated = existsSync(binary) && inPrivateNetwork(import.meta.url);
const test = isolated || skip ? nodeTest : () => {};
const NODE_IP = '127.0.0.9';

// The latest ArtDmx data per Art-Net universe.
async function startNode() {
  const latest = new Map();
  let count = 0;
  const { close } = await startArtnetNode(NODE_IP, {
    onDmx: (universe, data) => {
      count++;
      latest.set(universe, Buffer.from(data));
    },
  });
  return { latest, count: () => count, close };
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
  await app.page.waitForFunction(() => window.__brivaneTest?.showStore.getState().loaded === true, null, { timeout: 15000 });
});

after(async () => {
  await app?.close();
  await browser?.close();
  await node?.close();
});

const call = (method, ...args) =>
  app.page.evaluate(async ([m, a]) => {
    const v = await window.__brivaneTest.api[m](...a);
    return v instanceof Uint8Array ? Array.from(v) : v;
  }, [method, args]);

// A toast shown at some point: the range fit's toast may follow the generation's at once.
const toasted = (text) =>
  app.page.waitForFunction((t) => window.__toasts.includes(t), text, { timeout: 10000 }).catch(async () => {
    throw new Error(`no toast "${text}"; shown: ${await app.page.evaluate(() => JSON.stringify(window.__toasts))}`);
  });

const mod = process.platform === 'darwin' ? 'Meta' : 'Control';
const sameJson = (a, b) => JSON.stringify(a) === JSON.stringify(b);

test('generate a table, fit the node to it, refuse a wrong value, run the wiring tests', { skip }, async () => {
  const { page } = app;
  const dlg = page.locator('[data-frame="tubes"]');
  // Without its IP the tube node says so, with the state the backend reports.
  await page.keyboard.press(`${mod}+T`);
  await dlg.locator('.mono', { hasText: 'IP à renseigner' }).waitFor();
  await dlg.locator('.note.warn', { hasText: "Renseigner l'adresse IP du boîtier" }).waitFor();
  await dialogTakesKeys(page);
  await page.keyboard.press('Escape');
  await dlg.waitFor({ state: 'detached' });

  // The tube node sends to the loopback node.
  const artnet = await call('getArtnetConfig');
  await call('setArtnetConfig', { ...artnet, nodes: artnet.nodes.map((n) => (n.id === 'tubes' ? { ...n, ip: NODE_IP } : n)) });

  await page.keyboard.press(`${mod}+T`);
  await dlg.waitFor();
  await dialogTakesKeys(page);
  await dlg.locator('.note.warn', { hasText: "Renseigner l'adresse IP du boîtier" }).waitFor({ state: 'detached' });
  const summary = dlg.locator('.tubes__summary');
  await summary.filter({ hasText: '26 tubes · 3120 LED · univers 0 à 18' }).waitFor();
  await dlg.locator('.mono', { hasText: NODE_IP }).waitFor();
  await page.screenshot({ path: join(shots, 'tubes-dialog.png') });

  // The generator: four serpentine tubes of 60 LEDs from Art-Net universe 30.
  await dlg.locator('#gen-count').fill('4');
  await dlg.locator('#gen-led').fill('60');
  await dlg.locator('#gen-dir').selectOption('serpentine');
  await dlg.locator('#gen-universe').fill('30');
  const gen = dlg.locator('button', { hasText: 'Générer la table' });
  await gen.click();
  const confirmBtn = dlg.locator('button', { hasText: 'Confirmer : remplacer la table' });
  await confirmBtn.waitFor();
  assert.equal(app.of('generate_tubes').length, 0, 'the first press on a filled table only arms the button');
  await confirmBtn.click();
  await toasted('Table de câblage générée.');
  const stored = await until(async () => {
    const c = await call('getTubesConfig');
    return c.tubes.length === 4 ? c : null;
  }, 'four tubes in the backend');
  assert.deepEqual(
    stored.tubes.map((t) => [t.name, t.zone, t.pos, t.led, t.dir, t.universe, t.address]),
    [
      ['Tube 1', 'matrix', 1, 60, 'up', 30, 1],
      ['Tube 2', 'matrix', 2, 60, 'down', 30, 181],
      ['Tube 3', 'matrix', 3, 60, 'up', 30, 361],
      ['Tube 4', 'matrix', 4, 60, 'down', 31, 31],
    ],
  );
  assert.deepEqual(stored.generator, { ...stored.generator, count: 4, led: 60, dir: 'serpentine', universe: 30 });
  await summary.filter({ hasText: '4 tubes · 240 LED · univers 30 à 31' }).waitFor();
  // The tube node did not send universes 30 and 31: it is moved to them.
  await toasted('« Tubes LED » envoie maintenant les univers Art-Net 30 à 31.');
  const moved = (await call('getArtnetConfig')).nodes.find((n) => n.id === 'tubes');
  assert.equal(moved.artnetStart, 30);
  assert.equal(moved.universeCount, 2);
  assert.equal(moved.ip, NODE_IP);
  assert.equal(await dlg.locator('.tubes__fit').count(), 0);

  // A name typed key by key goes out once, after the last key.
  const saves = app.of('set_tubes_config').length;
  const name = dlg.locator('tr[data-tube="0"] input[aria-label="Nom"]');
  await name.fill('');
  await name.pressSequentially('Gauche', { delay: 30 });
  await until(async () => (await call('getTubesConfig')).tubes[0].name === 'Gauche', 'the name in the backend');
  assert.equal(app.of('set_tubes_config').length, saves + 1, 'one save for the whole name');
  // The save reaches the stored settings, not only the backend's memory.
  assert.equal(JSON.parse(readFileSync(join(app.data, 'tubes.json'), 'utf8')).tubes[0].name, 'Gauche');

  // An added tube follows the last one; put on the channels and the place of
  // another, it draws the backend's warnings, channels first.
  await dlg.locator('button', { hasText: '+ Ajouter un tube' }).click();
  const added = await until(async () => (await call('getTubesConfig')).tubes[4], 'the added tube in the backend');
  assert.deepEqual(added, { name: 'Tube 5', zone: 'matrix', pos: 5, led: 60, dir: 'down', universe: 32, address: 1 });
  await dlg.locator('tr[data-tube="4"] input[aria-label="Place"]').fill('1');
  await dlg.locator('tr[data-tube="4"] input[aria-label="Univers"]').fill('30');
  const warnings = dlg.locator('.tubes__msgs > .note.warn');
  await warnings.filter({ hasText: 'utilisent les mêmes canaux' }).waitFor();
  assert.deepEqual(await warnings.allTextContents(), [
    '« Gauche » et « Tube 5 » utilisent les mêmes canaux',
    '« Gauche » et « Tube 5 » sont à la même place (1)',
  ]);
  await dlg.locator('.tubes__foot').scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(shots, 'tubes-table.png') });
  await dlg.getByRole('button', { name: 'Supprimer Tube 5' }).click();
  await warnings.first().waitFor({ state: 'detached' });
  assert.equal((await call('getTubesConfig')).tubes.length, 4);

  // A number out of bounds is marked and sends nothing.
  const px = dlg.locator('#tubes-px');
  const before = app.of('set_tubes_config').length;
  await px.fill('171');
  assert.match(await px.getAttribute('class'), /input--bad/);
  await px.blur();
  assert.equal(await px.inputValue(), '170');

  // A table the backend refuses: its text shows, the backend keeps its settings.
  await dlg.locator('#gen-universe').fill('32767');
  await gen.click();
  await confirmBtn.click();
  await dlg.locator('.note.bad', { hasText: '« Tube 4 » : univers trop grand' }).waitFor();
  await page.screenshot({ path: join(shots, 'tubes-refused.png') });
  const kept = await call('getTubesConfig');
  assert.equal(kept.tubes[0].name, 'Gauche');
  assert.equal(kept.tubes[0].universe, 30);
  assert.equal(kept.tubes.length, 4);
  assert.equal(kept.tubes[3].universe, 31, 'the refused table changed nothing');
  assert.ok(app.of('set_tubes_config').length > before);
  // The dialog keeps the refused copy, which the operator mends.
  const univ3 = dlg.locator('tr[data-tube="3"] input[aria-label="Univers"]');
  assert.equal(await univ3.inputValue(), '32768');
  await univ3.fill('31');
  await dlg.locator('.note.bad').waitFor({ state: 'detached' });
  await until(async () => (await call('getTubesConfig')).tubes[0].universe === 32767, 'the mended table in the backend');
  // Now the node does not send the table's range; its fit is refused by the output settings.
  await dlg.locator('.note.warn', { hasText: "Le boîtier « Tubes LED » n'envoie que les univers Art-Net 30 à 31." }).waitFor();
  await dlg.locator('button', { hasText: 'Lui faire envoyer les univers 31 à 32768' }).click();
  await dlg.locator('.note.bad', { hasText: '« Tubes LED » : le logiciel gère les univers 1 à 64' }).waitFor();
  assert.equal((await call('getArtnetConfig')).nodes.find((n) => n.id === 'tubes').artnetStart, 30);
  // Back to the table from universe 30.
  await dlg.locator('#gen-universe').fill('30');
  await gen.click();
  await confirmBtn.click();
  await dlg.locator('.note.bad').waitFor({ state: 'detached' });
  await until(async () => (await call('getTubesConfig')).tubes[3].universe === 31, 'the table from universe 30 again');
  await dlg.locator('.tubes__fit').waitFor({ state: 'detached' });

  // Wiring tests: identify the second tube from its row.
  await dlg.locator('tr[data-tube="1"] button', { hasText: 'Identifier' }).click();
  await until(() => sameJson(app.of('set_tube_test').at(-1)?.args, { test: { type: 'identify', tube: 1 } }), 'identify sent');
  await until(async () => sameJson((await call('getStatus')).tubeTest, { type: 'identify', tube: 1 }), 'identify running');
  await dlg.locator('tr[data-tube="1"].wtable__row--hl').waitFor();
  await dlg.locator('tr[data-tube="1"] button.btn--goldline', { hasText: 'Identifier' }).waitFor();
  const tubes = (await call('getTubesConfig')).tubes;
  const preview = await call('tubePreview');
  assert.equal(preview.length, 3 * tubes.reduce((s, t) => s + t.led, 0));
  const led = (i) => preview.slice(3 * i, 3 * i + 3);
  const first = tubes[0].led;
  assert.deepEqual(led(0), [0, 0, 0]);
  assert.deepEqual(led(first), [255, 0, 0]);
  assert.deepEqual(led(first + 1), [60, 60, 60]);
  assert.deepEqual(led(first + tubes[1].led - 1), [0, 0, 255]);
  // On the wire: the second tube starts at channel 181 of Art-Net universe 30.
  const startCh = tubes[1].address - 1;
  await until(() => {
    const d = node.latest.get(tubes[1].universe);
    return d && sameJson([...d.subarray(startCh, startCh + 6)], [255, 0, 0, 60, 60, 60]);
  }, () => `the identified tube on the wire (${node.count()} frames, ${[...node.latest.keys()]}, ${JSON.stringify([...(node.latest.get(30) ?? [])].slice(170, 200))})`);
  await page.screenshot({ path: join(shots, 'tubes-identify.png') });

  // "Rouge" toggles on and off; "Vert" while "Rouge" runs switches to green.
  const red = dlg.locator('button', { hasText: /^Rouge$/ });
  await red.click();
  await until(async () => sameJson((await call('getStatus')).tubeTest, { type: 'color', rgb: [255, 0, 0] }), 'red running');
  await dlg.locator('button.btn--goldline', { hasText: /^Rouge$/ }).waitFor();
  await until(() => sameJson([...(node.latest.get(30)?.subarray(0, 3) ?? [])], [255, 0, 0]), 'red on the wire');
  // The dialog's front view draws the first tube in red.
  await page.waitForFunction(
    () => {
      const c = document.querySelector('[data-frame="tubes"] canvas.tubesview');
      if (!c || c.clientHeight < 200) return false;
      const r = window.devicePixelRatio || 1;
      const p = (c.clientWidth - 20) / 4;
      const d = c.getContext('2d').getImageData(Math.round((10 + 0.5 * p) * r), Math.round((c.clientHeight / 2) * r), 1, 1).data;
      return d[0] === 255 && d[1] === 0 && d[2] === 0;
    },
    null,
    { timeout: 10000 },
  );
  await page.screenshot({ path: join(shots, 'tubes-red.png') });
  // Colour order goes to the wire: red leaves on the second channel in GRB.
  await dlg.locator('#tubes-order').selectOption('GRB');
  await until(() => sameJson([...(node.latest.get(30)?.subarray(0, 3) ?? [])], [0, 255, 0]), 'red sent as GRB');
  await dlg.locator('button', { hasText: /^Vert$/ }).click();
  await until(async () => sameJson((await call('getStatus')).tubeTest, { type: 'color', rgb: [0, 255, 0] }), 'green running');
  await dlg.locator('button.btn--goldline', { hasText: /^Vert$/ }).waitFor();
  await dlg.locator('button', { hasText: /^Vert$/ }).click();
  await until(async () => (await call('getStatus')).tubeTest === null, 'green stopped');

  // Brightness: the slider scales the preview.
  await red.click();
  await until(async () => sameJson((await call('getStatus')).tubeTest, { type: 'color', rgb: [255, 0, 0] }), 'red again');
  await dlg.locator('#tubes-bright').fill('50');
  await dlg.locator('.tubes__val', { hasText: '50 %' }).waitFor();
  await until(async () => (await call('getTubesConfig')).brightness === 0.5, 'brightness in the backend');
  await until(async () => {
    const p = await call('tubePreview');
    return p[0] >= 126 && p[0] <= 128 && p[1] === 0;
  }, 'half red in the preview');

  // "Modifier" opens the outputs dialog on top: Escape closes that one alone, and the nodes are read again.
  const reads = app.of('get_artnet_config').length;
  await dlg.locator('button', { hasText: 'Modifier' }).click();
  const outputs = page.locator('[data-frame="artnet"]');
  await outputs.locator('.node', { hasText: 'Tubes LED' }).waitFor();
  await page.keyboard.press('Escape');
  await outputs.waitFor({ state: 'detached' });
  await until(() => app.of('get_artnet_config').length >= reads + 2, 'the nodes read again after the outputs dialog');
  assert.ok(await dlg.isVisible());

  // Deleting a tube under an identify test stops it; the test tube stays inside the table.
  await dlg.locator('tr[data-tube="3"] button', { hasText: 'Identifier' }).click();
  await until(async () => sameJson((await call('getStatus')).tubeTest, { type: 'identify', tube: 3 }), 'tube 4 identified');
  await dlg.getByRole('button', { name: 'Supprimer Tube 4' }).click();
  await until(async () => (await call('getStatus')).tubeTest === null, 'identify stopped by the deletion');
  await until(async () => (await call('getTubesConfig')).tubes.length === 3, 'three tubes in the backend');
  assert.equal(await dlg.locator('#test-tube').inputValue(), '2');
  await red.click();
  await until(async () => (await call('getStatus')).tubeTest !== null, 'red again');
  await dlg.locator('button', { hasText: 'Arrêter les tests' }).click();
  await until(async () => (await call('getStatus')).tubeTest === null, 'tests stopped');

  // An emptied table leaves nothing to identify; a tube added to it starts the wiring afresh.
  for (const n of ['Tube 1', 'Tube 2', 'Tube 3']) await dlg.getByRole('button', { name: `Supprimer ${n}` }).click();
  await until(async () => (await call('getTubesConfig')).tubes.length === 0, 'the emptied table in the backend');
  for (const b of ['Identifier', 'Suivante']) assert.ok(await dlg.getByRole('button', { name: b, exact: true }).isDisabled(), `${b} disabled`);
  assert.ok(await dlg.locator('#test-tube').isDisabled());
  await dlg.locator('button', { hasText: '+ Ajouter un tube' }).click();
  await summary.filter({ hasText: '1 tubes · 120 LED · univers 0 à 0' }).waitFor();
  assert.deepEqual((await call('getTubesConfig')).tubes, [{ name: 'Tube 1', zone: 'matrix', pos: 1, led: 120, dir: 'up', universe: 0, address: 1 }]);
  assert.equal(await dlg.locator('#test-tube option').textContent(), 'Tube 1 (univ. 0)');
  await page.keyboard.press('Escape');
  await dlg.waitFor({ state: 'detached' });
  assert.deepEqual(app.errors, []);
});

test('a settings file that cannot be written: its text shows as it came, the settings stay in use', { skip }, async () => {
  // A folder in the place of tubes.json: the program starts on the default
  // settings and every save fails to replace it.
  const blocked = await startApp(browser.context, { seed: (data) => mkdirSync(join(data, 'tubes.json', 'keep'), { recursive: true }) });
  try {
    await ready(blocked);
    const { page } = blocked;
    await page.keyboard.press(`${mod}+T`);
    const dlg = page.locator('[data-frame="tubes"]');
    await dlg.locator('.tubes__summary', { hasText: '26 tubes · 3120 LED' }).waitFor();
    await dlg.locator('#tubes-bright').fill('40');
    const refusal = await until(() => blocked.refused.find((r) => r.cmd === 'set_tubes_config'), 'the save refused');
    assert.ok(refusal.error, 'the refusal carries a text');
    await dlg.locator('.note.bad', { hasText: refusal.error }).waitFor();
    assert.equal(await dlg.locator('.note.bad').textContent(), refusal.error);
    // The backend drives the new brightness although it could not keep it; the show model follows it.
    assert.equal((await backend(page, 'get_tubes_config')).brightness, 0.4);
    await until(() => page.evaluate(() => window.__brivaneTest.engineStore.getState().tubes?.brightness === 0.4), 'the show model on the settings in use');
    await page.screenshot({ path: join(shots, 'tubes-write-failed.png') });
    assert.deepEqual(blocked.errors, []);
  } finally {
    await blocked.close();
  }
});
