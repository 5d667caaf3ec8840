import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { useShowStore } from '../../src/stores/showStore';
import { recordScene } from '../../src/stores/showAndProgrammer';
import { useUiStore } from '../../src/stores/uiStore';
import { useEngineStore } from '../../src/stores/engineStore';
import { buildExecutorOuts } from '../../src/stores/engineRecords';
import { cancelShowSync } from '../../src/stores/showSync';
import {
  beatTiming, bigGoTarget, chipLabel, executorMenuModel, faderKey, faderWheel, formatBpm, priorityLevel, priorityLevels,
  sceneNames, shownExecutorName, stripStatusOf, stripView, type StripStatus,
} from '../../src/model/executors';
import { addExecutorTile, bigGo, gotoCue, stripGo } from '../../src/components/playback';
import { holdFlash, isFlashHeld, letGoFlash, releaseHeldFlashes } from '../../src/components/flashHold';
import type { ShowDocument } from '../../src/model/show';

const st = (s: Partial<StripStatus>): StripStatus => ({ current: null, next: 0, progress: 1, active: false, out: 0, ...s });

describe('strip display rules', () => {
  const idle = { level: 0, flash: false };
  const cases: [string, number, { level: number; flash: boolean }, StripStatus | null, Partial<ReturnType<typeof stripView>>][] = [
    ['before any status: first cue, no scene, empty fill, FL', 3, idle, null,
      { playing: null, cue: 0, meter: null, stop: false, live: false, fade: 0, percent: '0 %' }],
    ['no cues: nothing en cue', 0, idle, st({ next: null }), { cue: null, playing: null }],
    ['playing mid-fade: meter from out, fade bar from progress', 3, { level: 0.5, flash: false },
      st({ current: 1, next: 2, progress: 0.25, active: true, out: 0.5 }),
      { knob: 0.5, meter: 0.5, live: true, playing: 1, cue: 2, fade: 0.25, stop: true, percent: '50 %' }],
    ['fade done: empty fade bar', 3, { level: 1, flash: false }, st({ current: 0, next: 1, progress: 1, active: true, out: 1 }),
      { fade: 0, stop: true }],
    ['next past the end reads as the last cue', 2, idle, st({ next: 7 }), { cue: 1 }],
    ['a current index beyond the cues shows no scene', 2, idle, st({ current: 5 }), { playing: null, stop: true }],
    ['held with the fader down: stop (a current scene, not active)', 2, idle, st({ current: 0, active: false }),
      { stop: true, live: false, meter: null }],
    ['flashing: knob at the top, 100 %, FL stays', 2, { level: 0.2, flash: true }, st({ current: 0, active: true, out: 1 }),
      { knob: 1, percent: '100 %', stop: false }],
    ['inactive: no meter even with an out value', 2, { level: 0.3, flash: false }, st({ active: false, out: 0.7 }),
      { meter: null, fade: 0, percent: '30 %' }],
    ['percent rounds to the nearest whole', 1, { level: 0.505, flash: false }, null, { percent: '51 %' }],
  ];
  it.each(cases)('%s', (_name, count, ui, status, want) => {
    expect(stripView(count, ui, status)).toMatchObject(want);
  });

  it('reads the status entry by id and as plain values', () => {
    const list = [
      { id: 2, current: 1, next: 0, progress: 0.5, active: true, level: 1, out: 0.8 },
      { id: 7, current: null, next: null, progress: 1, active: false, level: 0, out: 0 },
    ];
    expect(stripStatusOf(list, 2)).toEqual({ current: 1, next: 0, progress: 0.5, active: true, out: 0.8 });
    expect(stripStatusOf(list, 3)).toBeNull();
    expect(stripStatusOf(undefined, 2)).toBeNull();
  });
});

describe('priorities and names', () => {
  it.each([
    [-1, 'Basse', '↓ Basse'],
    [0, 'Normale', 'Normale'],
    [undefined, 'Normale', 'Normale'],
    [1, 'Haute', '↑ Haute'],
    [2, 'Maximale', '↑↑ Maximale'],
    [5, 'Normale', 'Normale'],
  ])('priority %s reads %s', (value, label, chip) => {
    expect(priorityLevel(value).label).toBe(label);
    expect(chipLabel(priorityLevel(value))).toBe(chip);
  });

  it('lists the four levels in menu order', () => {
    expect(priorityLevels.map((p) => p.value)).toEqual([-1, 0, 1, 2]);
  });

  const show: ShowDocument = { version: 1, fixtures: [], scenes: [{ id: 1, name: 'Rouge', fade: 0, values: {}, effects: [] }] };
  it.each([
    ['a free name shows', { id: 1, name: 'Face', cues: [1] }, 'Face'],
    ['a name that repeats a scene hides', { id: 1, name: 'Rouge', cues: [1] }, ''],
    ['unless the operator named it so', { id: 1, name: 'Rouge', named: true, cues: [1] }, 'Rouge'],
    ['an empty name hides', { id: 1, name: '', named: true, cues: [] }, ''],
  ])('%s', (_n, ex, want) => {
    expect(shownExecutorName(ex, sceneNames(show))).toBe(want);
  });
});

describe('big GO target line', () => {
  const show: ShowDocument = {
    version: 1,
    fixtures: [],
    scenes: [
      { id: 1, name: 'Rouge', fade: 0, values: {}, effects: [] },
      { id: 2, name: 'Bleu', fade: 0, values: {}, effects: [] },
    ],
    executors: [
      { id: 1, name: '', cues: [1, 2] },
      { id: 3, name: '', cues: [9] },
    ],
  };
  const status = (map: Record<number, StripStatus>) => (id: number) => map[id] ?? null;
  it.each([
    [[1], { 1: st({ next: 1 }) }, 'EXÉ 1 · en cue : Bleu', 'EXÉ 1 : Bleu'],
    [[1], {}, 'EXÉ 1 · en cue : Rouge', 'EXÉ 1 : Rouge'],
    [[2], {}, 'EXÉ 2 · vide', 'EXÉ 2 : vide'],
    [[3], {}, 'EXÉ 3 · vide', 'EXÉ 3 : vide'],
    [[1, 2, 3], {}, 'EXÉ 1 + 2 + 3 · 2 cues', 'EXÉ 1 : Rouge\nEXÉ 2 : vide\nEXÉ 3 : vide'],
    [[2, 3], {}, 'EXÉ 2 + 3 · 1 cue', 'EXÉ 2 : vide\nEXÉ 3 : vide'],
    [[], {}, 'aucun exécuteur choisi (Ctrl + clic)', ''],
  ])('%j', (sel, map, text, title) => {
    expect(bigGoTarget(show, sel, status(map), 'Ctrl')).toEqual({ text, title });
  });
});

describe('executor menu', () => {
  const base: ShowDocument = {
    version: 1,
    fixtures: [],
    execCount: 12,
    scenes: [{ id: 1, name: 'Rouge', fade: 0, values: {}, effects: [] }],
    executors: [
      { id: 2, name: '', cues: [1, 4], priority: 2 },
      { id: 12, name: '', cues: [] },
    ],
  };
  it('lists the cues with their tags, the priority and the items that apply', () => {
    const m = executorMenuModel(base, 2, st({ current: 0, next: 1, active: true }));
    expect(m.title).toBe('EXÉ 2 · 2 scènes · clic : mettre en cue');
    expect(m.rows).toEqual([
      { index: 0, name: 'Rouge', active: true, enCue: false },
      { index: 1, name: 'scène supprimée', active: false, enCue: true },
    ]);
    expect(m).toMatchObject({ empty: false, priority: 2, canCut: true, canClear: true, canDelete: false });
  });
  it.each([
    ['the last, empty, above 1: can be deleted', base, 12, st({}), { title: 'EXÉ 12 · vide', empty: true, canDelete: true, canClear: false, canCut: false }],
    ['an empty one that is not last stays', base, 11, st({}), { canDelete: false }],
    ['the last holding a cue stays', { ...base, executors: [{ id: 12, name: '', cues: [1] }] }, 12, null, { canDelete: false, title: 'EXÉ 12 · 1 scène · clic : mettre en cue' }],
    ['executor 1 alone is never deleted', { ...base, execCount: 1 }, 1, null, { canDelete: false }],
    ['before any status "Couper" is offered', base, 2, null, { canCut: true }],
    ['held without playing, "Couper" is offered', base, 2, st({ current: 1 }), { canCut: true }],
  ])('%s', (_n, show, id, status, want) => {
    expect(executorMenuModel(show as ShowDocument, id, status)).toMatchObject(want);
  });
});

describe('fader, beat and tempo rules', () => {
  it.each([
    [0.5, 'ArrowUp', false, 0.51],
    [0.5, 'ArrowUp', true, 0.6],
    [0.95, 'ArrowUp', true, 1],
    [0.05, 'ArrowDown', true, 0],
    [0.3, 'Home', false, 1],
    [0.3, 'End', false, 0],
    [0.3, 'a', false, null],
  ])('%s + %s (shift %s) gives %s', (v, key, shift, want) => {
    const got = faderKey(v, key, shift);
    if (want === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(want, 9);
  });
  it('moves 5 % per wheel step', () => {
    expect(faderWheel(0.5, 100)).toBeCloseTo(0.45);
    expect(faderWheel(0.5, -3)).toBeCloseTo(0.55);
    expect(faderWheel(0.02, 100)).toBe(0);
  });
  it('lights the beat dot a third of a beat, at most 120 ms', () => {
    expect(beatTiming(300).period).toBe(200);
    expect(beatTiming(300).lit).toBeCloseTo(66.67, 1);
    expect(beatTiming(120)).toEqual({ period: 500, lit: 120 });
  });
  it('writes the tempo with one decimal and a point', () => {
    expect(formatBpm(120)).toBe('120.0');
    expect(formatBpm(133.33)).toBe('133.3');
  });
});

// ---- playback gestures against the stores ----

const initialUi = useUiStore.getState();
const initialEngine = useEngineStore.getState();
const initialShow = useShowStore.getState();
let rec = recordingClient();

const scene = (id: number, name: string) => ({ id, name, fade: 0, values: {}, effects: [] });

async function loaded(d: Partial<ShowDocument>) {
  rec.answer('getShow', { version: 1, fixtures: [], ...d });
  await useShowStore.getState().load();
  rec.clear();
}

describe('playback gestures', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    rec = recordingClient();
    setApi(rec.client);
    useShowStore.setState({ tubeCount: 0 });
    useUiStore.setState({ ...initialUi }, true);
    useEngineStore.setState({ ...initialEngine }, true);
    useShowStore.setState({ ...initialShow }, true);
  });
  afterEach(() => {
    releaseHeldFlashes();
    cancelShowSync();
    vi.clearAllTimers();
    vi.useRealTimers();
  });

  it('a GO right after recording sends the pending show first, holding the new cue', async () => {
    await loaded({});
    recordScene({ name: 'Rouge', fade: 0, exec: 1, replace: null, clear: false });
    useEngineStore.getState().execGo(1);
    expect(rec.names()).toEqual(['setShow', 'execGo']);
    const executors = rec.of('setShow')[0].args[2] as { id: number; cues: unknown[] }[];
    expect(executors.find((e) => e.id === 1)?.cues).toHaveLength(1);
    vi.advanceTimersByTime(300);
    expect(rec.of('setShow')).toHaveLength(1);
  });

  it.each([
    ['back', () => useEngineStore.getState().execBack(1), 'execBack'],
    ['cue', () => useEngineStore.getState().execCue(1, 0), 'execCue'],
    ['level', () => useEngineStore.getState().setExecLevel(1, 0.5), 'execLevel'],
    ['flash', () => useEngineStore.getState().setExecFlash(1, true), 'execFlash'],
    ['swap', () => useEngineStore.getState().swapExecs(1, 2), 'execSwap'],
    ['go to a cue', () => void gotoCue(1, 0), 'execGoto'],
  ])('%s after an edit goes behind the pending show', async (_n, act, name) => {
    await loaded({ scenes: [scene(1, 'A')] });
    useShowStore.getState().addToExec(1, 1);
    act();
    expect(rec.names().slice(0, 2)).toEqual(['setShow', name]);
  });

  it('without a pending edit playback sends only its own command', async () => {
    await loaded({ scenes: [scene(1, 'A')], executors: [{ id: 1, name: '', cues: [1] }] });
    vi.advanceTimersByTime(300);
    useEngineStore.getState().execGo();
    useEngineStore.getState().setExecLevel(1, 0.3);
    useEngineStore.getState().setExecLevel(1, 0.4);
    expect(rec.names()).toEqual(['execGo', 'execLevel', 'execLevel']);
  });

  it('GO on an empty strip and the big GO without usable executors only say why', async () => {
    await loaded({ scenes: [scene(1, 'A')], executors: [{ id: 2, name: '', cues: [1] }] });
    stripGo(1);
    expect(useUiStore.getState().toast?.text).toBe("L'exécuteur 1 est vide : glisse une scène dessus depuis l'onglet Scènes.");
    bigGo();
    expect(useUiStore.getState().toast?.text).toBe('Les exécuteurs choisis sont vides.');
    useUiStore.setState({ execSel: [] });
    bigGo();
    expect(useUiStore.getState().toast?.text).toMatch(/^Choisis un ou plusieurs exécuteurs avec (Ctrl|Cmd) \+ clic\.$/);
    expect(rec.of('execGo')).toEqual([]);
    useUiStore.setState({ execSel: [1, 2] });
    bigGo();
    expect(rec.of('execGo').map((c) => c.args[0])).toEqual([1, 2]);
  });

  it('"+" adds executors up to 255, then only says so', async () => {
    await loaded({ execCount: 254 });
    addExecutorTile();
    expect(useShowStore.getState().show.execCount).toBe(255);
    addExecutorTile();
    expect(useShowStore.getState().show.execCount).toBe(255);
    expect(useUiStore.getState().toast?.text).toBe("255 exécuteurs au plus : le moteur n'en pilote pas davantage.");
  });

  it('leaves executors the engine cannot address out of the show it sends', () => {
    const show: ShowDocument = {
      version: 1,
      fixtures: [],
      scenes: [scene(1, 'A')],
      executors: [
        { id: 0, name: '', cues: [1] },
        { id: 1, name: '', cues: [1] },
        { id: 255, name: '', cues: [1] },
        { id: 256, name: '', cues: [1] },
        { id: 2.5, name: '', cues: [1] },
      ],
    };
    expect(buildExecutorOuts(show, 0).map((e) => e.id)).toEqual([1, 255]);
  });

  it('"▶" raises a fader at rest and hands the executor to the big GO; a refusal changes nothing', async () => {
    await loaded({ scenes: [scene(1, 'A')], executors: [{ id: 4, name: '', cues: [1] }] });
    await gotoCue(4, 0);
    expect(useUiStore.getState()).toMatchObject({ mainExec: 4, execSel: [4] });
    expect(useEngineStore.getState().executors[3].level).toBe(1);
    expect(rec.names()).toEqual(['execGoto', 'execLevel']);
    useEngineStore.getState().setExecLevel(4, 0.4);
    await gotoCue(4, 0);
    expect(useEngineStore.getState().executors[3].level).toBe(0.4);
    rec.answer('execGoto', new Error('refusé'));
    useUiStore.setState({ mainExec: 1, execSel: [1] });
    await gotoCue(4, 0);
    expect(useUiStore.getState()).toMatchObject({ mainExec: 1, execSel: [1] });
  });
});

describe('held flashes', () => {
  beforeEach(() => {
    rec = recordingClient();
    setApi(rec.client);
    useUiStore.setState({ ...initialUi }, true);
    useEngineStore.setState({ ...initialEngine }, true);
  });
  afterEach(() => releaseHeldFlashes());

  it('is on while any holder holds it and off with the last', () => {
    holdFlash(3, 'pointer:1');
    holdFlash(3, 'key:KeyA');
    expect(rec.of('execFlash').map((c) => c.args)).toEqual([[3, true]]);
    expect(letGoFlash(3, 'pointer:1')).toBe(true);
    expect(isFlashHeld(3)).toBe(true);
    expect(letGoFlash(3, 'pointer:1')).toBe(false);
    expect(letGoFlash(3, 'key:KeyA')).toBe(true);
    expect(rec.of('execFlash').map((c) => c.args)).toEqual([[3, true], [3, false]]);
    expect(useEngineStore.getState().executors[2].flash).toBe(false);
  });

  it('lets go of every held flash at once, and a late release sends nothing', () => {
    holdFlash(1, 'pointer:1');
    holdFlash(12, 'key:KeyB');
    releaseHeldFlashes();
    expect(rec.of('execFlash').map((c) => c.args)).toEqual([[1, true], [12, true], [1, false], [12, false]]);
    expect(letGoFlash(1, 'pointer:1')).toBe(false);
    expect(rec.of('execFlash')).toHaveLength(4);
  });
});
