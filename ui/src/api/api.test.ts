import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCommandClient, findNonFinite, makeInvokeOrPreview, errorText } from './commandClient';
import { HOST_INTERNALS, type HostInternals } from './host';
import { PLANS_KEY, previewState, resetPreview } from './previewBackend';
import { defaultTubesConfig, generateTubeTable, packTubePixels, tubeTestColor, defaultTubeGenerator } from './tubeWiring';
import type { ExecutorOut, Generator } from './types';

function standIn(answer: (cmd: string, args: Record<string, unknown>) => unknown = () => null) {
  const calls: [string, Record<string, unknown>][] = [];
  const host: HostInternals = {
    invoke(cmd, args) {
      calls.push([cmd, args]);
      try {
        return Promise.resolve(answer(cmd, args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
  };
  return { host, calls };
}

const browser = () => createCommandClient(null);
const execs = (...counts: number[]): ExecutorOut[] =>
  counts.map((n, i) => ({ id: i + 1, priority: 0, cues: Array.from({ length: n }, () => ({ fade: 0, values: [], effects: [], matrix: null })) }));
const aim = { fixtures: [], points: [] };

beforeEach(() => resetPreview());

describe('command client', () => {
  it('has one method per backend command', () => {
    expect(Object.keys(browser()).length).toBe(60);
  });

  it('sends exactly the argument objects of the commands', async () => {
    const { host, calls } = standIn();
    const c = createCommandClient(host);
    await c.chooseShowPath(true);
    await c.librarySearch('par', ['par']);
    await c.getStatus();
    await c.pulseAttr([1, 2], 'control', 51712, 7000);
    await c.execSwap(3, 4);
    await c.saveShowFile(null, { version: 1, fixtures: [] });
    await c.generateTubes({ ...defaultTubeGenerator }, 170);
    expect(calls).toEqual([
      ['choose_show_path', { save: true, name: null }],
      ['library_search', { query: 'par', kinds: ['par'], limit: 200 }],
      ['get_status', {}],
      ['pulse_attr', { fixtures: [1, 2], attr: 'control', value: 51712, ms: 7000 }],
      ['exec_swap', { a: 3, b: 4 }],
      ['save_show_file', { path: null, show: { version: 1, fixtures: [] } }],
      ['generate_tubes', { generator: { ...defaultTubeGenerator }, pxPerUniverse: 170 }],
    ]);
    expect(Object.keys(calls[1][1])).toEqual(['query', 'kinds', 'limit']);
  });

  it('hands the host rejection back unchanged', async () => {
    const { host } = standIn(() => {
      throw 'Adresse impossible pour l\'appareil 3 : univers 0, adresse 4';
    });
    const c = createCommandClient(host);
    await expect(c.setShow({}, [], [], aim)).rejects.toBe("Adresse impossible pour l'appareil 3 : univers 0, adresse 4");
  });

  it('never sends a number that JSON would turn into null', async () => {
    const { host, calls } = standIn();
    const c = createCommandClient(host);
    await c.setValues([
      { fixture: 1, attr: 'dimmer', value: NaN },
      { fixture: 1, attr: 'red', value: 65535 },
      { fixture: 2, attr: 'pan', value: null },
      { fixture: 3, attr: 'tilt', value: Infinity },
    ]);
    expect(calls[0]).toEqual(['set_values', { changes: [{ fixture: 1, attr: 'red', value: 65535 }, { fixture: 2, attr: 'pan', value: null }] }]);
    await expect(c.setMaster(NaN)).rejects.toThrow(/value/);
    await expect(c.setShow({ version: 1, fixtures: [{ x: -Infinity }] }, [], [], aim)).rejects.toThrow(/show\.fixtures\[0\]\.x/);
    expect(calls.length).toBe(1);
    expect(findNonFinite({ a: [1, { b: 2 }], c: 'x' })).toBeNull();
  });

  it('turns what the host gives for the tube preview into bytes', async () => {
    for (const given of [[1, 2, 255], new Uint8Array([1, 2, 255]), new Uint8Array([1, 2, 255]).buffer]) {
      const c = createCommandClient(standIn(() => given).host);
      expect(Array.from(await c.tubePreview())).toEqual([1, 2, 255]);
    }
  });

  it('keeps only lists of saved plans', async () => {
    for (const [given, want] of [[{}, []], [null, []], [[{ name: 'A' }], [{ name: 'A' }]]] as const) {
      const c = createCommandClient(standIn(() => given).host);
      expect(await c.getPlans()).toEqual(want);
    }
  });
});

describe('invokeOrPreview', () => {
  it('calls the host with an empty object for a command without arguments', async () => {
    const { host, calls } = standIn(() => 42);
    const fallback = vi.fn(() => 1);
    expect(await makeInvokeOrPreview(host)('get_output', undefined, fallback)).toBe(42);
    expect(calls).toEqual([['get_output', {}]]);
    expect(fallback).not.toHaveBeenCalled();
  });
  it('runs the fallback without a host, and rejects with what it throws', async () => {
    const run = makeInvokeOrPreview(null);
    expect(await run('x', {}, () => 7)).toBe(7);
    await expect(run('x', {}, () => { throw new Error('non'); })).rejects.toThrow('non');
  });
  it('library profiles are refused in a browser', async () => {
    const err = await browser().libraryProfile('x').catch((e) => e);
    expect(errorText(err)).toBe('Pas de bibliothèque dans le navigateur.');
  });
});

describe('inApp', () => {
  afterEach(() => {
    delete (globalThis as Record<string, unknown>).window;
    vi.resetModules();
  });
  it('is decided by the host internals object at load', async () => {
    vi.resetModules();
    const calls: string[] = [];
    (globalThis as Record<string, unknown>).window = { [HOST_INTERNALS]: { invoke: async (c: string) => { calls.push(c); return true; } } };
    const m = await import('./commandClient');
    expect(m.inApp).toBe(true);
    expect(await m.commandClient.execGo(1)).toBe(true);
    expect(calls).toEqual(['exec_go']);
  });
  it('is false in a plain browser', async () => {
    vi.resetModules();
    (globalThis as Record<string, unknown>).window = {};
    const m = await import('./commandClient');
    expect(m.inApp).toBe(false);
  });
});

describe('preview backend', () => {
  it('answers a fresh page like an unconfigured program', async () => {
    const c = browser();
    expect(await c.getShow()).toBeNull();
    const s = await c.getStatus();
    expect(s.nodes.map((n) => [n.id, n.state, n.message])).toEqual([
      ['lumieres', 'unconfigured', "Renseigner l'adresse IP du boîtier"],
      ['tubes', 'unconfigured', "Renseigner l'adresse IP du boîtier"],
    ]);
    expect(s.usb).toEqual({ state: 'unconfigured', message: 'Aucun boîtier DMX USB branché', port: null, kind: null, fps: 0 });
    expect(s.executors.map((e) => e.id)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(s.executors.every((e) => e.current === null && e.next === null && e.out === 0)).toBe(true);
    expect([s.artnetBound, s.artnetOk, s.master, s.blackout, s.frozen]).toEqual([true, true, 1, false, false]);
    expect(s.file).toEqual({ path: null, fileName: null, dirty: false, savedAt: null });
  });

  it('reports node addresses and sample nodes', async () => {
    const c = browser();
    const cfg = await c.getArtnetConfig();
    cfg.nodes[0].ip = ' 2.0.0.10 ';
    cfg.nodes[1].mode = 'broadcast';
    await c.setArtnetConfig(cfg);
    const s = await c.getStatus();
    expect(s.nodes[0]).toEqual({ id: 'lumieres', state: 'sending', message: 'Envoi vers 2.0.0.10:6454', fps: 40, detected: 'Node Lumières' });
    expect(s.nodes[1].message).toBe('Renseigner la carte réseau');
    cfg.nodes[1].broadcast = '2.255.255.255';
    cfg.nodes[0].enabled = false;
    cfg.usb.enabled = false;
    await c.setArtnetConfig(cfg);
    const t = await c.getStatus();
    expect(t.nodes[0].state).toBe('off');
    expect(t.nodes[1]).toMatchObject({ state: 'sending', detected: null });
    expect(t.usb.state).toBe('off');
  });

  it('plays executors with GO and back', async () => {
    const c = browser();
    await c.setShow({ version: 1, fixtures: [] }, [], execs(3), aim);
    const at = () => previewState.execs.get(1)!;
    const steps: [() => Promise<unknown>, unknown, number | null, number, number][] = [
      [() => c.execGo(1), true, 0, 1, 1],
      [() => c.execGo(1), false, 1, 2, 1],
      [() => c.execGo(1), false, 2, 0, 1],
      [() => c.execBack(1), undefined, 1, 2, 1],
    ];
    for (const [run, result, current, next, level] of steps) {
      expect(await run()).toBe(result);
      expect([at().current, at().next, at().level]).toEqual([current, next, level]);
    }
  });

  it('a GO on an executor without cues does nothing', async () => {
    const c = browser();
    expect(await c.execGo(5)).toBe(false);
    expect(previewState.execs.get(5)).toEqual({ current: null, next: 0, count: 0, level: 0, flash: false });
  });

  it('release of a flashing executor keeps the flash but shows nothing', async () => {
    const c = browser();
    await c.setShow({ version: 1, fixtures: [] }, [], execs(2), aim);
    await c.execFlash(1, true);
    expect(previewState.execs.get(1)!.current).toBe(0);
    await c.execRelease(1);
    expect(previewState.execs.get(1)!.flash).toBe(true);
    const e = (await c.getStatus()).executors[0];
    expect([e.active, e.out, e.next]).toEqual([false, 0, 0]);
  });

  it('levels, cues, swaps and counts', async () => {
    const c = browser();
    await c.setShow({ version: 1, fixtures: [] }, [], execs(2, 4), aim);
    await c.execCue(2, 3);
    await c.execLevel(2, 0.5);
    expect(previewState.execs.get(2)).toMatchObject({ current: 3, next: 0, level: 0.5 });
    await c.execSwap(1, 2);
    expect(previewState.execs.get(1)).toMatchObject({ count: 4, current: 3 });
    await c.setShow({ version: 1, fixtures: [] }, [], [], aim);
    expect(previewState.execs.get(1)!.count).toBe(4);
    const s = await c.getStatus();
    expect(s.executors[0]).toMatchObject({ current: 3, next: 0, active: true, out: 0.5 });
  });

  it('keeps a deep copy of the show', async () => {
    const c = browser();
    const show = { version: 1, fixtures: [{ id: 1 }] };
    await c.setShow(show, [], [], aim);
    show.fixtures.push({ id: 2 });
    expect(await c.getShow()).toEqual({ version: 1, fixtures: [{ id: 1 }] });
  });

  it('names saved show files', async () => {
    const c = browser();
    const a = await c.saveShowFile('C:\\Shows\\Gala.brivane', {});
    expect(a).toMatchObject({ path: 'C:\\Shows\\Gala.brivane', fileName: 'Gala', dirty: false });
    expect(typeof a.savedAt).toBe('number');
    expect((await c.saveShowFile(null, {})).fileName).toBe('Gala');
    await c.forgetShowFile();
    const b = await c.saveShowFile(null, {});
    expect(b.path).toBeNull();
    expect(b.fileName).toBeNull();
    expect(b.savedAt).not.toBeNull();
  });

  it('keeps templates in insertion order under the trimmed name', async () => {
    const c = browser();
    expect(await c.saveTemplate('  Mariage ', { version: 1, fixtures: [1, 2], scenes: [1] })).toBe('Mariage');
    await c.saveTemplate('Bal', { version: 1, fixtures: [] });
    expect((await c.listTemplates()).map((t) => [t.name, t.fixtures, t.scenes, t.executors])).toEqual([
      ['Mariage', 2, 1, 0],
      ['Bal', 0, 0, 0],
    ]);
    expect(await c.loadTemplate('Inconnu')).toBeNull();
    await c.deleteTemplate('Bal');
    expect((await c.listTemplates()).length).toBe(1);
  });

  describe('saved plans in browser storage', () => {
    let store: Map<string, string>;
    beforeEach(() => {
      store = new Map();
      (globalThis as Record<string, unknown>).localStorage = {
        getItem: (k: string) => store.get(k) ?? null,
        setItem: (k: string, v: string) => { store.set(k, v); },
      };
    });
    afterEach(() => { delete (globalThis as Record<string, unknown>).localStorage; });
    it('reads what was written and nothing else', async () => {
      const c = browser();
      expect(await c.getPlans()).toEqual([]);
      for (const text of ['{}', 'pas du json']) {
        store.set(PLANS_KEY, text);
        expect(await c.getPlans()).toEqual([]);
      }
      await c.setPlans([{ name: 'Salle' }]);
      expect(store.get(PLANS_KEY)).toBe('[{"name":"Salle"}]');
      expect(await c.getPlans()).toEqual([{ name: 'Salle' }]);
    });
    it('drops the write on a full storage', async () => {
      (globalThis as Record<string, unknown>).localStorage = { getItem: () => { throw new Error('x'); }, setItem: () => { throw new Error('plein'); } };
      const c = browser();
      await expect(c.setPlans([])).resolves.toBeUndefined();
      expect(await c.getPlans()).toEqual([]);
    });
  });

  it('previews tube bytes with tests, master and blackout', async () => {
    const c = browser();
    const zero = await c.tubePreview();
    expect(zero.length).toBe(9360);
    expect(zero.every((b) => b === 0)).toBe(true);
    await c.setTubeTest({ type: 'color', rgb: [255, 128, 0] });
    await c.setMaster(0.5);
    const half = await c.tubePreview();
    expect(Array.from(half.slice(0, 6))).toEqual([128, 64, 0, 128, 64, 0]);
    expect(Array.from(half.slice(-3))).toEqual([128, 64, 0]);
    await c.setBlackout(true);
    expect((await c.tubePreview()).every((b) => b === 0)).toBe(true);
  });
});

describe('tube wiring', () => {
  it('packs LEDs without straddling universes', () => {
    expect(packTubePixels(0, 1, 2, 0)).toEqual([[0, 0], [1, 0]]);
    expect(packTubePixels(0, 0, 1, 170)).toEqual([[0, 0]]);
    expect(packTubePixels(0, 512, 1, 170)).toEqual([[1, 0]]);
    expect(packTubePixels(4, 509, 2, 170)).toEqual([[5, 0], [5, 3]]);
    expect(packTubePixels(0, 505, 3, 170)).toEqual([[0, 504], [0, 507], [1, 0]]);
  });

  it('lays out the default table', () => {
    const t = defaultTubesConfig().tubes;
    expect(t.length).toBe(26);
    expect(t.slice(0, 4).map((x) => [x.universe, x.address])).toEqual([[0, 1], [0, 361], [1, 211], [2, 61]]);
    expect([t[25].universe, t[25].address, t[25].name]).toEqual([17, 331, 'Tube 26']);
    const last = packTubePixels(t[25].universe, t[25].address, 120, 170);
    expect(last[last.length - 1][0]).toBe(18);
  });

  it('follows order, direction and addressing', () => {
    const g: Generator = { ...defaultTubeGenerator, count: 3, led: 10, order: 'rightToLeft', dir: 'serpentine', extraCount: 1, addressing: 'onePerUniverse', address: 7 };
    const t = generateTubeTable(g, 170);
    expect(t.map((x) => [x.name, x.pos, x.dir, x.universe, x.address, x.zone])).toEqual([
      ['Tube 3', 3, 'up', 0, 7, 'matrix'],
      ['Tube 2', 2, 'down', 1, 7, 'matrix'],
      ['Tube 1', 1, 'up', 2, 7, 'matrix'],
      ['À part 1', 1, 'up', 3, 7, 'apart'],
    ]);
  });

  it('test colours', () => {
    expect(tubeTestColor({ type: 'identify', tube: 0 }, 0, 1, 0, 1, 0)).toEqual([255, 0, 0]);
    expect(tubeTestColor({ type: 'identify', tube: 0 }, 0, 1, 2, 4, 0)).toEqual([60, 60, 60]);
    expect(tubeTestColor({ type: 'identify', tube: 0 }, 0, 1, 3, 4, 0)).toEqual([0, 0, 255]);
    expect(tubeTestColor({ type: 'identify', tube: 1 }, 0, 2, 0, 4, 0)).toEqual([0, 0, 0]);
    expect(tubeTestColor({ type: 'gradient' }, 0, 1, 0, 1, 0)).toEqual([255, 0, 0]);
    expect(tubeTestColor({ type: 'gradient' }, 0, 1, 2, 3, 0)).toEqual([0, 0, 255]);
    expect(tubeTestColor({ type: 'chase' }, 1, 3, 0, 3, 1)).toEqual([200, 200, 200]);
    expect(tubeTestColor({ type: 'chase' }, 0, 3, 0, 3, 1)).toEqual([0, 0, 0]);
  });
});
