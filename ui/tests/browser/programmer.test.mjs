// The programmer panel and the pools against the real program: three
// fixtures of different profiles, each gesture checked in the engine's
// rendered output (get_output), which must change on the expected channels
// and on those only.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { backend, launchBrowser, ready, seedShow, shots, skip, startApp, toast, until } from './app.mjs';

const show = {
  version: 1,
  name: 'Programmeur',
  fixtures: [
    { id: 1, name: 'Beam 1', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 1, x: 0.3, y: 0.2 },
    { id: 2, name: 'Par 1', profile: 'shehds-spot-30w-rgb', mode: '7', universe: 1, address: 20, x: 0.6, y: 0.5 },
    { id: 3, name: 'Strobe 1', profile: 'gigbar-chauvet-gig-bar-strobe', mode: '1', universe: 1, address: 30, x: 0.7, y: 0.5 },
  ],
};

let browser;
let app;

const renders = () => app.page.evaluate(() => Object.fromEntries(window.__brivaneTest.panelRenders));
/** The parts that drew since a snapshot, with their counts. */
const drawnSince = (a, b) => Object.fromEntries(Object.entries(b).filter(([k, n]) => n !== (a[k] ?? 0)).map(([k, n]) => [k, n - (a[k] ?? 0)]));

before(async () => {
  if (skip) return;
  browser = await launchBrowser();
  app = await startApp(browser.context, { seed: seedShow(show) });
  await ready(app);
});

after(async () => {
  await app?.close();
  await browser?.close();
});

const invoke = (cmd, args) => backend(app.page, cmd, args);

/** The keys of the rendered output whose value differs between two snapshots. */
function changed(before, after) {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  return [...keys].filter((k) => before[k] !== after[k]).sort();
}

/** Waits until the output has the wanted values, then returns it. */
const outputWhere = (want, label) =>
  until(() => invoke('get_output'), `${label}: output never reached ${JSON.stringify(Object.keys(want))}`, {
    check: (out) => Object.entries(want).every(([k, v]) => (typeof v === 'function' ? v(out[k]) : out[k] === v)),
    ms: 10000,
  });

test('programming three fixtures of different profiles reaches the engine on their channels only', { skip }, async () => {
  const { page } = app;
  // The engine has the seeded patch once the page has sent it.
  let out = await outputWhere({ '1.dimmer': 0, '2.dimmer': 0, '3.dimmer': (v) => typeof v === 'number' }, 'patch');

  // All three selected: the beam, first in the list, is the reference fixture.
  await page.keyboard.press('Control+a');
  await page.locator('.p1sel__chip', { hasText: 'Strobe 1' }).waitFor();
  await page.screenshot({ path: join(shots, 'programmer-color.png') });

  // Dimmer fader on the intensity tab: the three dimmers move, nothing else.
  await page.locator('.p1feat__btn[data-tab="intensity"]').click();
  const fader = page.locator('input[data-attr="dimmer"]');
  await fader.waitFor();
  const box = await fader.boundingBox();
  await page.mouse.move(box.x + 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2, { steps: 8 });
  await page.mouse.move(box.x + box.width - 1, box.y + box.height / 2, { steps: 8 });
  await page.mouse.up();
  let next = await outputWhere({ '1.dimmer': 65535, '2.dimmer': 65535, '3.dimmer': 65535 }, 'dimmer');
  assert.deepEqual(changed(out, next), ['1.dimmer', '2.dimmer', '3.dimmer']);
  // One command per gesture step, each for the three fixtures.
  const sent = app.of('set_values');
  assert.ok(sent.length >= 2, 'the drag sent set_values');
  for (const c of sent) assert.deepEqual(c.args.changes.map((x) => `${x.fixture}.${x.attr}`).sort(), ['1.dimmer', '2.dimmer', '3.dimmer']);
  await page.locator('.chip', { hasText: '50 %' }).click();
  out = await outputWhere({ '1.dimmer': 32768, '2.dimmer': 32768, '3.dimmer': 32768 }, 'dimmer 50 %');
  await page.screenshot({ path: join(shots, 'programmer-intensity.png') });

  // A colour of the beam's wheel: only the beam's colour channel.
  await page.locator('.p1feat__btn[data-tab="color"]').click();
  const red = page.locator('.p1sw', { hasText: /^Rouge$/ }).first();
  await red.click();
  next = await outputWhere({ '1.color': (v) => v !== out['1.color'] }, 'colour');
  assert.deepEqual(changed(out, next), ['1.color']);
  assert.equal(next['1.color'] & 0xff, 0, 'a wheel position is an 8-bit value');
  out = next;

  // A gobo: only the beam's gobo channel, at the slot's value.
  await page.locator('.p1feat__btn[data-tab="gobo"]').click();
  await page.locator('.p1gobo', { hasText: 'G2' }).click();
  next = await outputWhere({ '1.gobo': (v) => v !== out['1.gobo'] }, 'gobo');
  assert.deepEqual(changed(out, next), ['1.gobo']);
  out = next;
  await page.screenshot({ path: join(shots, 'programmer-gobo.png') });

  // The XY pad in its top left corner: pan 0, tilt full, on the beam only.
  await page.locator('.p1feat__btn[data-tab="position"]').click();
  const pad = page.locator('.xy--p1');
  const pb = await pad.boundingBox();
  await page.mouse.move(pb.x + pb.width * 0.75, pb.y + pb.height * 0.5);
  await page.mouse.down();
  await page.mouse.move(pb.x + 1, pb.y + 1, { steps: 4 });
  await page.mouse.up();
  next = await outputWhere({ '1.tilt': (v) => v > 64000, '1.pan': (v) => v < 1000 }, 'xy');
  assert.deepEqual(changed(out, next), ['1.pan', '1.tilt']);
  const padCalls = app.of('set_values').filter((c) => c.args.changes.some((x) => x.attr === 'pan'));
  for (const c of padCalls) assert.deepEqual([...new Set(c.args.changes.map((x) => x.fixture))], [1], 'only the moving head gets pan and tilt');
  out = next;
  await page.screenshot({ path: join(shots, 'programmer-position.png') });

  // An effect from the pool: the dimmer chase moves the three dimmers.
  await page.locator('.tile[data-sc="pool:effect:chase"]').click();
  await page.locator('.tile--on[data-sc="pool:effect:chase"]').waitFor();
  const fx = app.of('set_effects').at(-1);
  assert.equal(fx.args.effects.length, 1);
  assert.equal(fx.args.effects[0].kind, 'chase');
  assert.deepEqual([...fx.args.effects[0].fixtures].sort(), [1, 2, 3]);
  const seen = new Set();
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline && seen.size < 3) {
    const o = await invoke('get_output');
    for (const k of changed(out, o)) seen.add(k);
    await new Promise((ok) => setTimeout(ok, 40));
  }
  assert.deepEqual([...seen].sort(), ['1.dimmer', '2.dimmer', '3.dimmer']);
  await page.locator('.p1feat__btn[data-tab="effects"]').click();
  await page.locator('.fxrun__row').waitFor();
  await page.screenshot({ path: join(shots, 'programmer-effects.png') });

  // Stopping it from the pool again.
  await page.locator('.tile[data-sc="pool:effect:chase"]').click();
  await page.locator('.tile--on[data-sc="pool:effect:chase"]').waitFor({ state: 'detached' });
  assert.deepEqual(app.of('set_effects').at(-1).args.effects, []);
  assert.deepEqual(app.errors, []);
});

test('positions: recording a mixed selection keeps the moving heads, recalling writes pan and tilt to them only', { skip }, async () => {
  const { page } = app;
  await page.keyboard.press('Control+a');
  await page.locator('.tile[data-sc="pool:position:0"]').click();
  await toast(page, 'Position 1 enregistrée.');
  const rec = await until(async () => (await invoke('get_show')).positions?.[0], 'the slot reaches the backend');
  assert.deepEqual(Object.keys(rec.values), ['1']);
  const before = app.of('set_values').length;
  await page.locator('.tile[data-sc="pool:position:0"]').click();
  await until(() => app.of('set_values').length > before, 'the recall is sent');
  const recall = app.of('set_values').slice(before);
  assert.ok(recall.length >= 1);
  for (const c of recall) for (const x of c.args.changes) assert.equal(x.fixture, 1, `${x.fixture}.${x.attr} written`);
  await page.screenshot({ path: join(shots, 'pools.png'), clip: { x: 0, y: 0, width: 1440, height: 220 } });
});

test('pools and controls: a group, a pool colour on a mixing fixture, a mode chip, a lamp action, a whole executor from picks', { skip }, async () => {
  const { page } = app;
  await invoke('clear_values', { fixtures: null });
  // The right-hand group holds the par and the strobe.
  await page.locator('.tile[data-sc="pool:group:Droite"]').click();
  await page.locator('.tile--on[data-sc="pool:group:Droite"]').waitFor();
  await page.locator('.p1sel__chip', { hasText: 'Par 1' }).waitFor();
  assert.equal(await page.locator('.p1sel__chip').count(), 2);
  let out = await invoke('get_output');

  // Rouge from the pool: the par mixes it, the strobe has no colour.
  await page.locator('.tile[data-sc="pool:color:Rouge"]').click();
  let next = await outputWhere({ '2.red': 65535, '2.green': 0, '2.blue': 0 }, 'pool colour');
  for (const k of changed(out, next)) assert.ok(['2.red', '2.green', '2.blue'].includes(k), `${k} changed`);
  out = next;

  // A mode chip of the par's colour functions: one 8-bit value, on the par only.
  await page.locator('.p1feat__btn[data-tab="color"]').click();
  const fnRow = page.locator('.p1row', { has: page.locator('.p1row__label', { hasText: /^Fonction$/ }) });
  await fnRow.locator('.chip', { hasText: 'Couleur préréglée' }).click();
  // The middle of 52..100, as an 8-bit value.
  next = await outputWhere({ '2.fn': 76 * 256 }, 'mode chip');
  assert.deepEqual(changed(out, next), ['2.fn']);
  await fnRow.locator('input[aria-label="Couleur préréglée : vitesse"]').waitFor();
  out = next;

  // The beam alone, its lamp tab: "Allumer la lampe" pulses the control channel.
  await page.locator('.p1sel__chip', { hasText: 'Par 1' }).click();
  await page.locator('.tile[data-sc="pool:group:Gauche"]').click();
  await page.locator('.p1sel__chip', { hasText: 'Beam 1' }).waitFor();
  await page.locator('.p1feat__btn[data-tab="lamp"]').click();
  await page.locator('.p1action', { hasText: 'Allumer la lampe' }).click();
  await toast(page, 'Allumer la lampe : commande envoyée pendant 7 s.');
  const pulse = app.of('pulse_attr').at(-1);
  assert.deepEqual(pulse.args, { fixtures: [1], attr: 'control', value: 202 * 256, ms: 7000 });
  await outputWhere({ '1.control': 202 * 256 }, 'lamp pulse');
  await page.screenshot({ path: join(shots, 'programmer-lamp.png') });

  // Two colours picked with Ctrl, then the pool menu builds one executor of two scenes.
  await page.locator('.tile[data-sc="pool:color:Rouge"]').click({ modifiers: ['Control'] });
  await page.locator('.tile[data-sc="pool:color:Bleu"]').click({ modifiers: ['Control'] });
  await page.locator('.tile--picked .tile__pick', { hasText: '2' }).waitFor();
  await page.locator('.tile[data-sc="pool:color:Bleu"]').click({ button: 'right' });
  await page.locator('.ctxmenu').waitFor();
  await page.screenshot({ path: join(shots, 'pools-menu.png'), clip: { x: 0, y: 0, width: 1440, height: 420 } });
  await page.locator('.ctxmenu__item', { hasText: 'Avec les 2 couleurs choisies' }).click();
  await toast(page, 'scènes. Clique sa scène en cue');
  const doc = await until(async () => {
    const s = await invoke('get_show');
    return s.executors?.some((e) => e.cues?.length === 2) ? s : null;
  }, 'the executor reaches the backend');
  const exec = doc.executors.find((e) => e.cues.length === 2);
  assert.equal(exec.name, 'Couleurs · gauche');
  const scenes = exec.cues.map((id) => doc.scenes.find((s) => s.id === id));
  assert.deepEqual(scenes.map((s) => s.name), ['Rouge · gauche', 'Bleu · gauche']);
  for (const s of scenes) assert.deepEqual(Object.keys(s.values).filter((k) => !k.startsWith('1.')), []);
  assert.equal(await page.locator('.tile--picked').count(), 0);

  // Alt-click on the stored position deletes it.
  await page.locator('.tile[data-sc="pool:position:0"]').click({ modifiers: ['Alt'] });
  await toast(page, 'Pos. 1 effacée.');
  await until(async () => (await invoke('get_show')).positions?.[0] === null, 'the slot is emptied');
  assert.deepEqual(app.errors, []);
});

test('status polls alone redraw nothing of the programmer and the pools', { skip }, async () => {
  const { page } = app;
  await page.keyboard.press('Control+a');
  await page.locator('.p1sel__chip', { hasText: 'Strobe 1' }).waitFor();
  await page.locator('.p1feat__btn[data-tab="color"]').click();
  let before = await renders();
  // Eight status periods: polls before the backend's notices flow, nothing after.
  await app.page.waitForTimeout(800);
  assert.deepEqual(drawnSince(before, await renders()), {});
  // A programmer change does redraw the control, and still not the pools.
  before = await renders();
  await page.locator('.p1sw', { hasText: /^Vert$/ }).first().click();
  await page.locator('.p1sw--on', { hasText: /^Vert$/ }).waitFor();
  const after = drawnSince(before, await renders());
  assert.ok(after.ColorControl > 0, JSON.stringify(after));
  assert.equal(after.PoolStrip, undefined, 'the pools do not follow programmer values');
});

test('encoders: an arrow key turns the colour wheel a slot, the mouse wheel raises the dimmer', { skip }, async () => {
  const { page } = app;
  await page.locator('.tile[data-sc="pool:group:Gauche"]').click();
  await page.locator('.tile--on[data-sc="pool:group:Gauche"]').waitFor();
  await page.locator('.p1feat__btn[data-tab="color"]').click();
  await page.locator('.p1sel__chip', { hasText: 'Beam 1' }).waitFor();
  assert.equal(await page.locator('.p1sel__chip').count(), 1);
  let out = await invoke('get_output');
  const wheel = page.locator('.p1enc .enc').first();
  const before = Number(await wheel.getAttribute('aria-valuenow'));
  await wheel.focus();
  await page.keyboard.press('ArrowUp');
  let next = await outputWhere({ '1.color': (v) => v !== out['1.color'] }, 'wheel encoder');
  assert.deepEqual(changed(out, next), ['1.color']);
  assert.equal(next['1.color'] & 0xff, 0);
  await page.waitForFunction((b) => Number(document.querySelector('.p1enc .enc').getAttribute('aria-valuenow')) > b, before);
  out = next;

  const dimmer = page.locator('.p1enc .enc[aria-label="GRADATEUR"]');
  const box = await dimmer.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 3);
  const scroller = page.locator('.p1scroll');
  const top = await scroller.evaluate((el) => el.scrollTop);
  await page.mouse.wheel(0, -100);
  next = await outputWhere({ '1.dimmer': (v) => v > out['1.dimmer'] }, 'dimmer encoder');
  assert.deepEqual(changed(out, next), ['1.dimmer']);
  assert.equal(await scroller.evaluate((el) => el.scrollTop), top, 'the panel did not scroll');
});
