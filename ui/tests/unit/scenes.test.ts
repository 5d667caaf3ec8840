import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { useShowStore } from '../../src/stores/showStore';
import { recordScene } from '../../src/stores/showAndProgrammer';
import { useProgrammerStore } from '../../src/stores/programmerStore';
import {
  deleteSceneQuestion, droppedSceneId, executorsUsing, fadeOptions, formatFade, newSceneName, programmerSummary,
  recordedToast, sceneColors, sceneContent,
} from '../../src/model/scenes';
import { effectName, type Scene, type ShowDocument } from '../../src/model/show';

const scene = (s: Partial<Scene>): Scene => ({ id: 1, name: 'S', fade: 0, values: {}, effects: [], ...s });

describe('fades', () => {
  it.each([
    [0, 'direct'],
    [0.5, '0,5 s'],
    [1.5, '1,5 s'],
    [12, '12 s'],
  ])('%s reads %s', (v, text) => {
    expect(formatFade(v)).toBe(text);
  });
  it('offers the usual fades plus the one held, in order', () => {
    expect(fadeOptions(1.5).map(formatFade)).toEqual(['direct', '0,5 s', '1 s', '1,5 s', '2 s', '3 s', '5 s', '8 s', '12 s']);
    expect(fadeOptions(2)).toHaveLength(8);
  });
});

describe('scene colours', () => {
  const show: ShowDocument = {
    version: 1,
    fixtures: [
      { id: 1, name: 'Par', profile: 'starway-nanokolor', mode: '4', universe: 1, address: 1, x: 0.5, y: 0.5 },
      { id: 2, name: 'Lyre', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 10, x: 0.5, y: 0.5 },
    ],
  };
  const red = { '1.red': 65535, '1.green': 0, '1.blue': 0, '1.white': 0 };
  it.each([
    ['a mixing fixture gives its mix', { values: red }, ['#FF0000'], -1],
    ['emitters it does not set take the profile defaults (white at full here)', { values: { '1.red': 65535, '1.green': 0, '1.blue': 0 } }, ['#FF8080'], -1],
    ['a swatch stands alone; the dimmer still counts', { swatch: '#123456', values: { ...red, '1.dimmer': 32768 } }, ['#123456'], 0.5],
    ['no colour, no dimmer', { values: { '2.pan': 100 } }, [], -1],
    ['the look gives its two colours', { matrix: { colors: [[255, 0, 0], [0, 0, 127.6]] } as unknown as Scene['matrix'] }, ['#ff0000', '#000080'], -1],
    ['a tube with mix shows, its dimmer does not count', { values: { '100000.red': 65535, '100000.green': 257 * 128, '100000.blue': 0, '100000.mix': 65535, '100000.dimmer': 65535 } }, ['#ff8000'], -1],
    ['a tube without mix shows nothing', { values: { '100000.red': 65535, '100000.mix': 0 } }, [], -1],
    ['the highest dimmer counts', { values: { '1.dimmer': 16384, '2.dimmer': 65535 } }, [], 1],
  ])('%s', (_n, s, colors, dim) => {
    const got = sceneColors(show, scene(s as Partial<Scene>));
    expect(got.colors).toEqual(colors);
    expect(got.dim).toBeCloseTo(dim, 4);
  });
  it('a wheel value gives its slot colour, and keeps at most six colours', () => {
    const wheel = sceneColors(show, scene({ values: { '2.color': 0 } }));
    expect(wheel.colors.length).toBeLessThanOrEqual(1);
    const many = scene({
      matrix: { colors: [[1, 0, 0], [2, 0, 0]] } as unknown as Scene['matrix'],
      values: {
        ...red,
        '100000.red': 65535, '100000.mix': 1,
        '100001.green': 65535, '100001.mix': 1,
        '100002.blue': 65535, '100002.mix': 1,
        '100003.blue': 65535, '100003.red': 65535, '100003.mix': 1,
      },
    });
    expect(sceneColors(show, many).colors).toEqual(['#010000', '#020000', '#ff0000', '#00ff00', '#0000ff', '#ff00ff']);
  });
});

describe('summaries', () => {
  it.each([
    [{}, [], '0 réglage sur 0 appareil'],
    [{ '1.dimmer': 1 }, [], '1 réglage sur 1 appareil'],
    [{ '1.dimmer': 1, '1.red': 2, '2.dimmer': 3 }, [{ kind: 'circle' }], `3 réglages sur 2 appareils · 1 effet (${effectName('circle')})`],
    [{ '1.dimmer': 1 }, [{ kind: 'circle' }, { kind: 'chase' }], `1 réglage sur 1 appareil · 2 effets (${effectName('circle')}, ${effectName('chase')})`],
  ])('programmer %j', (values, effects, text) => {
    expect(programmerSummary(values, effects)).toBe(text);
  });
  it('counts fixtures, tubes, look and effects of a tile', () => {
    expect(sceneContent(scene({ values: { '1.dimmer': 1, '1.red': 1, '2.pan': 1 } }))).toBe('2 app.');
    expect(
      sceneContent(
        scene({ values: { '1.dimmer': 1, '100000.red': 1, '100001.red': 1 }, matrix: {} as Scene['matrix'], effects: [{ kind: 'circle' } as never] }),
      ),
    ).toBe(`1 app. · 2 tubes · motif · ${effectName('circle')}`);
  });
  it('names the executors that use a scene once each, in the delete question too', () => {
    const show: ShowDocument = {
      version: 1,
      fixtures: [],
      scenes: [scene({ id: 4, name: 'Rouge' }), scene({ id: 5, name: 'Seule' })],
      executors: [
        { id: 5, name: '', cues: [4, 4] },
        { id: 2, name: '', cues: [1, 4] },
      ],
    };
    expect(executorsUsing(show, 4)).toEqual([2, 5]);
    expect(deleteSceneQuestion(show, scene({ id: 4, name: 'Rouge' }))).toBe('Supprimer « Rouge » ? Elle sera aussi retirée de l\'exécuteur 2, 5.');
    expect(deleteSceneQuestion(show, scene({ id: 5, name: 'Seule' }))).toBe('Supprimer « Seule » ?');
    expect(newSceneName(show)).toBe('Scène 3');
  });
  it.each([
    ['Bleu', true, 3, '« Bleu » mise à jour.'],
    ['Bleu', false, 3, '« Bleu » enregistrée et ajoutée à l\'exécuteur 3.'],
    ['Bleu', false, null, '« Bleu » enregistrée dans l\'onglet Scènes : glisse-la sur un exécuteur.'],
  ])('record toast for %s (replace %s, exec %s)', (name, replaced, exec, text) => {
    expect(recordedToast(name, replaced, exec)).toBe(text);
  });
  it.each([
    ['7', 7],
    ['0', null],
    ['', null],
    ['abc', null],
    [' ', null],
  ])('a drop carrying %j gives %s', (data, id) => {
    expect(droppedSceneId(data)).toBe(id);
  });
});

// ---- recording into a cue list ----

const initial = useShowStore.getState();
const initialProgrammer = useProgrammerStore.getState();
let rec = recordingClient();

describe('recording into an executor', () => {
  beforeEach(async () => {
    vi.useFakeTimers();
    rec = recordingClient();
    setApi(rec.client);
    useShowStore.setState({ tubeCount: 0 });
    useShowStore.setState({ ...initial }, true);
    useProgrammerStore.setState({ ...initialProgrammer }, true);
    rec.answer('getShow', {
      version: 1,
      fixtures: [],
      scenes: [scene({ id: 3, name: 'A' }), scene({ id: 8, name: 'B', swatch: '#ff0000' })],
      executors: [
        { id: 1, name: '', cues: [] },
        { id: 2, name: '', cues: [3, 8] },
        { id: 4, name: 'Face', cues: [8, 3, 8] },
      ],
    });
    await useShowStore.getState().load();
  });
  afterEach(() => {
    vi.clearAllTimers();
    vi.useRealTimers();
  });

  const cuesOf = (id: number) => useShowStore.getState().show.executors!.find((e) => e.id === id)?.cues;

  it.each([
    ['an empty executor: the first cue', 1, [9]],
    ['after two cues: the third', 2, [3, 8, 9]],
    ['an executor not in the document yet: created with it', 7, [9]],
  ])('%s', (_n, exec, want) => {
    useProgrammerStore.getState().setValues({ 1: { dimmer: 65535 } });
    const id = recordScene({ name: 'Nouvelle', fade: 2, exec, replace: null, clear: true });
    expect(id).toBe(9);
    expect(cuesOf(exec)).toEqual(want);
    expect(useProgrammerStore.getState().values).toEqual({});
  });

  it('replacing keeps the scene at its place in every cue list and adds it nowhere', () => {
    useProgrammerStore.getState().loadScene(8);
    useProgrammerStore.getState().setValues({ 1: { red: 1 } });
    const id = recordScene({ name: 'B2', fade: 1, exec: null, replace: 8, clear: false });
    expect(id).toBe(8);
    expect(cuesOf(2)).toEqual([3, 8]);
    expect(cuesOf(4)).toEqual([8, 3, 8]);
    const b = useShowStore.getState().show.scenes!.find((s) => s.id === 8)!;
    expect(b).toMatchObject({ name: 'B2', fade: 1, swatch: '#ff0000', values: { '1.red': 1 } });
    expect(useProgrammerStore.getState().editing).toBeNull();
  });

  it('a dropped scene is appended even when the executor already holds it', () => {
    expect(useShowStore.getState().addToExec(2, 3)).toBe(2);
    expect(cuesOf(2)).toEqual([3, 8, 3]);
    expect(executorsUsing(useShowStore.getState().show, 3)).toEqual([2, 4]);
  });
});
