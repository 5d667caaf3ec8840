// The left panel against the real program: beams drawn from the engine's
// output, fixtures dragged into the show, the LED tubes in the colours of
// the backend's preview, and matrix looks and tube colours reaching the engine.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { backend, browserForTests, internals, menuPick, ready, shots, skip, startApp, until } from './app.mjs';

const browser = browserForTests();

// Two pars on the floor, two moving heads on the truss; the tubes are the
// backend's default table (26 tubes of 120 LEDs).
const rig = {
  version: 1,
  name: 'Salle des fêtes',
  fixtures: [
    { id: 1, name: 'Par 1', profile: 'starway-nanokolor', mode: '4', universe: 1, address: 1, x: 0.3, y: 0.6 },
    { id: 2, name: 'Par 2', profile: 'starway-nanokolor', mode: '4', universe: 1, address: 5, x: 0.7, y: 0.6 },
    { id: 3, name: 'Lyre 1', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 20, x: 0.35, y: 0.28 },
    { id: 4, name: 'Lyre 2', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 40, x: 0.65, y: 0.28 },
  ],
};

async function startRig() {
  const app = await startApp(browser.context, { seed: (data) => writeFileSync(join(data, 'show.json'), JSON.stringify(rig)) });
  await ready(app);
  // The view choice is kept by the browser profile: start from the sky.
  await app.page.getByRole('tab', { name: 'Vue du ciel' }).click();
  await app.page.locator('.plan__svg [data-fixture="4"]').waitFor();
  return app;
}

const bytesOf = (page) =>
  page.evaluate(([n]) => window[n].invoke('tube_preview', {}).then((v) => Array.from(v instanceof ArrayBuffer ? new Uint8Array(v) : ArrayBuffer.isView(v) ? new Uint8Array(v.buffer, v.byteOffset, v.byteLength) : v)), [internals]);

/** Polls `check` (run here, so it may await backend answers) until it holds. */
// The sky view's checks wait at most 10 s.
const eventually = (what, check) => until(check, what, { ms: 10000 });

/** Waits until the engine renders `key` at `value`. */
const engineHas = (page, key, value) => eventually(`${key} = ${value}`, async () => (await backend(page, 'get_output'))?.[key] === value);

/** Mean brightness (0..255) of a page region, from a screenshot of it. */
async function brightness(page, clip) {
  const png = await page.screenshot({ clip });
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    let sum = 0;
    for (let i = 0; i < d.length; i += 4) sum += (d[i] + d[i + 1] + d[i + 2]) / 3;
    return sum / (d.length / 4);
  }, png.toString('base64'));
}

/** A 12 × 12 px box of the page around the middle of a fixture's beam. */
async function beamBox(page, id) {
  return page.evaluate((fid) => {
    const svg = document.querySelector('.plan__svg');
    const poly = svg.querySelector(`.sky__beams polygon[data-beam="${fid}"]`);
    const n = poly.points;
    const m = svg.getScreenCTM();
    const p = new DOMPoint((n[0].x + (n[1].x + n[2].x) / 2) / 2, (n[0].y + (n[1].y + n[2].y) / 2) / 2).matrixTransform(m);
    return { x: p.x - 6, y: p.y - 6, width: 12, height: 12 };
  }, id);
}

describe('sky view and LED views in the program', { skip }, () => {
  test('a dimmer set in the programmer lights the beam that the engine renders', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValue('tilt', 20000, [3]));
      await engineHas(page, '3.tilt', 20000);
      assert.equal(await page.locator('.sky__beams polygon[data-beam="3"]').count(), 0, 'no beam while the dimmer is at 0');
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValue('dimmer', 65535, [3]));
      await page.locator('.sky__beams polygon[data-beam="3"]').waitFor();
      const box = await beamBox(page, 3);
      const lit = await brightness(page, box);
      await page.screenshot({ path: join(shots, 'sky-lit.png') });
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValue('dimmer', 0, [3]));
      await page.locator('.sky__beams polygon[data-beam="3"]').waitFor({ state: 'detached' });
      const dark = await brightness(page, box);
      assert.ok(lit > dark + 40, `beam region ${lit} lit, ${dark} dark`);

      // A value the engine holds but the page's programmer does not: only the
      // live output can light this beam.
      await backend(page, 'set_values', { changes: [{ fixture: 4, attr: 'dimmer', value: 65535 }, { fixture: 4, attr: 'tilt', value: 45000 }] });
      await page.locator('.sky__beams polygon[data-beam="4"]').waitFor();
      assert.equal(await page.evaluate(() => window.__brivaneTest.programmerStore.getState().values['4.dimmer']), undefined);
      // Blackout draws no beam although the engine still holds the value.
      await page.evaluate(() => window.__brivaneTest.engineStore.getState().toggleBlackout());
      await page.locator('.sky__beams polygon').first().waitFor({ state: 'detached' });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('while the output changes the view asks for it about every 80 ms, never two requests at once', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      // The matrix panel reads the same feed: hide the side panel, the sky view takes the width.
      await page.evaluate(() => window.__brivaneTest.uiStore.getState().toggleView('side'));
      await page.locator('.plan.plan--big').waitFor();
      // A fast circle keeps the heads moving: the output changes at every frame.
      await backend(page, 'set_effects', { effects: [{ kind: 'circle', size: 1, beats: 1, colors: [], fixtures: [3, 4] }] });
      // The panel's last poll is answered before the view polls twice more.
      const gone = app.of('get_output').length;
      await eventually('two polls after the panel left', () => app.of('get_output').length >= gone + 2);
      app.resetInFlight('get_output');
      const first = app.of('get_output').length;
      const polls = () => app.of('get_output').slice(first);
      await eventually('20 polls', () => polls().length >= 20);
      assert.equal(app.maxInFlight('get_output'), 1, 'one get_output at a time');
      const starts = polls().map((c) => c.at);
      const gap = (starts.at(-1) - starts[0]) / (starts.length - 1);
      assert.ok(gap >= 75, `mean gap ${gap} ms`);
    } finally {
      await app.close();
    }
  });

  test('answers of the status, the live output and the tube colours equal to the last change nothing that a view reads', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await page.getByRole('tab', { name: 'Matrice LED' }).click();
      await page.locator('canvas.tubesview').waitFor();
      const fed = ['status', 'live', 'tubeBytes'];
      await page.evaluate((keys) => {
        window.__changes = Object.fromEntries(keys.map((k) => [k, 0]));
        window.__brivaneTest.engineStore.subscribe((s, p) => {
          for (const k of keys) if (s[k] !== p[k]) window.__changes[k]++;
        });
      }, fed);
      // Over ten periods of each feed (ten answers each before the backend's
      // notices flow, none after), once the first ones are in: no new record.
      const quiet = async () => {
        const before = await page.evaluate(() => ({ ...window.__changes }));
        await page.waitForTimeout(1000);
        const after = await page.evaluate(() => ({ ...window.__changes }));
        return fed.map((k) => after[k] - before[k]);
      };
      await until(quiet, 'no new status, output or tube record while nothing changes', { check: (d) => d.every((x) => x === 0) });

      // A real change still comes through.
      const was = await page.evaluate(() => window.__changes.live);
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValue('dimmer', 65535, [1]));
      await until(() => page.evaluate(() => window.__changes.live), 'the new output', { check: (n) => n > was });
    } finally {
      await app.close();
    }
  });

  test('a fixture dragged in the view moves in the show the backend keeps', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      const mark = page.locator('.plan__svg [data-fixture="1"]');
      const b = await mark.locator('circle').first().boundingBox();
      const svgBox = await page.locator('.plan__svg').boundingBox();
      const x = b.x + b.width / 2;
      const y = b.y + b.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let i = 1; i <= 10; i++) await page.mouse.move(x + 12 * i, y + 4 * i);
      await page.mouse.up();
      // The room (15 m × 9 m by default) fills the view's width or height.
      const scale = Math.min(svgBox.width / 1000, svgBox.height / 600);
      const dxMetres = (120 / scale / 1000) * 15;
      const want = 0.3 * 15 + dxMetres;
      await eventually('fixture 1 moved', async () => Math.abs((await backend(page, 'get_show')).fixtures[0].x * 15 - want) <= 0.3);
      const show = await backend(page, 'get_show');
      assert.ok(show.fixtures[0].y > 0.6, `moved down to ${show.fixtures[0].y}`);
      assert.equal(show.fixtures[1].x, 0.7, 'the other fixtures stay');
      // The press selected it alone.
      assert.deepEqual(await page.evaluate(() => window.__brivaneTest.programmerStore.getState().selected), [1]);

      // A band round both pars selects them; a click on the background empties the selection.
      const p2 = await page.locator('.plan__svg [data-fixture="2"] circle').first().boundingBox();
      await page.mouse.move(svgBox.x + 20, p2.y - 30);
      await page.mouse.down();
      await page.mouse.move(svgBox.x + svgBox.width / 2, p2.y + 10);
      await page.mouse.move(svgBox.x + svgBox.width - 20, p2.y + 90);
      await page.mouse.up();
      await page.waitForFunction(() => window.__brivaneTest.programmerStore.getState().selected.length === 2);
      assert.deepEqual((await page.evaluate(() => window.__brivaneTest.programmerStore.getState().selected)).sort(), [1, 2]);
      await page.locator('.plan__head', { hasText: '4 appareils · 2 sélectionnés' }).waitFor();
      await page.mouse.click(svgBox.x + 15, svgBox.y + 15);
      await page.waitForFunction(() => window.__brivaneTest.programmerStore.getState().selected.length === 0);
      // A right click opens the fixture menu with its zones and leaves the selection alone.
      const m2 = await page.locator('.plan__svg [data-fixture="2"] circle').first().boundingBox();
      await page.mouse.click(m2.x + m2.width / 2, m2.y + m2.height / 2, { button: 'right' });
      await page.locator('.ctxmenu').first().waitFor();
      await page.screenshot({ path: join(shots, 'sky-moved.png') });
      assert.deepEqual(await page.evaluate(() => window.__brivaneTest.programmerStore.getState().selected), []);
      await page.keyboard.press('Escape');
      await page.locator('.ctxmenu').first().waitFor({ state: 'detached' });
    } finally {
      await app.close();
    }
  });

  test('the LED view shows the preview colours; a look chosen in the matrix panel reaches the engine', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await page.getByRole('tab', { name: 'Matrice LED' }).click();
      const canvas = page.locator('canvas.tubesview');
      await canvas.waitFor();

      await menuPick(page, 'Programmation', 'Effets matrice LED');
      const panel = page.locator('.mpanel');
      await panel.waitFor();
      await panel.getByRole('button', { name: 'Vert en couleur A' }).click();
      // The first edit creates the look: solid, green and blue.
      await panel.locator('.mfx[aria-pressed="true"]', { hasText: 'Uni' }).waitFor();
      await panel.getByRole('button', { name: /Uni$/ }).click();
      const sent = app.of('set_matrix').at(-1).args.look;
      assert.equal(sent.pattern, 'solid');
      assert.deepEqual(sent.colors[0], [0, 255, 32]);
      assert.deepEqual(sent.follow, [null, null]);

      // The engine's tube colours follow the look.
      await eventually('tubes green', async () => {
        const b = await bytesOf(page);
        return b[0] === 0 && b[1] === 255 && b[2] === 32;
      });

      // The canvas shows those bytes: the LED in the middle of the first tube.
      const colourAt = () =>
        canvas.evaluate((c) => {
          const r = window.devicePixelRatio || 1;
          const W = c.clientWidth;
          const p = (W - 20) / 26;
          const x = Math.round((10 + 0.5 * p) * r);
          const y = Math.round((c.clientHeight / 2) * r);
          return Array.from(c.getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3));
        });
      await page.waitForFunction(
        () => {
          const c = document.querySelector('canvas.tubesview');
          const r = window.devicePixelRatio || 1;
          const p = (c.clientWidth - 20) / 26;
          const d = c.getContext('2d').getImageData(Math.round((10 + 0.5 * p) * r), Math.round((c.clientHeight / 2) * r), 1, 1).data;
          return d[1] === 255;
        },
        null,
        { timeout: 10000 },
      );
      const bytes = await bytesOf(page);
      assert.equal(bytes.length, 26 * 120 * 3);
      assert.deepEqual(await colourAt(), bytes.slice(60 * 3, 60 * 3 + 3));

      // A tube picked in the front view gets its own colour over the look.
      const box = await canvas.boundingBox();
      const pitch = (box.width - 20) / 26;
      await page.mouse.click(box.x + 10 + 2.5 * pitch, box.y + box.height / 2);
      await panel.locator('.label', { hasText: 'TUBES CHOISIS (1) · PAR-DESSUS LE MOTIF' }).waitFor();
      assert.deepEqual(await page.evaluate(() => window.__brivaneTest.programmerStore.getState().selected), [100002]);
      await panel.getByRole('button', { name: 'Tubes choisis en Rouge' }).click();
      const k = 3 * (2 * 120 + 10);
      await eventually('tube 3 red over the green look', async () => {
        const b = await bytesOf(page);
        return b[k] === 255 && b[k + 1] === 0 && b[k + 2] === 0 && b[1] === 255;
      });
      await page.screenshot({ path: join(shots, 'leds.png') });

      // "Rendre au motif" gives the tube back to the look.
      await panel.getByRole('button', { name: 'Rendre au motif' }).click();
      await eventually('tube 3 back to the look', async () => (await bytesOf(page))[k + 1] === 255);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('the formation pad moves the selected heads on the floor and gathers them with the spread', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().select([3, 4]));
      await page.locator('.side [data-tab="position"]').click();
      await page.locator('.side').getByRole('button', { name: 'Formation' }).click();
      const pad = page.getByRole('slider', { name: 'Formation : déplacer les faisceaux au sol' });
      await pad.waitFor();
      await page.locator('.fpad__dot').nth(1).waitFor();
      assert.equal(await page.locator('.fpad__dot').count(), 2);
      const box = await pad.boundingBox();
      await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.7);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.6);
      await page.mouse.up();
      const sent = app.of('set_values').at(-1).args.changes;
      assert.deepEqual([...new Set(sent.map((c) => c.fixture))].sort(), [3, 4]);
      const pan3 = sent.find((c) => c.fixture === 3 && c.attr === 'pan').value;
      await engineHas(page, '3.pan', pan3);
      // The middle of the formation, drawn from the engine's values, lies under the pointer.
      await eventually('the middle under the pointer', async () => {
        const mid = await page.locator('.fpad__mid').boundingBox();
        return Math.abs(mid.x + mid.width / 2 - (box.x + box.width * 0.4)) < 3;
      });

      // The spread at 0 aims both heads at the middle.
      const spread = page.locator('.fpad__spread input');
      await spread.focus();
      await page.keyboard.press('Home');
      await page.locator('.fpad__val', { hasText: '0 %' }).waitFor();
      await eventually('both dots on the middle', async () => {
        const a = await page.locator('.fpad__dot').nth(0).boundingBox();
        const b = await page.locator('.fpad__dot').nth(1).boundingBox();
        return Math.hypot(a.x - b.x, a.y - b.y) < 1.5;
      });
      await page.screenshot({ path: join(shots, 'formation.png') });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('the chosen left view survives a reload', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await page.getByRole('tab', { name: '3D' }).click();
      await page.reload();
      await ready(app);
      await page.locator('[role="tab"][aria-selected="true"]', { hasText: '3D' }).waitFor();
      await page.getByRole('tab', { name: 'Vue du ciel' }).click();
      await page.locator('.plan__svg').waitFor();
    } finally {
      await app.close();
    }
  });
});
