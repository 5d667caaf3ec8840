import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import { defaultTubesConfig, generateTubeTable } from '../../src/api/tubeWiring';
import type { ArtNetConfig, NodeConfig, Tube, TubeCheck, TubesConfig, TubeTest } from '../../src/api/types';
import {
  checkSummary, gammaList, identifiedTube, keptTestTube, newTube, rangeFits, rangeFixedToast, rangeWarning, sameTest, toggledTest,
  tubeDirLabel, tubeNodeAddress, withRangeFix,
} from '../../src/model/tubes';
import { setApi } from '../../src/stores/client';
import { BRIGHTNESS_SAVE_DELAY_MS, CONFIRM_MS, SAVE_DELAY_MS, useTubesStore } from '../../src/stores/tubesStore';
import { useUiStore } from '../../src/stores/uiStore';
import { useEngineStore } from '../../src/stores/engineStore';

const node = (over: Partial<NodeConfig> = {}): NodeConfig => ({
  id: 'tubes', name: 'Tubes LED', enabled: true, mode: 'unicast', ip: '', broadcast: '',
  universeStart: 3, universeCount: 19, artnetStart: 0, port: 6454, ...over,
});
const tube = (over: Partial<Tube> = {}): Tube => ({ name: 'T', zone: 'matrix', pos: 1, led: 120, dir: 'up', universe: 0, address: 1, ...over });

describe('tube dialog rules', () => {
  it.each([
    ['an empty table', [], { name: 'Tube 1', zone: 'matrix', pos: 1, led: 120, dir: 'up', universe: 0, address: 1 }],
    [
      'after two row tubes and one apart, from the last',
      [tube({ pos: 1 }), tube({ pos: 2, universe: 4 }), tube({ zone: 'apart', led: 60, dir: 'down', universe: 9, address: 300 })],
      { name: 'Tube 3', zone: 'matrix', pos: 3, led: 60, dir: 'down', universe: 10, address: 1 },
    ],
  ])('a new tube on %s', (_l, tubes, want) => {
    expect(newTube(tubes as Tube[])).toEqual(want);
  });

  it.each([
    [3, 5, 3],
    [4, 4, 3],
    [0, 0, 0],
    [0, 1, 0],
    [2, 0, 0],
  ])('test tube %i in a table of %i stays at %i', (index, count, want) => {
    expect(keptTestTube(index, count)).toBe(want);
  });

  it.each([
    ['no range', null, node(), true],
    ['no node', [0, 40], undefined, true],
    ['inside', [0, 18], node(), true],
    ['one past the end', [0, 19], node(), false],
    ['below the start', [4, 10], node({ artnetStart: 5 }), false],
    ['exactly the node', [5, 23], node({ artnetStart: 5 }), true],
  ] as const)('range fit with %s', (_l, range, n, want) => {
    expect(rangeFits(range as [number, number] | null, n)).toBe(want);
  });

  it('moves only the tube node to the range, or does nothing without it', () => {
    const artnet: ArtNetConfig = { nodes: [node({ id: 'lumieres', name: 'Lumières' }), node()], fps: 40, usb: { enabled: true, port: '', kind: 'auto', universe: 1 } };
    const fixed = withRangeFix(artnet, 'tubes', [100, 117])!;
    expect(fixed.nodes[0]).toEqual(artnet.nodes[0]);
    expect(fixed.nodes[1]).toEqual({ ...artnet.nodes[1], artnetStart: 100, universeCount: 18 });
    expect(fixed.fps).toBe(40);
    expect(withRangeFix(artnet, 'ailleurs', [0, 1])).toBeNull();
    expect(rangeFixedToast(fixed.nodes[1], [100, 117])).toBe('« Tubes LED » envoie maintenant les univers Art-Net 100 à 117.');
    expect(rangeWarning(node({ artnetStart: 2, universeCount: 3 }))).toBe("Le boîtier « Tubes LED » n'envoie que les univers Art-Net 2 à 4.");
  });

  it('compares tests as the status reports them and toggles them', () => {
    const red: TubeTest = { type: 'color', rgb: [255, 0, 0] };
    const fromStatus = JSON.parse('{"type":"color","rgb":[255,0,0]}') as TubeTest;
    expect(sameTest(fromStatus, red)).toBe(true);
    expect(toggledTest(fromStatus, red)).toBeNull();
    expect(toggledTest(fromStatus, { type: 'color', rgb: [0, 255, 0] })).toEqual({ type: 'color', rgb: [0, 255, 0] });
    expect(toggledTest(null, { type: 'chase' })).toEqual({ type: 'chase' });
    expect(identifiedTube({ tubeTest: { type: 'identify', tube: 4 } })).toBe(4);
    expect(identifiedTube({ tubeTest: { type: 'chase' } })).toBeNull();
    expect(identifiedTube(null)).toBeNull();
  });

  it.each([
    [{ tubes: 26, leds: 3120, universes: [0, 18], warnings: [] }, '26 tubes · 3120 LED · univers 0 à 18'],
    [{ tubes: 0, leds: 0, universes: null, warnings: [] }, '0 tubes · 0 LED'],
  ] as [TubeCheck, string][])('summary %#', (check, want) => {
    expect(checkSummary(check)).toBe(want);
  });

  it('names directions and addresses in the words of the dialog', () => {
    expect([tubeDirLabel('matrix', 'up'), tubeDirLabel('matrix', 'down'), tubeDirLabel('apart', 'up'), tubeDirLabel('apart', 'down')]).toEqual([
      '1re en bas', '1re en haut', '1re à gauche', '1re à droite',
    ]);
    expect(tubeNodeAddress(node())).toBe('IP à renseigner');
    expect(tubeNodeAddress(node({ ip: ' 2.0.0.10 ' }))).toBe('2.0.0.10');
    expect(tubeNodeAddress(node({ mode: 'broadcast', broadcast: '2.255.255.255' }))).toBe('diffusion 2.255.255.255');
    expect(gammaList(2.2)).toEqual([1, 1.4, 1.8, 2.2, 2.6]);
    expect(gammaList(2)).toEqual([1, 1.4, 1.8, 2, 2.2, 2.6]);
  });
});

describe('tubes store', () => {
  const initial = useTubesStore.getState();
  const artnet: ArtNetConfig = { nodes: [node({ id: 'lumieres', name: 'Lumières' }), node()], fps: 40, usb: { enabled: true, port: '', kind: 'auto', universe: 1 } };
  const okCheck: TubeCheck = { tubes: 26, leds: 3120, universes: [0, 18], warnings: [] };
  let rec = recordingClient();
  beforeEach(() => {
    vi.useFakeTimers();
    rec = recordingClient({
      getTubesConfig: defaultTubesConfig(),
      checkTubes: okCheck,
      setTubesConfig: okCheck,
      getArtnetConfig: artnet,
      setArtnetConfig: [],
      generateTubes: (g: unknown, px: unknown) => generateTubeTable(g as TubesConfig['generator'], px as number),
      setTubeTest: null,
    });
    setApi(rec.client);
    useTubesStore.setState({ ...initial }, true);
  });
  afterEach(() => vi.useRealTimers());
  const tb = () => useTubesStore.getState();
  const saved = () => rec.of('setTubesConfig').map((c) => c.args[0] as TubesConfig);
  const tests = () => rec.of('setTubeTest').map((c) => c.args[0]);

  it('loads the settings, their check and the nodes', async () => {
    await tb().load();
    expect(tb().config).toEqual(defaultTubesConfig());
    expect(tb().check).toEqual(okCheck);
    expect(tb().artnet).toEqual(artnet);
    expect(rec.of('checkTubes')[0].args[0]).toEqual(defaultTubesConfig());
  });

  it.each([
    ['a name typed key by key', (i: number) => tb().editTube(0, { name: `Tube ${i}` }), SAVE_DELAY_MS],
    ['the brightness slider dragged', (i: number) => tb().edit({ brightness: i / 100 }, BRIGHTNESS_SAVE_DELAY_MS), BRIGHTNESS_SAVE_DELAY_MS],
  ])('%s saves once, the delay after the last change', async (_l, step, delay) => {
    await tb().load();
    for (let i = 1; i <= 8; i++) {
      step(i);
      await vi.advanceTimersByTimeAsync(delay - 10);
    }
    expect(saved()).toEqual([]);
    await vi.advanceTimersByTimeAsync(10);
    expect(saved().length).toBe(1);
    expect(saved()[0]).toEqual(tb().config);
    expect(useEngineStore.getState().tubes).toEqual(tb().config);
  });

  it('shows a refusal, keeps the edit, and clears the refusal at the next accepted save', async () => {
    await tb().load();
    useEngineStore.getState().setTubes(defaultTubesConfig());
    rec.answer('setTubesConfig', new Error('« Tube 1 » : univers trop grand'));
    tb().editTube(0, { universe: 40000 });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(tb().error).toBe('« Tube 1 » : univers trop grand');
    expect(tb().config!.tubes[0].universe).toBe(40000);
    expect(useEngineStore.getState().tubes!.tubes[0].universe).toBe(0);
    // A write that failed after the settings were taken: the show follows the backend.
    const taken = { ...defaultTubesConfig(), brightness: 0.3 };
    rec.answer('getTubesConfig', taken);
    rec.answer('setTubesConfig', new Error("Écriture impossible de tubes.json : disque plein"));
    tb().edit({ brightness: 0.3 });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(tb().error).toBe("Écriture impossible de tubes.json : disque plein");
    expect(useEngineStore.getState().tubes).toEqual(taken);
    rec.answer('setTubesConfig', okCheck);
    tb().editTube(0, { universe: 4 });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(tb().error).toBeNull();
  });

  it('does not let a reopening undo an edit still waiting for its save', async () => {
    await tb().load();
    tb().edit({ colorOrder: 'GRB' });
    await tb().load();
    expect(tb().config!.colorOrder).toBe('GRB');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(saved().map((c) => c.colorOrder)).toEqual(['GRB']);
  });

  it('does not let a slow reading undo an edit already saved since it left', async () => {
    await tb().load();
    let answer: (c: TubesConfig) => void = () => {};
    rec.answer('getTubesConfig', () => new Promise<TubesConfig>((ok) => (answer = ok)));
    const reading = tb().load();
    tb().edit({ colorOrder: 'GRB' });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(saved().map((c) => c.colorOrder)).toEqual(['GRB']);
    answer(defaultTubesConfig());
    await reading;
    expect(tb().config!.colorOrder).toBe('GRB');
  });

  it('drops a refused copy and its refusal at the next opening', async () => {
    await tb().load();
    rec.answer('setTubesConfig', new Error('« Tube 1 » : univers trop grand'));
    tb().editTube(0, { universe: 40000 });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(tb().error).toBe('« Tube 1 » : univers trop grand');
    await tb().load();
    expect(tb().config).toEqual(defaultTubesConfig());
    expect(tb().error).toBeNull();
  });

  it('asks a second press within 4 s before replacing a filled table', async () => {
    await tb().load();
    await tb().generate();
    expect(tb().confirmGenerate).toBe(true);
    await vi.advanceTimersByTimeAsync(CONFIRM_MS);
    expect(tb().confirmGenerate).toBe(false);
    await tb().generate();
    expect(rec.of('generateTubes')).toEqual([]);
    await vi.advanceTimersByTimeAsync(CONFIRM_MS - 100);
    tb().editGenerator({ count: 3 });
    await tb().generate();
    expect(tb().confirmGenerate).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(tb().config!.tubes.map((t) => t.name)).toEqual(['Tube 1', 'Tube 2', 'Tube 3']);
    expect(saved().at(-1)!.tubes.length).toBe(3);
  });

  it('generates an empty table at once and moves the node to a range it does not send', async () => {
    await tb().load();
    tb().save({ ...tb().config!, tubes: [] }, 0);
    await vi.advanceTimersByTimeAsync(0);
    rec.answer('checkTubes', { ...okCheck, universes: [100, 117] });
    tb().editGenerator({ universe: 100 });
    await tb().generate();
    await vi.advanceTimersByTimeAsync(0);
    const sent = rec.of('setArtnetConfig').map((c) => c.args[0] as ArtNetConfig);
    expect(sent.length).toBe(1);
    expect(sent[0].nodes[1]).toMatchObject({ id: 'tubes', artnetStart: 100, universeCount: 18 });
    expect(sent[0].nodes[0]).toEqual(artnet.nodes[0]);
    expect(tb().artnet).toEqual(sent[0]);
    expect(useUiStore.getState().toast?.text).toBe('« Tubes LED » envoie maintenant les univers Art-Net 100 à 117.');
  });

  it('shows the refusal of the output settings when the range cannot be fitted', async () => {
    await tb().load();
    rec.answer('setArtnetConfig', new Error('« Tubes LED » : le logiciel gère les univers 1 à 64'));
    await tb().fixRange([0, 99]);
    expect(tb().error).toBe('« Tubes LED » : le logiciel gère les univers 1 à 64');
    expect(tb().artnet).toEqual(artnet);
  });

  it('stops an identify test when a tube is deleted and keeps the test tube inside the table', async () => {
    await tb().load();
    tb().identify(25);
    expect(tests()).toEqual([{ type: 'identify', tube: 25 }]);
    tb().deleteTube(25, { type: 'identify', tube: 25 });
    expect(tests().at(-1)).toBeNull();
    expect(tb().testTube).toBe(24);
    tb().deleteTube(0, { type: 'chase' });
    expect(tests().length).toBe(2);
    tb().identifyNext();
    expect(tests().at(-1)).toEqual({ type: 'identify', tube: 0 });
  });

  it('toggles a test against the running one', () => {
    const red: TubeTest = { type: 'color', rgb: [255, 0, 0] };
    tb().toggleTest(red, null);
    tb().toggleTest(red, red);
    tb().toggleTest({ type: 'color', rgb: [0, 255, 0] }, red);
    expect(tests()).toEqual([red, null, { type: 'color', rgb: [0, 255, 0] }]);
  });
});
