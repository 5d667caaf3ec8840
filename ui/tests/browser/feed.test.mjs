// The live feed against the real program: once the backend's notices flow,
// the page asks for its status, output and tube colours only when they
// changed; a change still reaches the sky view and the tube view, a fade
// moves on screen, and the feed goes on after the page socket was cut.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { backend, browserForTests, ready, seedShow, skip, startApp, until } from './app.mjs';

const browser = browserForTests();

// Two moving heads, tilted so that their beams land on the floor, and a
// scene that brings the first one up over two seconds.
const rig = {
  version: 1,
  name: 'Salle',
  fixtures: [
    { id: 3, name: 'Lyre 1', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 20, x: 0.35, y: 0.28 },
    { id: 4, name: 'Lyre 2', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 40, x: 0.65, y: 0.28 },
  ],
  scenes: [{ id: 1, name: 'Montée', fade: 2, values: { '3.dimmer': 65535, '3.tilt': 20000 }, effects: [] }],
  executors: [{ id: 1, name: '', cues: [1] }],
};

const FED = ['get_status', 'get_output', 'tube_preview'];
const fedCalls = (app, from = 0) => app.calls.filter((c) => FED.includes(c.cmd) && c.at >= from);
const notices = (app, from = 0) => app.events.filter((e) => e.event === 'live-changed' && e.at >= from);

// Every page socket, so that a test can cut the one in use.
const keepSockets = () => {
  const Native = window.WebSocket;
  window.__sockets = [];
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      window.__sockets.push(this);
    }
  };
};

async function startRig() {
  const app = await startApp(browser.context, { seed: seedShow(rig), init: keepSockets });
  await ready(app);
  await app.page.getByRole('tab', { name: 'Vue du ciel' }).click();
  await app.page.locator('.plan__svg [data-fixture="4"]').waitFor();
  return app;
}

/** Waits until notices came and the feed has made no call for a second. */
async function settled(app, since = 0) {
  await until(() => notices(app, since).length > 0, 'a notice from the backend', { ms: 20000 });
  await until(() => {
    const last = fedCalls(app).at(-1)?.at ?? 0;
    return Date.now() - last > 1000;
  }, () => `a second without feed calls; last: ${JSON.stringify(fedCalls(app).slice(-5))}`, { ms: 30000 });
}

const beam = (page, id) => page.locator(`.sky__beams polygon[data-beam="${id}"]`);

describe('the live feed in the program', { skip }, () => {
  test('with nothing changing no status or output call is made over 5 s; a value set then reaches the sky view, asked after its notice', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await settled(app);
      const quietFrom = Date.now();
      await page.waitForTimeout(5000);
      assert.deepEqual(fedCalls(app, quietFrom), [], 'no feed call while nothing changes');

      const setAt = Date.now();
      await backend(page, 'set_values', { changes: [{ fixture: 3, attr: 'tilt', value: 20000 }, { fixture: 3, attr: 'dimmer', value: 65535 }] });
      await beam(page, 3).waitFor({ timeout: 10000 });
      const told = notices(app, setAt)[0];
      assert.ok(told, 'a notice came for the change');
      const asked = app.of('get_output').filter((c) => c.at >= setAt);
      assert.ok(asked.length > 0, 'the output was asked for');
      assert.ok(asked[0].at >= told.at, 'the first output call after the change followed its notice');
      // With the version held, or for the plain map after an answer that moved most keys.
      const since = asked[0].args?.since;
      assert.ok(since === undefined || since > 0, `asked with ${JSON.stringify(asked[0].args)}`);
      assert.deepEqual(app.errors, []);
      assert.deepEqual(app.refused.filter((r) => FED.includes(r.cmd)), []);
    } finally {
      await app.close();
    }
  });

  test('with the tube view shown and nothing changing no tube colour call is made over 5 s; a tube test then reaches the view, asked after its notice', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await page.getByRole('tab', { name: 'Matrice LED' }).click();
      const canvas = page.locator('canvas.tubesview');
      await canvas.waitFor();
      await until(() => app.of('tube_preview').length, 'the tube colours asked');
      await settled(app);
      const quietFrom = Date.now();
      await page.waitForTimeout(5000);
      assert.deepEqual(fedCalls(app, quietFrom), [], 'no feed call while nothing changes');

      const setAt = Date.now();
      await backend(page, 'set_tube_test', { test: { type: 'color', rgb: [250, 40, 10] } });
      // The LED in the middle of the first tube (26 tubes side by side), as drawn.
      const middleOfFirst = () =>
        canvas.evaluate((c) => {
          const r = window.devicePixelRatio || 1;
          const p = (c.clientWidth - 20) / 26;
          return Array.from(c.getContext('2d').getImageData(Math.round((10 + 0.5 * p) * r), Math.round((c.clientHeight / 2) * r), 1, 1).data.slice(0, 3));
        });
      const drawn = await until(middleOfFirst, 'the test colour on the tube view', { check: (rgb) => rgb[0] > 100 && rgb[1] < 100, ms: 10000 });
      const shown = await page.evaluate(() => Array.from(window.__brivaneTest.engineStore.getState().tubeBytes.slice(180, 183)));
      assert.deepEqual(drawn, shown, 'the view draws the bytes the backend sent');
      const told = notices(app, setAt).find((e) => e.payload?.tubes !== undefined);
      assert.ok(told, 'a notice with the tubes version came for the test');
      const asked = app.of('tube_preview').filter((c) => c.at >= setAt);
      assert.ok(asked.length > 0 && asked[0].at >= told.at, 'the tube colours were asked after the notice');
      assert.deepEqual(app.errors, []);
    } finally {
      await backend(app.page, 'set_tube_test', { test: null }).catch(() => {});
      await app.close();
    }
  });

  test("a GO's fade moves on screen", async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await settled(app);
      // Every opacity the beam of the first head takes, as drawn.
      await page.evaluate(() => {
        window.__opacities = [];
        const layer = document.querySelector('.sky__beams');
        const note = () => {
          const p = layer.querySelector('polygon[data-beam="3"]');
          const o = p?.getAttribute('opacity');
          if (o && window.__opacities.at(-1) !== o) window.__opacities.push(o);
        };
        new MutationObserver(note).observe(layer, { subtree: true, childList: true, attributes: true, attributeFilter: ['opacity'] });
      });
      await page.locator('.exec[data-exec="1"] .exec__go').click();
      // Only the page asks for the output here, so that its calls can be counted.
      const seen = await until(() => page.evaluate(() => window.__opacities.map(Number)), 'the beam at full', {
        check: (o) => o.length > 0 && o.at(-1) === 0.75,
      });
      assert.ok(seen.length >= 4, `several steps of the fade drawn: ${seen}`);
      for (let i = 1; i < seen.length; i++) assert.ok(seen[i] > seen[i - 1], `the beam only brightens: ${seen}`);
      // During the fade the output was asked at most once per period, one call at a time.
      assert.equal(app.maxInFlight('get_output'), 1);
    } finally {
      await app.close();
    }
  });

  test('after the page socket is cut and opened again, the feed goes on and falls quiet again', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await settled(app);
      const cutAt = Date.now();
      assert.equal(await page.evaluate(() => window.__sockets.length), 1);
      await page.evaluate(() => window.__sockets[0].close());
      // The page polls again, which opens a new socket; the backend's notice on it quiets the feed.
      await until(() => page.evaluate(() => window.__sockets.length), 'a new socket', { check: (n) => n === 2 });
      await until(() => app.of('get_status').some((c) => c.at > cutAt), 'a status call after the cut');
      await settled(app, cutAt);
      const quietFrom = Date.now();
      await page.waitForTimeout(2000);
      assert.deepEqual(fedCalls(app, quietFrom), [], 'quiet again');

      const setAt = Date.now();
      await backend(page, 'set_values', { changes: [{ fixture: 4, attr: 'tilt', value: 45000 }, { fixture: 4, attr: 'dimmer', value: 65535 }] });
      await beam(page, 4).waitFor({ timeout: 10000 });
      assert.ok(notices(app, setAt).length > 0, 'notices come on the new socket');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});
