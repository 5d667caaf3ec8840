// The 3-D stage view against the real program, in chromium's software
// WebGL: it draws, a dimmer brightens its beams, its settings survive a
// reload, leaving and coming back keeps one live WebGL context, and a page
// without WebGL gets a short message while the rest keeps working.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { browserForTests, ready, shots, skip, startApp, until } from './app.mjs';

const browser = browserForTests();
// The floor in front of the stage: the lower half of the drawing, seen from the camera's home.
const FLOOR_FROM = 0.5;

const rig = {
  version: 1,
  name: 'Salle 3D',
  fixtures: [
    { id: 1, name: 'Par 1', profile: 'starway-nanokolor', mode: '4', universe: 1, address: 1, x: 0.3, y: 0.6 },
    { id: 2, name: 'Lyre 1', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 20, x: 0.4, y: 0.28 },
    { id: 3, name: 'Lyre 2', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 40, x: 0.6, y: 0.28 },
  ],
};

// A fog machine, a blinder, a moving head and a par: the smoke, the glowing
// panel, the yoke and the bracket of the view.
const club = {
  version: 1,
  name: 'Club 3D',
  profiles: [
    {
      id: 'test-fog', maker: 'Test', model: 'Fumée', kind: 'fog', source: '', defaultMode: 'm', defaults: {}, intensity: [], columns: [],
      modes: [{ id: 'm', name: '1 canal', channels: [{ attr: 'fog' }] }],
      controls: [{ tab: 'fog', controls: [{ type: 'modes', attr: 'fog', label: 'Fumée', modes: [{ label: 'Sans fumée', from: 0, to: 9 }, { label: 'Continu', from: 10, to: 255 }] }] }],
    },
    {
      id: 'test-blinder', maker: 'Test', model: 'Blinder', kind: 'blinder', source: '', defaultMode: 'm', defaults: {}, intensity: ['dimmer'], columns: [],
      modes: [{ id: 'm', name: '1 canal', channels: [{ attr: 'dimmer' }] }],
      controls: [],
    },
  ],
  fixtures: [
    { id: 1, name: 'Fumée', profile: 'test-fog', mode: 'm', universe: 1, address: 1, x: 0.25, y: 0.3 },
    { id: 2, name: 'Blinder', profile: 'test-blinder', mode: 'm', universe: 1, address: 2, x: 0.5, y: 0.3 },
    { id: 3, name: 'Lyre', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 10, x: 0.65, y: 0.28 },
    { id: 4, name: 'Par', profile: 'starway-nanokolor', mode: '4', universe: 1, address: 30, x: 0.35, y: 0.6 },
  ],
};

// Counts the WebGL contexts the page creates and those it has lost since.
function countContexts() {
  window.__gl = { made: 0, lost: 0 };
  const get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    const fresh = !this.__counted;
    const ctx = get.call(this, kind, ...rest);
    if (ctx && fresh && /webgl/.test(kind)) {
      this.__counted = true;
      window.__gl.made++;
      this.addEventListener('webglcontextlost', () => window.__gl.lost++);
    }
    return ctx;
  };
}

// Counts the animation frames the page asks for.
function countFrames() {
  window.__frames = 0;
  const ask = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => {
    window.__frames++;
    return ask(cb);
  };
}

function noWebGl() {
  const get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return /webgl/.test(kind) ? null : get.call(this, kind, ...rest);
  };
}

async function startRig(init, show = rig) {
  const app = await startApp(browser.context, { seed: (data) => writeFileSync(join(data, 'show.json'), JSON.stringify(show)), init });
  await ready(app);
  return app;
}

/** Mean, spread and count of bright pixels of the drawing (beams are thin: the count shows them best). */
async function canvasStats(page, fromRow = 0) {
  const png = await page.locator('.view3d__gl > canvas').screenshot();
  return page.evaluate(async ([b64, fromRow]) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const top = Math.floor(c.height * fromRow);
    const d = ctx.getImageData(0, top, c.width, c.height - top).data;
    let sum = 0;
    let sq = 0;
    let bright = 0;
    const n = d.length / 4;
    for (let i = 0; i < d.length; i += 4) {
      const v = (d[i] + d[i + 1] + d[i + 2]) / 3;
      sum += v;
      sq += v * v;
      if (v > 120) bright++;
    }
    const mean = sum / n;
    return { mean, spread: Math.sqrt(sq / n - mean * mean), bright };
  }, [png.toString('base64'), fromRow]);
}

/** The 3-D choice of the left panel, once its drawing is on the page. */
async function open3d(page) {
  await page.getByRole('tab', { name: '3D' }).click();
  await page.locator('.view3d__gl > canvas').waitFor();
}

/** The "Fumée" slider at 0. */
async function hazeOff(page) {
  await page.getByRole('slider', { name: 'Fumée' }).focus();
  await page.keyboard.press('Home');
}

const frameStats = (page) => page.evaluate(() => window.__brivaneTest.stageFrameStats());

describe('3-D stage view in the program', { skip }, () => {
  test('draws the room, brightens with a dimmer, keeps its settings over a reload', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await open3d(page);
      let dark;
      await until(async () => {
        dark = await canvasStats(page);
        return dark.spread > 2;
      }, 'the room drawn');
      await page.evaluate(() => {
        const s = window.__brivaneTest.programmerStore.getState();
        s.setValue('dimmer', 65535, [2, 3]);
        s.setValue('tilt', 40000, [2, 3]);
      });
      let lit;
      await until(async () => {
        lit = await canvasStats(page);
        return lit.bright > dark.bright + 150;
      }, 'beams brighten the view');
      await page.locator('.view3d').screenshot({ path: join(shots, 'stage3d.png') });

      // Settings: haze at 0 and the audience off, kept under "brivane-3d".
      await hazeOff(page);
      await page.getByRole('button', { name: 'Public' }).click();
      await page.locator('button[aria-pressed="false"]', { hasText: 'Public' }).waitFor();
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('brivane-3d'))), { haze: 0, people: false });
      await page.reload();
      await ready(app);
      await page.locator('.view3d__gl > canvas').waitFor();
      assert.equal(await page.getByRole('slider', { name: 'Fumée' }).inputValue(), '0');
      await page.locator('button[aria-pressed="false"]', { hasText: 'Public' }).waitFor();
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('lit heads cast their spots on the floor, drawn even without haze', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      await open3d(page);
      // No haze: the cones are faint, the spots on the floor carry the light.
      await hazeOff(page);
      // The audience off (settings may be kept from an earlier visit): it would hide the floor.
      const publicButton = page.getByRole('button', { name: 'Public' });
      if ((await publicButton.getAttribute('aria-pressed')) === 'true') await publicButton.click();
      await page.locator('button[aria-pressed="false"]', { hasText: 'Public' }).waitFor();
      let dark;
      await until(async () => {
        dark = await canvasStats(page, FLOOR_FROM);
        return dark.spread > 1;
      }, 'the room drawn');
      await page.evaluate(() => {
        const s = window.__brivaneTest.programmerStore.getState();
        s.setValue('dimmer', 65535, [2, 3]);
        s.setValue('tilt', 40000, [2, 3]);
      });
      let lit;
      await until(async () => {
        lit = await canvasStats(page, FLOOR_FROM);
        return lit.bright > dark.bright + 30;
      }, 'spots on the floor');
      await page.locator('.view3d').screenshot({ path: join(shots, 'stage3d-spots.png') });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('fog machines smoke and thicken the haze, through a blackout that puts out every beam and panel', async () => {
    const app = await startRig(undefined, club);
    try {
      const { page } = app;
      const stats = () => frameStats(page);
      await open3d(page);
      // No haze of the slider's own: the thickening can only come from the machine.
      await hazeOff(page);
      await until(stats, 'the first frames', { check: (s) => s && s.frames > 2 && s.fogDensity < 0.0081 });
      await page.evaluate(() => {
        const s = window.__brivaneTest.programmerStore.getState();
        s.setValue('fog', 65535, [1]);
        s.setValue('dimmer', 65535, [2, 3, 4]);
      });
      // The blinder's panel, the head's and the par's beams, their spots and lights; five puffs of smoke.
      const lit = await until(stats, 'smoke, a glowing panel and two beams', {
        check: (s) => s.smoke === 5 && s.panels === 1 && s.cones >= 2 && s.decals >= 2 && s.lights >= 2 && s.glows >= 2 && s.fogDensity > 0.012,
      });
      await page.locator('.view3d').screenshot({ path: join(shots, 'stage3d-fog.png') });

      const blackout = page.locator('[data-sc="blackout"]');
      await blackout.click();
      await blackout.filter({ hasText: 'BLACKOUT ACTIF' }).waitFor();
      const dark = await until(stats, 'no beam, spot, glow, light or panel in the blackout', {
        check: (s) => s.frames > lit.frames && s.cones === 0 && s.decals === 0 && s.glows === 0 && s.lights === 0 && s.panels === 0,
      });
      assert.equal(dark.smoke, 5, 'the fog machine still smokes');
      assert.ok(dark.fogDensity > 0.012, `the machine's haze stays: ${dark.fogDensity}`);
      await page.locator('.view3d').screenshot({ path: join(shots, 'stage3d-blackout.png') });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('past 24 fixtures the beams still show without a spot light of their own', async () => {
    const pars = Array.from({ length: 26 }, (_, i) => ({ id: i + 1, name: `Par ${i + 1}`, profile: 'starway-nanokolor', mode: '4', universe: 1, address: 1 + 4 * i, x: 0.1 + (0.8 * i) / 25, y: 0.3 }));
    const app = await startRig(undefined, { version: 1, name: 'Ligne de pars', fixtures: pars });
    try {
      const { page } = app;
      const stats = () => frameStats(page);
      await open3d(page);
      await until(stats, 'the first frames', { check: (s) => s && s.frames > 1 });
      await page.evaluate((ids) => window.__brivaneTest.programmerStore.getState().setValue('dimmer', 65535, ids), pars.map((p) => p.id));
      await until(stats, '26 beams and 24 spot lights', { check: (s) => s.cones === 26 && s.glows === 26 && s.lights === 24 });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('draws nothing while nothing changes and the camera stands still; a value or a camera move draws again', async () => {
    const app = await startRig();
    try {
      const { page } = app;
      const stats = () => frameStats(page);
      await open3d(page);
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValue('dimmer', 65535, [1, 2]));
      await until(stats, 'two lit beams', { check: (s) => s && s.cones >= 2 && s.glows === 2 });
      // Once the camera's easing and the first replies are over, frames stop.
      // Ten output periods: polls before the backend's notices flow, nothing after.
      const idleOver = async () => {
        const a = await stats();
        await page.waitForTimeout(800);
        return [a, await stats()];
      };
      // The camera eases out over many frames; a slow machine draws them slowly.
      const still = { check: ([x, y]) => x.frames === y.frames, ms: 60000 };
      const [a, b] = await until(idleOver, 'a still scene', still);
      assert.equal(b.cones, a.cones);

      // The camera turns: it draws while it moves, then stops again.
      const box = await page.locator('.view3d__gl > canvas').boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2 + 30, box.y + box.height / 2, { steps: 2 });
      await page.mouse.up();
      const turned = await until(stats, 'frames for the camera move', { check: (s) => s.frames > b.frames });
      const [c, d] = await until(idleOver, 'still again after the move', still);
      assert.ok(c.frames >= turned.frames);

      // A new value draws again.
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValue('dimmer', 0, [2]));
      await until(stats, 'one beam left, drawn', { check: (s) => s.frames > d.frames && s.glows === 1 });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('asks no animation frame while nothing changes; a value, a camera move or a resize wakes it', async () => {
    const app = await startRig(countFrames);
    try {
      const { page } = app;
      const stats = () => frameStats(page);
      await open3d(page);
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValue('dimmer', 65535, [3]));
      await until(stats, 'a lit beam', { check: (s) => s && s.glows >= 1 });
      const asked = () => page.evaluate(() => window.__frames);
      const idleOver = async () => {
        const a = await asked();
        await page.waitForTimeout(800);
        return (await asked()) - a;
      };
      await until(idleOver, 'no frame asked while nothing changes', { check: (n) => n === 0, ms: 60000 });
      const drawn = (await stats()).frames;

      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().setValue('dimmer', 0, [3]));
      await until(stats, 'the beam put out, drawn', { check: (s) => s.frames > drawn && s.glows === 0 });
      await until(idleOver, 'asleep again', { check: (n) => n === 0, ms: 60000 });

      const box = await page.locator('.view3d__gl > canvas').boundingBox();
      const before = (await stats()).frames;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.wheel(0, -200);
      await until(stats, 'frames for the zoom', { check: (s) => s.frames > before });
      await until(idleOver, 'asleep after the zoom', { check: (n) => n === 0, ms: 60000 });

      const beforeResize = (await stats()).frames;
      await page.setViewportSize({ width: 1200, height: 760 });
      await until(stats, 'a frame for the new size', { check: (s) => s.frames > beforeResize });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('thirty visits to the view keep one live WebGL context', async () => {
    const app = await startRig(countContexts);
    try {
      const { page } = app;
      for (let i = 0; i < 30; i++) {
        await open3d(page);
        await page.getByRole('tab', { name: 'Vue du ciel' }).click();
        await page.locator('.view3d__gl > canvas').waitFor({ state: 'detached' });
      }
      await open3d(page);
      await until(async () => {
        const gl = await page.evaluate(() => window.__gl);
        return gl.made === 31 && gl.made - gl.lost === 1;
      }, 'contexts of the left views lost');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test('without WebGL the view says so and the page keeps working', async () => {
    const app = await startRig(noWebGl);
    try {
      const { page } = app;
      await page.getByRole('tab', { name: '3D' }).click();
      await page.getByText('Vue 3D indisponible : cet affichage ne fournit pas WebGL.').waitFor();
      await page.getByRole('tab', { name: 'Vue du ciel' }).click();
      await page.locator('.plan__svg [data-fixture="1"]').waitFor();
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().select([1]));
      await page.locator('.plan__head', { hasText: '3 appareils · 1 sélectionné' }).waitFor();
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});
