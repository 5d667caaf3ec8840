// Browser storage of the persisted stores: each key keeps the format it has
// always had, unreadable storage gives the defaults, a refused write is dropped.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

let stored: Map<string, string>;
let writes: [string, string][];

function fakeStorage(failing = false) {
  (globalThis as Record<string, unknown>).localStorage = {
    getItem: (k: string) => {
      if (failing) throw new Error('bloqué');
      return stored.get(k) ?? null;
    },
    setItem: (k: string, v: string) => {
      if (failing) throw new Error('plein');
      writes.push([k, v]);
      stored.set(k, v);
    },
    removeItem: (k: string) => stored.delete(k),
  };
}

beforeEach(() => {
  stored = new Map();
  writes = [];
  vi.resetModules();
  fakeStorage();
});
afterEach(() => {
  delete (globalThis as Record<string, unknown>).localStorage;
});

const uiStore = async () => (await import('../../src/stores/uiStore')).useUiStore;
const stageStore = async () => (await import('../../src/stores/stageStore')).useStageStore;

describe('left view under "brivane-left"', () => {
  it.each([
    [null, 'sky'],
    ['leds', 'leds'],
    ['3d', '3d'],
    ['"3d"', 'sky'],
    ['ciel', 'sky'],
  ])('stored %s opens the %s view', async (text, view) => {
    if (text !== null) stored.set('brivane-left', text);
    expect((await uiStore()).getState().leftView).toBe(view);
  });

  it('writes the bare view name, once per change, and not for other state', async () => {
    const ui = await uiStore();
    ui.getState().setLeftView('3d');
    ui.getState().setMode('live');
    ui.getState().toggleView('pools');
    ui.getState().setLeftView('3d');
    expect(writes).toEqual([['brivane-left', '3d']]);
    vi.resetModules();
    expect((await uiStore()).getState().leftView).toBe('3d');
  });

  it('starts as the sky view when storage cannot be read and ignores a refused write', async () => {
    stored.set('brivane-left', 'leds');
    fakeStorage(true);
    const ui = await uiStore();
    expect(ui.getState().leftView).toBe('sky');
    ui.getState().setLeftView('leds');
    expect(ui.getState().leftView).toBe('leds');
  });
});

describe('3-D settings under "brivane-3d"', () => {
  it.each([
    ['missing', null, { haze: 0.5, people: true }],
    ['stored', '{"haze":0.2,"people":false}', { haze: 0.2, people: false }],
    ['a haze that is not a number', '{"haze":"0.2"}', { haze: 0.5, people: true }],
    ['people 0, not false', '{"people":0}', { haze: 0.5, people: true }],
    ['not JSON', 'brouillard', { haze: 0.5, people: true }],
    ['JSON null', 'null', { haze: 0.5, people: true }],
  ])('%s', async (_name, text, settings) => {
    if (text !== null) stored.set('brivane-3d', text);
    const s = (await stageStore()).getState();
    expect({ haze: s.haze, people: s.people }).toEqual(settings);
  });

  it('merges a change and writes the whole object back', async () => {
    stored.set('brivane-3d', '{"haze":0.8}');
    const stage = await stageStore();
    stage.getState().setStage({ people: false });
    expect(JSON.parse(stored.get('brivane-3d')!)).toEqual({ haze: 0.8, people: false });
  });
});
