import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { NOT_A_SHOW, useShowStore } from '../../src/stores/showStore';
import { buildExecutor, loadShowFrom, newShow, recordScene, removeFixtures } from '../../src/stores/showAndProgrammer';
import { forgetShowProfiles, getProfile, registerLibraryProfiles, type Profile } from '../../src/model/profiles';
import { useProgrammerStore } from '../../src/stores/programmerStore';
import { buildExecutorOuts, buildFixtureOuts } from '../../src/stores/engineRecords';
import type { ShowDocument } from '../../src/stores/deps';

const initial = useShowStore.getState();
const initialProgrammer = useProgrammerStore.getState();
const HEAD = { profile: 'shehds-beam-350-17r', mode: '16' };
const PAR = { profile: 'starway-nanokolor', mode: '4' };

function fixture(id: number, kind: typeof HEAD, x = 0.5, extra: Record<string, unknown> = {}) {
  return { id, name: `F${id}`, ...kind, universe: 1, address: id * 20, x, y: 0.5, ...extra };
}

function doc(extra: Partial<ShowDocument> = {}): ShowDocument {
  return { version: 1, name: 'Essai', fixtures: [fixture(1, HEAD, 0.3), fixture(2, PAR, 0.2), fixture(3, HEAD, 0.6)], ...extra };
}

let rec = recordingClient();

/** A loaded store holding the document, with the call log emptied. */
async function loaded(d: ShowDocument = doc()) {
  rec.answer('getShow', d);
  await useShowStore.getState().load();
  rec.clear();
  return useShowStore.getState();
}

beforeEach(() => {
  vi.useFakeTimers();
  rec = recordingClient();
  setApi(rec.client);
  useShowStore.setState({ tubeCount: 0 });
  useShowStore.setState({ ...initial }, true);
  useProgrammerStore.setState({ ...initialProgrammer }, true);
});
afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
});

describe('show sync', () => {
  it('sends one set_show 250 ms after the last of ten edits', async () => {
    const s = await loaded();
    for (let i = 0; i < 10; i++) {
      s.setShowInfo({ name: `Nom ${i}` });
      vi.advanceTimersByTime(20);
    }
    expect(rec.of('setShow')).toHaveLength(0);
    vi.advanceTimersByTime(229);
    expect(rec.of('setShow')).toHaveLength(0);
    vi.advanceTimersByTime(1);
    const sent = rec.of('setShow');
    expect(sent).toHaveLength(1);
    expect((sent[0].args[0] as ShowDocument).name).toBe('Nom 9');
  });

  it('sends nothing for an edit before the show is loaded', () => {
    useShowStore.getState().setShowInfo({ name: 'Avant' });
    useShowStore.getState().addPoint('P');
    vi.advanceTimersByTime(1000);
    expect(rec.of('setShow')).toHaveLength(0);
  });

  it('sends the programmer look again after the debounced set_show', async () => {
    const s = await loaded();
    useProgrammerStore.getState().setMatrix({ pattern: 'solid', colors: [[255, 0, 0], [0, 0, 255]], motion: 'still', beats: 4, size: 0.5, dir: 'right', level: 1 });
    rec.clear();
    s.setShowInfo({ notes: 'x' });
    vi.advanceTimersByTime(250);
    expect(rec.names()).toEqual(['setShow', 'setMatrix']);
    expect((rec.calls[1].args[0] as { follow: unknown }).follow).toEqual([null, null]);
  });

  it('logs a refused debounced set_show and keeps the document', async () => {
    const s = await loaded();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    rec.answer('setShow', new Error('Adresse impossible'));
    s.setShowInfo({ name: 'Refusé' });
    vi.advanceTimersByTime(250);
    await vi.runAllTimersAsync();
    expect(log).toHaveBeenCalledWith('[set_show]', expect.any(Error));
    expect(useShowStore.getState().show.name).toBe('Refusé');
    log.mockRestore();
  });
});

describe('load, loadFrom, flush', () => {
  it('takes the backend show, normalises it and sends it back', async () => {
    rec.answer('getShow', { version: 1, name: 'Soir', fixtures: [] });
    await useShowStore.getState().load();
    const st = useShowStore.getState();
    expect(st.loaded).toBe(true);
    expect(st.show.name).toBe('Soir');
    expect(st.show.plan).toBeDefined();
    expect(rec.names()).toEqual(['getShow', 'setShow']);
  });

  it('starts from the default show when the backend has none', async () => {
    rec.answer('getShow', null);
    await useShowStore.getState().load();
    expect(useShowStore.getState().show.name).toBe('Nouveau show');
    expect(rec.of('setShow')).toHaveLength(1);
  });

  it('fails without sending anything when get_show fails', async () => {
    rec.answer('getShow', new Error('injoignable'));
    await expect(useShowStore.getState().load()).rejects.toThrow('injoignable');
    expect(rec.names()).toEqual(['getShow']);
    expect(useShowStore.getState().loaded).toBe(false);
    useShowStore.getState().setShowInfo({ name: 'x' });
    vi.advanceTimersByTime(500);
    expect(rec.of('setShow')).toHaveLength(0);
  });

  it('rejects a load whose set_show is refused', async () => {
    rec.answer('getShow', doc());
    rec.answer('setShow', new Error('refus'));
    await expect(useShowStore.getState().load()).rejects.toThrow('refus');
  });

  it('refuses a document that is not a show and changes nothing', async () => {
    await loaded();
    useProgrammerStore.getState().select([1]);
    useProgrammerStore.getState().setValue('dimmer', 100);
    rec.clear();
    for (const bad of [{ version: 2, fixtures: [] }, { version: '1', fixtures: [] }, { version: 1 }, null, []]) {
      await expect(loadShowFrom(bad)).rejects.toThrow(NOT_A_SHOW);
    }
    expect(rec.calls).toHaveLength(0);
    expect(useProgrammerStore.getState().values).toEqual({ '1.dimmer': 100 });
    expect(useShowStore.getState().show.name).toBe('Essai');
  });

  it('loadFrom clears the programmer, cancels the pending sync and sends the new show', async () => {
    const s = await loaded();
    s.setShowInfo({ name: 'en attente' });
    useProgrammerStore.getState().select([1]);
    useProgrammerStore.getState().setValue('dimmer', 5);
    rec.clear();
    const out = await loadShowFrom({ version: 1, name: 'Autre', fixtures: [] });
    expect(out.name).toBe('Autre');
    expect(rec.names()).toEqual(['clearValues', 'setMatrix', 'setShow']);
    expect(rec.calls[0].args).toEqual([null]);
    const st = useProgrammerStore.getState();
    expect([st.selected, st.values, st.effects, st.matrix, st.editing]).toEqual([[], {}, [], null, null]);
    vi.advanceTimersByTime(500);
    expect(rec.of('setShow')).toHaveLength(1);
  });

  it('a loaded or new show forgets the profiles of the show before it, not those read from the library', async () => {
    const own = (id: string) => ({ id, model: id, modes: [{ id: 'a', name: '1 canal', channels: [{ attr: 'dimmer' }] }] }) as unknown as Profile;
    forgetShowProfiles();
    registerLibraryProfiles([own('lib-par')]);
    await loaded(doc({ profiles: [own('show-a')] }));
    expect([getProfile('show-a')?.model, getProfile('lib-par')?.model]).toEqual(['show-a', 'lib-par']);
    await loadShowFrom({ version: 1, name: 'B', fixtures: [], profiles: [own('show-b')] });
    expect([getProfile('show-a'), getProfile('show-b')?.model, getProfile('lib-par')?.model]).toEqual([undefined, 'show-b', 'lib-par']);
    // a document that is not a show changes nothing, the registry included
    await expect(loadShowFrom({ version: 2 })).rejects.toThrow(NOT_A_SHOW);
    expect(getProfile('show-b')?.model).toBe('show-b');
    newShow();
    expect([getProfile('show-b'), getProfile('lib-par')?.model]).toEqual([undefined, 'lib-par']);
    // the built-in ones stay whatever happens
    expect(getProfile(HEAD.profile)?.id).toBe(HEAD.profile);
  });

  it('flush does nothing before loading and sends at once after', async () => {
    await useShowStore.getState().flush();
    expect(rec.calls).toHaveLength(0);
    const s = await loaded();
    s.setShowInfo({ name: 'vite' });
    await useShowStore.getState().flush();
    expect(rec.names()).toEqual(['setShow']);
    vi.advanceTimersByTime(500);
    expect(rec.of('setShow')).toHaveLength(1);
  });
});

describe('engine records', () => {
  it('puts the tube pseudo-fixtures first, without address', () => {
    const outs = buildFixtureOuts(doc(), 2);
    expect(outs.slice(0, 2).map((f) => [f.id, f.universe, f.address])).toEqual([[100000, 0, 0], [100001, 0, 0]]);
    expect(outs.slice(2).map((f) => f.id)).toEqual([1, 2, 3]);
    expect(outs[2].channels.map((c) => c.attr)).toContain('pan');
  });

  it('leaves out a fixture whose profile is unknown', () => {
    const outs = buildFixtureOuts(doc({ fixtures: [fixture(1, { profile: 'inconnu', mode: 'x' })] }), 0);
    expect(outs).toEqual([]);
  });

  it('builds cues: clamped values, known fixtures only, skipped cues, priority 0', () => {
    const d = doc({
      scenes: [
        {
          id: 1, name: 'A', fade: 2,
          values: { '1.dimmer': 70000.4, '2.red': -3, '9.dimmer': 100, '3.pan': 1000.5, 'x.y': 4, '1.tilt': 'a' as unknown as number },
          effects: [
            { kind: 'circle', size: 0.5, beats: 4, fixtures: [9] } as never,
            { kind: 'circle', size: 0.5, beats: 4, fixtures: [9, 3] } as never,
          ],
        },
      ],
      executors: [{ id: 1, name: '', cues: [1, 42] }, { id: 2, name: '', cues: [], priority: 2 }],
    });
    const ex = buildExecutorOuts(d, 0);
    expect(ex.map((e) => [e.id, e.priority, e.cues.length])).toEqual([[1, 0, 1], [2, 2, 0]]);
    const cue = ex[0].cues[0];
    expect(cue.fade).toBe(2);
    expect(cue.values).toEqual([
      { fixture: 1, attr: 'dimmer', value: 65535 },
      { fixture: 2, attr: 'red', value: 0 },
      { fixture: 3, attr: 'pan', value: 1001 },
    ]);
    expect(cue.effects).toEqual([{ kind: 'circle', size: 0.5, beats: 4, fixtures: [3], colors: [] }]);
    expect(cue.matrix).toBeNull();
  });
});

describe('programmer', () => {
  it('sets an attribute only on fixtures that have it, and aim excludes pan and tilt', async () => {
    await loaded();
    useProgrammerStore.getState().select([1, 2, 100000]);
    useProgrammerStore.getState().setValue('pan', 30000);
    expect(rec.calls.map((c) => c.args[0])).toEqual([[{ fixture: 1, attr: 'pan', value: 30000 }]]);
    rec.clear();
    useProgrammerStore.getState().setValue('aim', 1);
    expect(rec.calls[0].args[0]).toEqual([
      { fixture: 1, attr: 'aim', value: 1 },
      { fixture: 1, attr: 'pan', value: null },
    ]);
    expect(useProgrammerStore.getState().values).toEqual({ '1.aim': 1 });
  });

  it.each([
    [70000.6, 65535],
    [-5, 0],
    [12.5, 13],
  ])('setValue stores %s as %s', async (v, want) => {
    await loaded();
    useProgrammerStore.getState().select([1]);
    useProgrammerStore.getState().setValue('dimmer', v);
    expect(useProgrammerStore.getState().values['1.dimmer']).toBe(want);
  });

  it('selects by set, add and toggle', async () => {
    await loaded();
    useProgrammerStore.getState().select([1, 3]);
    useProgrammerStore.getState().select([3, 4], 'toggle');
    expect(useProgrammerStore.getState().selected).toEqual([1, 4]);
    useProgrammerStore.getState().select([4, 2, 2], 'add');
    expect(useProgrammerStore.getState().selected).toEqual([1, 4, 2]);
    useProgrammerStore.getState().invertSelection();
    expect(useProgrammerStore.getState().selected).toEqual([3]);
  });

  it('toggles an effect on and off whatever the selection order, one per family', async () => {
    await loaded();
    useProgrammerStore.getState().select([3, 1]);
    expect(useProgrammerStore.getState().toggleEffect('circle')).toBe('on');
    expect(useProgrammerStore.getState().effects[0].fixtures).toEqual([1, 3]);
    useProgrammerStore.getState().select([1, 3]);
    expect(useProgrammerStore.getState().toggleEffect('circle')).toBe('off');
    expect(useProgrammerStore.getState().effects).toEqual([]);
    useProgrammerStore.getState().toggleEffect('circle');
    useProgrammerStore.getState().toggleEffect('pulse');
    expect(useProgrammerStore.getState().effects.map((e) => e.kind)).toEqual(['circle', 'pulse']);
    useProgrammerStore.getState().toggleEffect('sweep');
    expect(useProgrammerStore.getState().effects.map((e) => e.kind)).toEqual(['pulse', 'sweep']);
    expect(rec.of('setEffects').at(-1)!.args[0]).toEqual(useProgrammerStore.getState().effects);
    useProgrammerStore.getState().select([]);
    expect(useProgrammerStore.getState().toggleEffect('circle')).toBe('none');
  });

  it('applies a colour to wheels, mixers and tubes in one set_values', async () => {
    await loaded();
    useProgrammerStore.getState().select([1, 2, 100000, 77]);
    expect(useProgrammerStore.getState().applyColor('#FF0000')).toBe(3);
    const st = useProgrammerStore.getState();
    expect(st.values['100000.red']).toBe(65535);
    expect(st.values['100000.mix']).toBe(65535);
    expect(st.values['100000.green']).toBe(0);
    expect(st.values['2.red']).toBe(65535);
    expect(typeof st.values['1.color']).toBe('number');
    expect(rec.of('setValues')).toHaveLength(1);
  });

  it('a colours effect on a wheel carries six wheel values', async () => {
    await loaded();
    useProgrammerStore.getState().select([1]);
    useProgrammerStore.getState().toggleEffect('colors');
    const e = useProgrammerStore.getState().effects[0];
    expect(e.colors).toHaveLength(6);
    expect(e.colors.every((v) => v % 256 === 0)).toBe(true);
    useProgrammerStore.getState().select([2]);
    useProgrammerStore.getState().toggleEffect('colors');
    expect(useProgrammerStore.getState().effects[1].colors).toBeUndefined();
  });

  it('clears only the selected fixtures', async () => {
    await loaded(doc({ fixtures: [fixture(3, PAR), fixture(31, PAR)] }));
    useProgrammerStore.getState().select([3, 31]);
    useProgrammerStore.getState().setValue('dimmer', 200);
    useProgrammerStore.getState().select([3]);
    rec.clear();
    useProgrammerStore.getState().clearProgrammer(true);
    expect(useProgrammerStore.getState().values).toEqual({ '31.dimmer': 200 });
    expect(rec.calls).toEqual([{ name: 'clearValues', args: [[3]] }]);
  });

  it('removing fixtures drops their values in the engine too', async () => {
    await loaded();
    useProgrammerStore.getState().select([1, 2]);
    useProgrammerStore.getState().setValue('dimmer', 300);
    rec.clear();
    removeFixtures([1]);
    expect(rec.calls).toEqual([{ name: 'clearValues', args: [[1]] }]);
    const st = useProgrammerStore.getState();
    expect(st.values).toEqual({ '2.dimmer': 300 });
    expect(st.selected).toEqual([2]);
    expect(useShowStore.getState().show.fixtures.map((f) => f.id)).toEqual([2, 3]);
  });

  it('loadScene sends the scene values as cues are sent', async () => {
    await loaded(
      doc({ scenes: [{ id: 5, name: 'S', fade: 0, values: { '1.dimmer': 70000, '2.red': -1.2, '3.pan': 10.5, '77.dimmer': 9 }, effects: [] }] }),
    );
    useProgrammerStore.getState().loadScene(5);
    expect(rec.names()).toEqual(['clearValues', 'setMatrix', 'setValues', 'setEffects']);
    expect(rec.of('setValues')[0].args[0]).toEqual([
      { fixture: 1, attr: 'dimmer', value: 65535 },
      { fixture: 2, attr: 'red', value: 0 },
      { fixture: 3, attr: 'pan', value: 11 },
    ]);
    expect(useProgrammerStore.getState().editing).toBe(5);
  });
});

describe('scenes and executors', () => {
  it('record with replace keeps the swatch; with exec creates the executor', async () => {
    await loaded(doc({ scenes: [{ id: 1, name: 'Old', fade: 0, values: {}, effects: [], swatch: '#FF0000' }] }));
    useProgrammerStore.getState().select([2]);
    useProgrammerStore.getState().setValue('dimmer', 9);
    const id = recordScene({ name: 'New', fade: 1, exec: 2, replace: 1 });
    expect(id).toBe(1);
    const show = useShowStore.getState().show;
    expect(show.scenes![0]).toMatchObject({ id: 1, name: 'New', fade: 1, swatch: '#FF0000', values: { '2.dimmer': 9 } });
    expect(show.executors).toEqual([{ id: 2, name: '', cues: [1] }]);
  });

  it('buildExecutor takes the first executor without cue, else a new one', async () => {
    const full = Array.from({ length: 10 }, (_, i) => ({ id: i + 1, name: '', cues: [1] }));
    await loaded(doc({ scenes: [{ id: 1, name: 'a', fade: 0, values: {}, effects: [] }], executors: full }));
    useProgrammerStore.getState().select([1]);
    const r = buildExecutor({ kind: 'effect', items: [{ name: 'Cercle', effect: 'circle' }], title: 'Effets', group: 'Lyres' });
    expect(r).toEqual({ exec: 11, count: 1 });
    const show = useShowStore.getState().show;
    expect(show.execCount).toBe(11);
    expect(show.executors!.at(-1)).toMatchObject({ id: 11, name: 'Effets · Lyres', named: true, cues: [2] });

    await loaded(doc({ executors: [{ id: 1, name: '', cues: [1] }, { id: 2, name: '', cues: [1] }, { id: 3, name: '', cues: [] }] }));
    useProgrammerStore.getState().select([1]);
    expect(buildExecutor({ kind: 'effect', items: [{ name: 'C', effect: 'circle' }], title: 't', group: 'g' }))
      .toEqual({ exec: 3, count: 1 });
  });

  it('removes the last executor only when it is empty', async () => {
    const s = await loaded(doc({ execCount: 12, executors: [{ id: 12, name: '', cues: [] }] }));
    expect(s.removeLastExecutor()).toBe(true);
    expect(useShowStore.getState().show.execCount).toBe(11);
    await loaded(doc({ execCount: 12, executors: [{ id: 12, name: '', cues: [4] }] }));
    expect(useShowStore.getState().removeLastExecutor()).toBe(false);
    expect(useShowStore.getState().show.execCount).toBe(12);
  });

  it('clearAllExecutors drops the automatic scenes only', async () => {
    const s = await loaded(doc({
      scenes: [{ id: 1, name: 'a', fade: 0, values: {}, effects: [], auto: true }, { id: 2, name: 'b', fade: 0, values: {}, effects: [] }],
      executors: [{ id: 1, name: 'x', cues: [1, 2] }], execCount: 14,
    }));
    s.clearAllExecutors();
    const show = useShowStore.getState().show;
    expect([show.executors, show.execCount, show.scenes!.map((x) => x.id)]).toEqual([[], 10, [2]]);
  });

  it('a shortcut target has one key', async () => {
    const s = await loaded(doc({ shortcuts: { F2: { kind: 'go', exec: 1 } } }));
    s.setShortcut('F1', { kind: 'go', exec: 1 });
    expect(useShowStore.getState().show.shortcuts).toEqual({ F1: { kind: 'go', exec: 1 } });
  });
});

describe('room', () => {
  it('resizing keeps fixtures in place in metres and bounds the room', async () => {
    const s = await loaded(doc({ plan: { w: 15, d: 9, items: [] }, fixtures: [fixture(1, PAR, 0.5)] }));
    s.setRoom(20, 9);
    const show = useShowStore.getState().show;
    expect(show.fixtures[0].x).toBeCloseTo(0.375);
    useShowStore.getState().setRoom(250, 9);
    expect(useShowStore.getState().show.plan!.w).toBe(200);
  });

  it('addPoint on a show without points keeps Centre', async () => {
    const s = await loaded(doc());
    s.addPoint('Bar');
    expect(useShowStore.getState().show.points).toEqual([
      { id: 1, name: 'Centre', x: 0.5, y: 0.72 },
      { id: 2, name: 'Bar', x: 0.62, y: 0.72 },
    ]);
  });
});
