// The page's finish on the screens operators use: at three window sizes, with
// a show of 30 fixtures (long maker names), 12 executors with long scene
// names and two moving heads selected, every main view is measured in the
// real page: no text over another text, no control outside its panel,
// nothing scrolling sideways, and every cut text ending in an ellipsis or
// sliding. One screenshot per size and view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { browserForTests, menuPick, ready, seedShow, shots, skip, startApp, toast, until } from './app.mjs';

const sizes = [
  [1366, 768],
  [1440, 900],
  [1920, 1080],
];

// Profiles with their channel counts in the mode used, and long fixture names
// taken from their makers and models.
const kinds = [
  { profile: 'shehds-beam-350-17r', mode: '16', name: 'SHEHDS Beam 350W 17R', n: 4 },
  { profile: 'mini740-pixel-bee', mode: '23', name: 'Mini740 Pixel BEE (lyre Bee Eye RGBW)', n: 4 },
  { profile: 'gigbar-varytec-led-accu-gigabar-rgb-w8x8w4in1', mode: '1', name: 'Varytec LED Accu Gigabar RGB+W 8x8W (4in1)', n: 4 },
  { profile: 'gigbar-varied-ms-es6-gig-bar-move-combined-effect-light', mode: '1', name: 'MS-ES6 Gig Bar Move Combined Effect Light', n: 3 },
  { profile: 'starway-nanokolor', mode: '4', name: 'Starway NanoKolor', n: 6 },
  { profile: 'projecteur-rgbwa-uv-10', mode: '10', name: 'Projecteur Dimmer RGBWA + UV', n: 4 },
  { profile: 'shehds-spot-30w-rgb', mode: '7', name: 'SHEHDS Spot LED 30W RGB', n: 2 },
  { profile: 'gigbar-chauvet-gig-bar-derby', mode: '1', name: 'Chauvet Gig Bar-Derby', n: 2 },
  { profile: 'gigbar-chauvet-gig-bar-strobe', mode: '1', name: 'Chauvet Gig Bar-Strobe', n: 1 },
];

function bigShow() {
  const fixtures = [];
  for (const k of kinds) {
    for (let i = 1; i <= k.n; i++) {
      const n = fixtures.length;
      fixtures.push({
        id: n + 1,
        name: `${k.name} ${i}`,
        profile: k.profile,
        mode: k.mode,
        universe: 1 + Math.floor(n / 15),
        address: 1 + 32 * (n % 15),
        // A grid over the room, the first moving head on the DJ booth.
        x: n === 0 ? 0.5 : 0.08 + 0.84 * ((n % 6) / 5),
        y: n === 0 ? 3 / 9 : 0.15 + 0.75 * (Math.floor(n / 6) / 4),
      });
    }
  }
  const words = ['Ambiance chaude du début de soirée', 'Montée progressive avant le refrain', 'Balayage des lyres sur la piste de danse'];
  const scenes = Array.from({ length: 12 }, (_, i) => ({
    id: i + 1,
    name: `${words[i % 3]} ${i + 1}`,
    fade: 1.5,
    values: { [`${(i % 30) + 1}.dimmer`]: 40000 },
    effects: [],
  }));
  const executors = scenes.map((s) => ({ id: s.id, name: s.name, cues: [s.id] }));
  return {
    version: 1,
    name: 'Grande soirée de fin d\'année au club',
    fixtures,
    scenes,
    executors,
    execCount: 12,
    plan: {
      w: 15,
      d: 9,
      items: [
        { id: 1, kind: 'floor', name: 'Piste de danse', x: 7.5, y: 6.5, w: 8, d: 4.5, h: 0, rot: 0 },
        { id: 2, kind: 'stage', name: 'Scène', x: 7.5, y: 2, w: 10, d: 3, h: 0.8, rot: 0 },
        { id: 3, kind: 'booth', name: 'Régie DJ', x: 7.5, y: 3, w: 2, d: 0.8, h: 1.9, rot: 0 },
        { id: 4, kind: 'truss', name: 'Structure 1', x: 7.5, y: 2.5, w: 10, d: 0.3, h: 3.5, rot: 0, shape: 'line' },
      ],
    },
    zones: [{ id: 1, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.72, fixtures: [5, 6, 7, 8] }],
  };
}

/**
 * Measures, inside the elements matched by `roots`, what an operator would
 * see as a fault, and returns one line per fault. `sideways` names the
 * elements that scroll sideways by design.
 */
function layoutFaults({ roots, sideways }) {
  const faults = [];
  const visible = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) return false;
    const cs = getComputedStyle(el);
    return cs.visibility !== 'hidden' && Number(cs.opacity) > 0.05;
  };
  const label = (el) => {
    const cls = typeof el.className === 'string' ? el.className : el.className?.baseVal ?? '';
    const text = el instanceof HTMLInputElement ? el.value : el.textContent ?? '';
    return `${el.tagName.toLowerCase()}${cls ? '.' + cls.trim().split(/\s+/).join('.') : ''} "${text.trim().slice(0, 40)}"`;
  };
  // A lower label faded under what covers it (allowed: the upper one stays readable).
  const faded = (el) => {
    let o = 1;
    for (let a = el; a && a !== document.body; a = a.parentElement) o *= Number(getComputedStyle(a).opacity);
    return o < 0.5;
  };
  // The visible part of a text's box once its own box and every clipping ancestor have cut it.
  const clipped = (el, r) => {
    let { left, top, right, bottom } = r;
    for (let a = el; a && a !== document.body; a = a.parentElement) {
      const cs = getComputedStyle(a);
      if (cs.overflowX !== 'visible' || cs.overflowY !== 'visible') {
        const c = a.getBoundingClientRect();
        if (cs.overflowX !== 'visible') (left = Math.max(left, c.left)), (right = Math.min(right, c.right));
        if (cs.overflowY !== 'visible') (top = Math.max(top, c.top)), (bottom = Math.min(bottom, c.bottom));
      }
    }
    return right - left > 1 && bottom - top > 1 ? { left, top, right, bottom } : null;
  };
  const inMarquee = (el) => !!el.closest('.marquee');
  for (const root of roots.flatMap((s) => [...document.querySelectorAll(s)])) {
    if (!visible(root)) continue;
    const box = root.getBoundingClientRect();
    const all = [root, ...root.querySelectorAll('*')].filter((el) => !(el instanceof SVGElement) || el instanceof SVGSVGElement);
    for (const el of all) {
      if (!visible(el)) continue;
      const cs = getComputedStyle(el);
      // Sideways scroll, or a text cut without an ellipsis.
      if (el.scrollWidth > el.clientWidth + 1 && cs.overflowX !== 'visible' && !sideways.some((s) => el.matches(s))) {
        const cut = cs.overflowX === 'hidden' || cs.overflowX === 'clip';
        // A text field is one line whatever its white-space: it shows "…" while it is not being edited.
        const ellipsis = cs.textOverflow === 'ellipsis' && (cs.whiteSpace === 'nowrap' || el instanceof HTMLInputElement);
        if (!(cut && (ellipsis || el.classList.contains('marquee') || inMarquee(el)))) {
          faults.push(`${cut ? 'cut without ellipsis' : 'scrolls sideways'}: ${label(el)} (${el.scrollWidth} in ${el.clientWidth})`);
        }
      }
      // A control outside its panel (sideways; up and down a panel may scroll).
      if (el.matches('button, input, select, textarea, [role="tab"], [role="slider"]')) {
        const r = el.getBoundingClientRect();
        const scroller = el.parentElement?.closest('[data-scrolls], .execbar__list');
        if (!scroller && (r.left < box.left - 1 || r.right > box.right + 1)) {
          faults.push(`control outside its panel: ${label(el)} (${Math.round(r.left)}..${Math.round(r.right)} in ${Math.round(box.left)}..${Math.round(box.right)})`);
        }
      }
    }
    // Texts over texts: every visible text run, clipped by its ancestors,
    // leaving out those scrolled under an opaque sticky part (a table's head,
    // the programmer's encoders), which hides them.
    const opaque = (el) => (getComputedStyle(el).backgroundColor.match(/[\d.]+/g) ?? []).map(Number)[3] ?? 1;
    const stickies = [...root.querySelectorAll('*')].filter((el) => getComputedStyle(el).position === 'sticky' && opaque(el) === 1 && visible(el));
    const hidden = (el, r) => {
      const x = (r.left + r.right) / 2;
      const y = (r.top + r.bottom) / 2;
      return stickies.some((st) => {
        if (st.contains(el)) return false;
        const b = st.getBoundingClientRect();
        return x > b.left && x < b.right && y > b.top && y < b.bottom;
      });
    };
    const runs = [];
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (!n.textContent.trim()) continue;
      const el = n.parentElement;
      if (!el || !visible(el) || faded(el) || el.closest('option, select, title, style, script')) continue;
      if (el instanceof SVGElement) {
        const full = el.getBoundingClientRect();
        const r = clipped(el, full);
        if (r) runs.push({ el, r });
        // A drawn name cut by the edge of its drawing.
        if (r && (r.left > full.left + 1 || r.right < full.right - 1) && !el.textContent.trim().endsWith('…')) {
          faults.push(`cut without ellipsis: ${label(el)} (by the edge of its drawing)`);
        }
        continue;
      }
      const range = document.createRange();
      range.selectNodeContents(n);
      for (const rect of range.getClientRects()) {
        const r = rect.width > 1 && clipped(el, rect);
        if (r && !hidden(el, r)) runs.push({ el, r });
      }
    }
    for (let i = 0; i < runs.length; i++) {
      for (let j = i + 1; j < runs.length; j++) {
        const a = runs[i];
        const b = runs[j];
        if (a.el === b.el || a.el.contains(b.el) || b.el.contains(a.el)) continue;
        const w = Math.min(a.r.right, b.r.right) - Math.max(a.r.left, b.r.left);
        const h = Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top);
        if (w > 2 && h > 2) faults.push(`text over text: ${label(a.el)} and ${label(b.el)}`);
      }
    }
  }
  return [...new Set(faults)];
}

/** Clicks the middle of a fixture's mark in the sky view. */
async function clickMark(page, id) {
  const b = await page.locator(`g.fx[data-fixture="${id}"] > circle`).nth(1).boundingBox();
  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
}

/** The contrast ratio of an element's text on its own background. */
function contrast(el) {
  const cs = getComputedStyle(el);
  const lum = (c) => {
    const [r, g, b] = c.match(/[\d.]+/g).slice(0, 3).map(Number).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [a, b] = [lum(cs.color), lum(cs.backgroundColor)].sort((x, y) => y - x);
  return (a + 0.05) / (b + 0.05);
}

/**
 * The sky view's drawn texts: those drawn under 9 px on the screen, the
 * fixtures whose names are drawn, and whether "DJ" meets a truss.
 */
function skyNames() {
  const svg = document.querySelector('.plan__svg');
  const px = (t) => parseFloat(getComputedStyle(t).fontSize) * t.getScreenCTM().a;
  const texts = [...svg.querySelectorAll('text')].filter((t) => t.textContent.trim());
  const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const trusses = [...svg.querySelectorAll('.pl__item--truss')].map((g) => g.getBoundingClientRect());
  const dj = [...svg.querySelectorAll('.pl__item--booth text')].map((t) => t.getBoundingClientRect());
  return {
    small: texts.filter((t) => px(t) < 8.99).map((t) => `${t.textContent} (${px(t).toFixed(1)} px)`),
    named: [...svg.querySelectorAll('g.fx[data-fixture] > text.fx__name')].map((t) => Number(t.closest('[data-fixture]').dataset.fixture)),
    unnamed: [...svg.querySelectorAll('g.fx[data-fixture]')].filter((g) => !g.querySelector('text')).map((g) => Number(g.dataset.fixture)),
    djOnTruss: dj.some((d) => trusses.some((t) => meet(d, t))),
  };
}

/**
 * With the programmer scrolled to its top: whether the tab's main control
 * (`main` inside the body, else the body's first part) and the encoder row
 * show whole in the panel's scrolling part.
 */
function tabShowsWhole(main) {
  const scroll = document.querySelector('.p1scroll');
  scroll.scrollTop = 0;
  const s = scroll.getBoundingClientRect();
  const whole = (el) => {
    const r = el?.getBoundingClientRect();
    return !!r && r.top >= s.top - 0.5 && r.bottom <= s.bottom + 0.5;
  };
  const body = scroll.querySelector('.p1body');
  const part = (main && body.querySelector(main)) || body.firstElementChild;
  const enc = scroll.querySelector('.p1enc');
  // The encoders stick to the foot of the panel: the control must end above them.
  return { main: whole(part) && part.getBoundingClientRect().bottom <= enc.getBoundingClientRect().top + 0.5, encoders: whole(enc) };
}

const browser = browserForTests();

test('every main view fits, without overlap or sideways scroll, at 1366×768, 1440×900 and 1920×1080', { skip }, async () => {
  const app = await startApp(browser.context, { seed: seedShow(bigShow()) });
  const { page } = app;
  try {
    await ready(app);
    // A fresh load asks for nothing the program does not have (no icon file).
    const missing = [];
    page.on('response', (r) => r.status() >= 400 && missing.push(`${r.status()} ${r.url()}`));
    await page.reload();
    await ready(app);
    assert.deepEqual(missing, []);
    const found = [];
    /** Measures the named panels of a view and saves its screenshot. */
    const look = async (size, view, roots, sideways = ['.execbar__list']) => {
      await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
      await page.screenshot({ path: join(shots, `layout-${size}-${view}.png`) });
      const faults = await page.evaluate(layoutFaults, { roots, sideways });
      for (const f of faults) found.push(`${size} ${view}: ${f}`);
    };
    const main = ['.topbar', '.pools', '.plan', '.sidetabs', '.execbar'];
    // The executor bar's height at each size: the room the programmer needs is never taken from it.
    const execbars = new Set();
    for (const [w, h] of sizes) {
      const size = `${w}x${h}`;
      await page.setViewportSize({ width: w, height: h });
      await page.getByRole('tab', { name: 'PROGRAMMATION' }).click();
      await page.getByRole('tab', { name: 'Vue du ciel' }).click();
      // Two moving heads selected in the sky view.
      await page.locator('.plan__head').getByRole('button', { name: 'Aucun', exact: true }).click();
      await clickMark(page, 1);
      await page.keyboard.down('Shift');
      await clickMark(page, 2);
      await page.keyboard.up('Shift');
      await page.locator('.plan__head', { hasText: '30 appareils · 2 sélectionnés' }).waitFor();
      // Every name of the sky view is drawn at 9 px or more, the selected ones
      // kept; one left out for room is drawn once the pointer is on its fixture.
      const sky = await page.evaluate(skyNames);
      assert.deepEqual(sky.small, [], `${size}: names under 9 px`);
      assert.ok(sky.named.includes(1) && sky.named.includes(2), `${size}: the selected names drawn (${sky.named})`);
      assert.equal(sky.djOnTruss, false, `${size}: "DJ" over the truss`);
      if (sky.unnamed.length) {
        const id = sky.unnamed.find((i) => i > 2 && i < 1000) ?? sky.unnamed[0];
        const b = await page.locator(`g.fx[data-fixture="${id}"] > circle`).first().boundingBox();
        await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
        await page.locator(`g.fx[data-fixture="${id}"] > text.fx__name`).waitFor();
        assert.deepEqual((await page.evaluate(skyNames)).small, [], `${size}: names under 9 px with ${id} hovered`);
        await page.screenshot({ path: join(shots, `layout-${size}-sky-hovered.png`) });
        await page.mouse.move(5, h - 5);
      }
      execbars.add(await page.locator('.execbar').evaluate((e) => Math.round(e.getBoundingClientRect().height)));
      // The on tab under the pointer keeps its look.
      const colorTab = page.locator('.p1feat__btn[data-tab="color"]');
      await colorTab.click();
      const tabLook = (el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).borderColor];
      const hoveredOn = await colorTab.evaluate(tabLook);
      await page.mouse.move(5, h - 5);
      assert.deepEqual(hoveredOn, await colorTab.evaluate(tabLook), `${size}: the on tab under the pointer`);
      assert.deepEqual(await page.evaluate(tabShowsWhole, '.p1swatches'), { main: true, encoders: true }, `${size}: the colour tab whole`);
      await page.locator('.p1swatches .p1sw').nth(2).click();
      // A chip just clicked, still under the pointer, keeps its dark text on gold.
      const fixe = page.locator('.chip.chip--on', { hasText: 'Fixe' });
      await fixe.click();
      assert.ok((await fixe.evaluate(contrast)) >= 4.5, 'hovered on chip readable');
      await look(size, 'programmer-color', main);
      await page.locator('.p1feat__btn[data-tab="position"]').click();
      assert.deepEqual(await page.evaluate(tabShowsWhole, '.xy'), { main: true, encoders: true }, `${size}: the position tab whole`);
      const centre = page.locator('.chip', { hasText: 'Centre' }).first();
      await centre.click();
      assert.ok((await centre.evaluate(contrast)) >= 4.5, 'hovered aim chip readable');
      // The aim sign is drawn, in the chip and in the tab's line, not written.
      assert.equal(await page.locator('.p1 svg.aimsign').count() >= 2, true);
      assert.doesNotMatch(await page.locator('.p1').textContent(), /⌖/);
      await look(size, 'programmer-position', main);
      await page.locator('.p1feat__btn[data-tab="beam"]').click();
      assert.deepEqual(await page.evaluate(tabShowsWhole, null), { main: true, encoders: true }, `${size}: the beam tab whole`);
      await look(size, 'programmer-beam', main);
      await page.locator('.vsheet').scrollIntoViewIfNeeded();
      await look(size, 'programmer-values', main);
      if (w >= 1440) {
        // From 1440 px on, nothing of the tab labels, the sheet's headers and its cells is cut at all.
        const cut = await page.evaluate(() =>
          [...document.querySelectorAll('.p1feat__label, .vrow--head .cut, .vsheet__rows .vcell:not(.vcell--name) .cut')]
            .filter((el) => el.scrollWidth > el.clientWidth)
            .map((el) => el.textContent),
        );
        found.push(...cut.map((t) => `${size}: "${t}" cut`));
      }
      await page.getByRole('tab', { name: 'Scènes' }).click();
      await look(size, 'scenes', main);
      await page.getByRole('tab', { name: 'Programmeur' }).click();
      await page.getByRole('tab', { name: '3D' }).click();
      // The drawing surface holds the canvas and bears the view's name.
      await page.getByRole('img', { name: 'Vue 3D de la salle' }).locator('> canvas').waitFor();
      await look(size, '3d', main);
      await page.getByRole('tab', { name: 'Vue du ciel' }).click();

      await page.getByRole('tab', { name: 'LIVE' }).click();
      await page.locator('.lcard').first().waitFor();
      await look(size, 'live', ['.topbar', '.plan', '.live']);
      await page.getByRole('tab', { name: 'PROGRAMMATION' }).click();

      await page.keyboard.press('Control+e');
      const execs = page.getByRole('dialog', { name: 'Exécuteurs' });
      await execs.waitFor();
      // One button per executor, each announced as a button.
      assert.equal(await execs.getByRole('group', { name: 'Exécuteurs' }).getByRole('button', { name: /^Exé \d+ · / }).count(), 12);
      await look(size, 'executors-dialog', ['.overlay .dialog']);
      await page.keyboard.press('Escape');
      await execs.waitFor({ state: 'detached' });

      await menuPick(page, 'Appareils', 'Plan de la salle…');
      const editor = page.getByRole('dialog', { name: 'Plan de la salle' });
      await editor.waitFor();
      await look(size, 'plan-editor', ['.overlay .dialog']);
      await editor.locator('g.zonept, [data-zone="1"]').first().click();
      await editor.getByRole('textbox', { name: 'Nom de la zone' }).waitFor();
      await look(size, 'zone-inspector', ['.overlay .dialog']);
      await editor.getByRole('button', { name: 'Fermer' }).first().click();
      await editor.waitFor({ state: 'detached' });
    }
    assert.deepEqual(found, []);
    assert.equal(execbars.size, 1, `executor bar heights ${[...execbars]}`);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

/** The big show with one overlap: the two first pixel lyres share channels 140 to 151 of universe 1. */
function conflictShow() {
  const show = bigShow();
  show.fixtures.find((f) => f.id === 6).address = 140;
  return show;
}

/** The working show, and two older backups of smaller shows (their counts are narrower). */
function seedWithBackups(data) {
  writeFileSync(join(data, 'show.json'), JSON.stringify(conflictShow()));
  mkdirSync(join(data, 'autosaves'));
  const small = (n) => ({
    version: 1,
    name: 'Petit',
    fixtures: Array.from({ length: n }, (_, i) => ({ id: i + 1, name: `P ${i + 1}`, profile: 'starway-nanokolor', mode: '4', universe: 1, address: 1 + 4 * i, x: 0.5, y: 0.5 })),
    scenes: [{ id: 1, name: 'S', fade: 0, values: {}, effects: [] }],
    executors: [],
  });
  const now = Date.now();
  writeFileSync(join(data, 'autosaves', `avant-ouverture-${now - 60000}.json`), JSON.stringify(small(1)));
  writeFileSync(join(data, 'autosaves', `auto-${now - 120000}.json`), JSON.stringify(small(2)));
}

/** The rectangle of an element, rounded to tenths. */
const rectOf = (el) => {
  const r = el.getBoundingClientRect();
  const t = (v) => Math.round(v * 10) / 10;
  return { left: t(r.left), top: t(r.top), right: t(r.right), bottom: t(r.bottom), width: t(r.width), height: t(r.height) };
};

/** Every point of the band between a scroller's top edge and the bottom of its sticky table head lies on the head. */
function headCovers(scrollerSel) {
  const scroller = document.querySelector(scrollerSel);
  const head = scroller.querySelector('thead');
  const s = scroller.getBoundingClientRect();
  // The cells stick, not their row group.
  const h = head.querySelector('th').getBoundingClientRect();
  const rows = [...scroller.querySelectorAll('tbody tr')];
  const under = rows.filter((r) => r.getBoundingClientRect().top < h.bottom).length;
  const misses = [];
  for (const th of head.querySelectorAll('th')) {
    const c = th.getBoundingClientRect();
    for (const x of [c.left + 1, (c.left + c.right) / 2, c.right - 1]) {
      for (let y = s.top + 1; y < h.bottom - 0.5; y += 3) {
        const hit = document.elementFromPoint(x, y);
        if (!hit || !head.contains(hit)) misses.push(`${Math.round(x)},${Math.round(y)}: ${hit?.tagName.toLowerCase()}.${hit?.className}`);
      }
    }
  }
  const alphas = [...head.querySelectorAll('th')].map((th) => {
    const m = getComputedStyle(th).backgroundColor.match(/[\d.]+/g).map(Number);
    return m.length > 3 ? m[3] : 1;
  });
  return { gap: Math.round(h.top - s.top - scroller.clientTop), under, misses: misses.slice(0, 5), alphas: [...new Set(alphas)] };
}

/** The toast and every open dialog, with the buttons of the dialogs' feet that the toast covers. */
function toastAndDialogs() {
  const t = document.querySelector('.toast')?.getBoundingClientRect();
  const dialogs = [...document.querySelectorAll('.overlay > .dialog')].map((d) => d.getBoundingClientRect());
  const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const covered = [...document.querySelectorAll('.overlay .dialog__foot button')]
    .filter((b) => {
      const r = b.getBoundingClientRect();
      return document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)?.closest('button') !== b;
    })
    .map((b) => b.textContent);
  return {
    toast: !!t,
    overDialog: !!t && dialogs.some((d) => meet(t, d)),
    inWindow: !!t && t.top >= 0 && t.bottom <= innerHeight && t.left >= 0 && t.right <= innerWidth,
    dialogsInWindow: dialogs.every((d) => d.top >= -1 && d.bottom <= innerHeight + 1),
    covered,
  };
}

test('dialogs and messages fit, at 1366×768, 1440×900 and 1920×1080', { skip }, async () => {
  const app = await startApp(browser.context, { seed: seedWithBackups });
  const { page } = app;
  const found = [];
  const shot = (size, name) => page.screenshot({ path: join(shots, `layout-${size}-${name}.png`) });
  const faults = async (size, name) => {
    for (const f of await page.evaluate(layoutFaults, { roots: ['.overlay .dialog'], sideways: [] })) found.push(`${size} ${name}: ${f}`);
  };
  const settle = () => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  const toastGone = () => page.locator('.toast').waitFor({ state: 'detached', timeout: 10000 });
  try {
    await ready(app);
    for (const [w, h] of sizes) {
      const size = `${w}x${h}`;
      await page.setViewportSize({ width: w, height: h });

      // The patch table with a conflict: nothing scrolls sideways, the
      // conflict is cut with an ellipsis in a cell as wide as the others.
      await page.keyboard.press('Control+p');
      const patch = page.getByRole('dialog', { name: 'Patch DMX' });
      await patch.waitFor();
      await settle();
      await shot(size, 'patch');
      await faults(size, 'patch');
      const table = await patch.evaluate((dlg) => {
        const body = dlg.querySelector('.dialog__body');
        const cells = [...dlg.querySelectorAll('td.wtable__chans')];
        const cut = cells.filter((c) => c.classList.contains('bad')).map((c) => {
          const t = c.querySelector('.wtable__chantext') ?? c;
          const cs = getComputedStyle(t);
          return { cut: t.scrollWidth > t.clientWidth, ellipsis: cs.textOverflow === 'ellipsis' && cs.whiteSpace === 'nowrap', title: c.title };
        });
        const autoHead = [...dlg.querySelectorAll('th')].find((th) => th.textContent === 'PAGE AUTO');
        const range = document.createRange();
        range.selectNodeContents(autoHead);
        const lastTh = [...dlg.querySelectorAll('th')].at(-1).getBoundingClientRect();
        const removes = [...dlg.querySelectorAll('button[aria-label^="Retirer "]')].map((b) => b.getBoundingClientRect().right);
        const bodyBox = body.getBoundingClientRect();
        // Every cell of a row carries its separator, and nothing inside the cell covers it.
        const row = dlg.querySelector('tr.wtable__row');
        const lines = [...row.children].map((td) => {
          const cs = getComputedStyle(td);
          const r = td.getBoundingClientRect();
          const clear = [...td.querySelectorAll('*')].every((el) => el.getBoundingClientRect().bottom <= r.bottom - 1);
          return cs.borderBottomStyle !== 'none' && parseFloat(cs.borderBottomWidth) >= 1 && clear;
        });
        return {
          sideways: body.scrollWidth - body.clientWidth,
          widths: [...new Set(cells.map((c) => Math.round(c.getBoundingClientRect().width)))],
          cut,
          autoLines: range.getClientRects().length,
          removeInside: removes.every((r) => r <= bodyBox.right - 20) && lastTh.right <= bodyBox.right - 19,
          lines: lines.every(Boolean),
        };
      });
      assert.ok(table.sideways <= 0, `${size}: the patch body scrolls sideways by ${table.sideways} px`);
      assert.equal(table.widths.length, 1, `${size}: channel cells of different widths ${table.widths}`);
      assert.equal(table.cut.length, 2, `${size}: two rows in conflict`);
      for (const c of table.cut) {
        assert.ok(c.cut && c.ellipsis, `${size}: a conflict cut with "…" (${JSON.stringify(c)})`);
        assert.match(c.title, /^chevauche Mini740 Pixel BEE \(lyre Bee Eye RGBW\) [12]$/);
      }
      assert.equal(table.autoLines, 1, `${size}: "PAGE AUTO" on one line`);
      assert.ok(table.removeInside, `${size}: the remove column inside the body`);
      assert.ok(table.lines, `${size}: a separator under every cell`);
      // The table's head, scrolled over: nothing shows above or through it.
      await patch.evaluate((dlg) => {
        dlg.querySelector('.dialog__body').scrollTop = 200;
      });
      await settle();
      const patchHead = await page.evaluate(headCovers, '.overlay .patchbody');
      await shot(size, 'patch-scrolled');
      assert.ok(patchHead.under > 0, `${size}: rows under the patch head`);
      assert.deepEqual([patchHead.gap, patchHead.misses, patchHead.alphas], [0, [], [1]], `${size}: the patch head covers the rows`);

      // A toast over the patch dialog stands clear of it and of its buttons.
      await page.evaluate(() => window.__brivaneTest.uiStore.getState().showToast('Adresse refusée : le canal 512 est le dernier d\'un univers.'));
      await page.locator('.toast').waitFor();
      await settle();
      await shot(size, 'patch-toast');
      assert.deepEqual(await page.evaluate(toastAndDialogs), { toast: true, overDialog: false, inWindow: true, dialogsInWindow: true, covered: [] }, `${size}: toast over the patch dialog`);
      await page.keyboard.press('Escape');
      await patch.waitFor({ state: 'detached' });
      await toastGone();

      // The tubes' wiring table, scrolled under its head.
      await page.keyboard.press('Control+t');
      const tubes = page.locator('[data-frame="tubes"]');
      await tubes.locator('tr[data-tube="25"]').waitFor();
      await tubes.evaluate((dlg) => {
        const body = dlg.querySelector('.dialog__body');
        const t = dlg.querySelector('.tubes__table');
        body.scrollTop += t.getBoundingClientRect().top - body.getBoundingClientRect().top + 150;
      });
      await settle();
      await shot(size, 'tubes-scrolled');
      const tubesHead = await page.evaluate(headCovers, '[data-frame="tubes"] .dialog__body');
      assert.ok(tubesHead.under > 0, `${size}: rows under the tubes head`);
      assert.deepEqual([tubesHead.gap, tubesHead.misses, tubesHead.alphas], [0, [], [1]], `${size}: the tubes head covers the rows`);
      await page.keyboard.press('Escape');
      await tubes.waitFor({ state: 'detached' });

      // The shortcut list: one column of descriptions, the whole box in the window, nothing to scroll.
      await menuPick(page, 'Réglages', 'Liste des raccourcis…');
      const keys = page.getByRole('dialog', { name: 'Raccourcis clavier' });
      await keys.waitFor();
      await settle();
      await shot(size, 'shortcuts');
      await faults(size, 'shortcuts');
      const list = await keys.evaluate((dlg) => {
        const body = dlg.querySelector('.dialog__body');
        const descs = [...dlg.querySelectorAll('.keys__row > :last-child')].map((d) => Math.round(d.getBoundingClientRect().left));
        const caps = [...dlg.querySelectorAll('.keys__row > .kbd')].map((d) => Math.round(d.getBoundingClientRect().left));
        const note = dlg.querySelector('.note').getBoundingClientRect();
        const b = body.getBoundingClientRect();
        const d = dlg.getBoundingClientRect();
        return {
          rows: descs.length,
          descs: [...new Set(descs)].length,
          caps: [...new Set(caps)].length,
          scrolls: body.scrollHeight > body.clientHeight,
          noteShown: note.top >= b.top && note.bottom <= b.bottom,
          inWindow: d.top >= 0 && d.bottom <= innerHeight,
        };
      });
      assert.deepEqual(list, { rows: 21, descs: 1, caps: 1, scrolls: false, noteShown: true, inWindow: true }, `${size}: the shortcut list`);
      await page.keyboard.press('Escape');
      await keys.waitFor({ state: 'detached' });

      // The backups: every column starts at the same place on every row.
      await menuPick(page, 'Show', 'Sauvegardes automatiques…');
      const backups = page.getByRole('dialog', { name: 'Sauvegardes automatiques' });
      await backups.locator('.backup').nth(2).waitFor();
      await settle();
      await shot(size, 'backups');
      await faults(size, 'backups');
      const columns = await backups.evaluate((dlg) => {
        const rows = [...dlg.querySelectorAll('.backup')];
        return {
          // The widths of the count texts themselves (their cells may stretch).
          counts: new Set(
            rows.map((r) => {
              const range = document.createRange();
              range.selectNodeContents(r.querySelector('.backup__count'));
              return Math.round(range.getBoundingClientRect().width);
            }),
          ).size,
          starts: [0, 1, 2, 3].map((i) => new Set(rows.map((r) => Math.round(r.children[i].getBoundingClientRect().left))).size),
        };
      });
      assert.ok(columns.counts > 1, `${size}: counts of different widths`);
      assert.deepEqual(columns.starts, [1, 1, 1, 1], `${size}: backup columns aligned`);
      await page.keyboard.press('Escape');
      await backups.waitFor({ state: 'detached' });

      // The show's information with a toast: the toast stands clear of the dialog.
      await menuPick(page, 'Show', 'Infos du show…');
      const info = page.getByRole('dialog', { name: 'Infos du show' });
      await info.waitFor();
      await page.evaluate(() => window.__brivaneTest.uiStore.getState().showToast('Show enregistré dans Grande soirée de fin d\'année au club.brivane'));
      await page.locator('.toast').waitFor();
      await settle();
      await shot(size, 'info-toast');
      await faults(size, 'info-toast');
      assert.deepEqual(await page.evaluate(toastAndDialogs), { toast: true, overDialog: false, inWindow: true, dialogsInWindow: true, covered: [] }, `${size}: toast over the show's information`);
      await page.keyboard.press('Escape');
      await info.waitFor({ state: 'detached' });
      // Once the dialog has closed, the room it left for the toast is given back.
      assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--toast-room')), '');
      await toastGone();

      // The update check fails here (no network): its long message ends with "…", shown whole.
      await menuPick(page, 'Réglages', 'Rechercher une mise à jour…');
      const text = await toast(page, 'Impossible de vérifier les mises à jour');
      await settle();
      await shot(size, 'update-toast');
      const whole = await page.locator('.toast').evaluate((t) => t.scrollWidth <= t.clientWidth && t.scrollHeight <= t.clientHeight);
      assert.ok(whole, `${size}: the toast shows its whole text`);
      assert.ok(text.length > 150 && text.endsWith('…'), `${size}: a cut message ends with "…": ${text}`);
      await toastGone();
    }
    assert.deepEqual(found, []);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
