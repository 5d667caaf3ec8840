// Every method of the page's command client, called inside the page with the
// arguments its stores and dialogs send (nulls included), against the real
// program: each call must be accepted, and its effect is read back through
// another command. The page's own client and stores are reached through its
// test hook (window.__brivaneTest), so nothing here depends on how the host
// carries the calls.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { browserForTests, ready, shots, skip, startApp } from './app.mjs';

const browser = browserForTests();

const fixture = (id, address) => ({
  id, universe: 1, address,
  channels: [{ attr: 'dimmer', fine: false, default: 0, intensity: true, fade: false }],
});
const cue = (value) => ({ fade: 0, values: [{ fixture: 1, attr: 'dimmer', value }], effects: [], matrix: null });
const show = { version: 1, name: 'Contrat', fixtures: [] };
const generator = { count: 2, led: 10, order: 'leftToRight', dir: 'up', extraCount: 0, extraLed: 10, extraDir: 'up', addressing: 'continuous', universe: 0, address: 1 };

describe('the command client against the program', { skip }, () => {
  test('every method is accepted and has its effect', async () => {
    const app = await startApp(browser.context);
    const { page } = app;
    try {
      await ready(app);
      await page.waitForFunction(() => window.__brivaneTest?.showStore.getState().loaded === true, null, { timeout: 15000 });

      /** Calls a method of the page's client; resolves with its answer (bytes as their count). */
      const call = (method, ...args) =>
        page.evaluate(async ([m, a]) => {
          try {
            const v = await window.__brivaneTest.api[m](...a);
            return { ok: v instanceof Uint8Array ? v.length : v ?? null };
          } catch (e) {
            return { error: String(e?.message ?? e) };
          }
        }, [method, args]);
      const ok = async (method, ...args) => {
        const r = await call(method, ...args);
        assert.ok(!('error' in r), `${method}(${JSON.stringify(args).slice(0, 200)}) refused: ${r.error}`);
        return r.ok;
      };
      /** Calls a method whose body may fail here (no library, no network): its own text, never the host's argument errors. */
      const reached = async (method, ...args) => {
        const r = await call(method, ...args);
        assert.ok(!/invalid args|missing required|not found|state not managed/.test(r.error ?? ''), `${method}: ${r.error}`);
        return r;
      };
      /** Waits until the page's client reads back what `pred` wants. */
      const until = (method, pred, ...args) =>
        page.waitForFunction(
          async ([m, p, a]) => {
            const v = await window.__brivaneTest.api[m](...a);
            return new Function('v', `return (${p})(v)`)(v);
          },
          [method, pred.toString(), args],
          { polling: 100, timeout: 10000 },
        );

      // The show and the programmer.
      await ok('setShow', show, [fixture(1, 1), fixture(2, 2)], [{ id: 1, priority: 0, cues: [cue(65535), cue(0)] }], { fixtures: [], points: [] });
      assert.equal((await ok('getShow')).name, 'Contrat');
      await ok('setValues', [{ fixture: 1, attr: 'dimmer', value: 65535 }, { fixture: 2, attr: 'dimmer', value: null }]);
      await until('getOutput', (v) => v?.['1.dimmer'] === 65535);
      await ok('clearValues', [1]);
      await until('getOutput', (v) => v?.['1.dimmer'] === 0);
      await ok('setValues', [{ fixture: 1, attr: 'dimmer', value: 65535 }]);
      await until('getOutput', (v) => v?.['1.dimmer'] === 65535);
      await ok('clearValues', null);
      await until('getOutput', (v) => v?.['1.dimmer'] === 0);
      // The store's own "clear the programmer" (as the menu and "Nouveau show" do).
      await ok('setValues', [{ fixture: 1, attr: 'dimmer', value: 65535 }]);
      await until('getOutput', (v) => v?.['1.dimmer'] === 65535);
      await page.evaluate(() => window.__brivaneTest.programmerStore.getState().clearProgrammer());
      await until('getOutput', (v) => v?.['1.dimmer'] === 0);
      await ok('pulseAttr', [1], 'dimmer', 65535, 5000);
      await until('getOutput', (v) => v?.['1.dimmer'] === 65535);
      await ok('setEffects', [{ kind: 'pulse', size: 1, beats: 4, colors: [], fixtures: [1, 2] }]);
      await ok('setEffects', []);
      await ok('setMatrix', { pattern: 'solid', colors: [[255, 0, 0], [0, 0, 255]], motion: 'still', beats: 4, size: 1, dir: 'right', level: 1, follow: [null, null] });
      await ok('setMatrix', null);
      await ok('setPoints', [{ id: 1, x: 2, y: 3 }]);
      await ok('setMasters', { speed: 1, size: 1, phase: 0, fade: 0 });
      await ok('setBpm', 128);

      // Masters and freeze, read back from the status.
      await ok('setMaster', 0.5);
      await until('getStatus', (s) => s.master === 0.5);
      await ok('setMaster', 1);
      await ok('setBlackout', true);
      await until('getStatus', (s) => s.blackout === true);
      await ok('setBlackout', false);
      await ok('setFrozen', true);
      await until('getStatus', (s) => s.frozen === true);
      await ok('setFrozen', false);

      // Executors.
      assert.equal(await ok('execGo', 1), true);
      await until('getStatus', (s) => s.executors[0].current === 0 && s.executors[0].level === 1);
      await ok('execGoto', 1, 1);
      await until('getStatus', (s) => s.executors[0].current === 1);
      await ok('execBack', 1);
      await until('getStatus', (s) => s.executors[0].current === 0);
      await ok('execCue', 1, 1);
      await until('getStatus', (s) => s.executors[0].next === 1);
      await ok('execLevel', 1, 0.25);
      await until('getStatus', (s) => s.executors[0].level === 0.25);
      await ok('execFlash', 1, true);
      await ok('execFlash', 1, false);
      await ok('execSwap', 1, 2);
      await until('getStatus', (s) => s.executors[1].level === 0.25 && s.executors[0].level === 0);
      await ok('execSwap', 1, 2);
      await ok('execRelease', 1);
      await until('getStatus', (s) => s.executors[0].current === null && s.executors[0].level === 0);

      // Outputs, tests and tubes.
      const config = await ok('getArtnetConfig');
      config.nodes[0].name = 'Contrat';
      assert.deepEqual(await ok('setArtnetConfig', config), []);
      await until('getArtnetConfig', (c) => c.nodes[0].name === 'Contrat');
      await ok('setTest', 'tubes', 'rgb');
      await until('getStatus', (s) => JSON.stringify(s.tests) === '[["tubes","rgb"]]');
      await ok('setTest', 'tubes', null);
      await until('getStatus', (s) => s.tests.length === 0);
      const tubes = await ok('getTubesConfig');
      const table = await ok('generateTubes', generator, 170);
      assert.equal(table.length, 2);
      assert.equal((await ok('checkTubes', { ...tubes, tubes: table })).leds, 20);
      assert.equal((await ok('setTubesConfig', { ...tubes, generator, tubes: table })).tubes, 2);
      await until('getTubesConfig', (c) => c.tubes.length === 2);
      await ok('setTubeTest', { type: 'color', rgb: [255, 0, 0] });
      await until('getStatus', (s) => s.tubeTest?.type === 'color');
      assert.equal(await ok('tubePreview'), 20 * 3);
      await ok('setTubeTest', null);
      await until('getStatus', (s) => s.tubeTest === null);
      assert.ok(Array.isArray(await ok('usbPorts')));
      assert.ok(Array.isArray(await ok('networkInterfaces')));
      assert.ok(Array.isArray(await ok('artnetDiscover')));
      assert.ok(Array.isArray(await ok('artnetNodes')));

      // Show files, templates, backups and plans.
      const path = join(app.data, 'Contrat.brivane');
      assert.equal((await ok('saveShowFile', path, show)).fileName, 'Contrat');
      await until('showFileStatus', (f) => f.fileName === 'Contrat');
      assert.equal((await ok('saveShowFile', null, { ...show, notes: 'deux' })).fileName, 'Contrat');
      assert.equal((await ok('openShowFile', path)).notes, 'deux');
      assert.equal((await ok('markShowClean', show)).dirty, false);
      await until('recentShows', (r) => r.some((x) => x.name === 'Contrat'));
      await ok('clearRecentShows');
      await until('recentShows', (r) => r.length === 0);
      assert.equal((await ok('forgetShowFile')).path, null);
      assert.equal(await ok('chooseShowPath', true, 'Contrat'), null); // headless: the dialog answers as cancelled
      assert.equal(await ok('chooseShowPath', false), null);
      assert.equal(await ok('saveTemplate', ' Base ', show), 'Base');
      await until('listTemplates', (l) => l.some((t) => t.name === 'Base'));
      assert.equal((await ok('loadTemplate', 'Base')).name, 'Contrat');
      await ok('deleteTemplate', 'Base');
      await until('listTemplates', (l) => !l.some((t) => t.name === 'Base'));
      // Only a working show with something in it is backed up.
      await ok('setShow', { ...show, fixtures: [{ id: 1 }] }, [fixture(1, 1)], [], { fixtures: [], points: [] });
      await ok('backupShow', 'avant-vidage');
      const backups = await ok('listBackups');
      assert.ok(backups.length >= 1);
      assert.equal((await ok('restoreBackup', backups[0].id)).name, 'Contrat');
      const plans = [{ id: 'p1', name: 'Salle', w: 10, d: 8 }];
      await ok('setPlans', plans);
      await until('getPlans', (p) => p.length === 1 && p[0].name === 'Salle');

      // Library, status and updates.
      // No library in this data folder: the library calls fail with its own text.
      assert.equal((await ok('libraryStatus')).available, false);
      await reached('librarySearch', 'par');
      await reached('librarySearch', 'par', null);
      await reached('librarySearch', 'par', ['par'], 20);
      assert.ok((await reached('libraryProfile', 'inconnu')).error);
      assert.equal(typeof (await ok('getStatus')).master, 'number');
      // No network here: the check fails with its own text.
      await reached('updateCheck');
      // updateInstall is left out: it would replace the program file were a release reachable.

      assert.deepEqual(app.errors, []);
      await page.screenshot({ path: join(shots, 'contract.png') });
    } finally {
      await app.close();
    }
  });
});
