import { beforeEach, describe, expect, it } from 'vitest';
import {
  autoUseFamilyStates, autoUseText, effectCoversSelection, groupByFamilies, masterScales, modelGroups, pickedCountText, poolMenuText,
  positionRecall, positionSlotFrom, selectionLabel, speedText, toggleAutoUseFamily, togglePick,
} from '../../src/model/pools';
import { builtinProfileList } from '../../src/model/profiles';
import { expandFixtures, type Fixture, type PositionSlot } from '../../src/model/show';
import { encoderKey } from '../../src/model/programmer';
import { setApi } from '../../src/stores/client';
import { useShowStore } from '../../src/stores/showStore';
import { buildExecutor, recordPosition } from '../../src/stores/showAndProgrammer';
import { useProgrammerStore } from '../../src/stores/programmerStore';
import { recordingClient } from './recordingClient';
import type { EffectSpec, ValueChange } from '../../src/api/types';

const HEAD = { profile: 'shehds-beam-350-17r', mode: '16' };
const PAR = { profile: 'shehds-spot-30w-rgb', mode: '7' };

let nextId = 1;
function fx(kind: { profile: string; mode: string }, x: number, extra: Partial<Fixture> = {}): Fixture {
  const id = nextId++;
  return { id, name: `F${id}`, ...kind, universe: 1, address: id * 20, x, y: 0.5, ...extra };
}

describe('automatic groups', () => {
  it('one model: everyone, then left, right, even and odd by x', () => {
    nextId = 1;
    const list = [fx(PAR, 0.8), fx(PAR, 0.2), fx(PAR, 0.6), fx(PAR, 0.4)];
    expect(modelGroups(list)).toEqual([
      { name: 'Tous', ids: [1, 2, 3, 4] },
      { name: 'Gauche', ids: [2, 4] },
      { name: 'Droite', ids: [1, 3] },
      { name: 'Pairs', ids: [4, 1] },
      { name: 'Impairs', ids: [2, 3] },
    ]);
  });

  it('drops empty groups and keeps twelve at most', () => {
    nextId = 1;
    expect(modelGroups([fx(PAR, 0.7)]).map((g) => g.name)).toEqual(['Tous', 'Droite', 'Impairs']);
    expect(modelGroups([])).toEqual([]);
    const seven = builtinProfileList
      .filter((p) => !p.modes[0].parts)
      .slice(0, 9)
      .map((p, i) => fx({ profile: p.id, mode: p.modes[0].id }, i / 9));
    const names = modelGroups(seven).map((g) => g.name);
    expect(names).toHaveLength(12);
    expect(names.slice(9)).toEqual(['Gauche', 'Droite', 'Pairs']);
    expect(names[0]).toMatch(/^Tous /);
  });

  it('names the selection by its group, the last clicked first', () => {
    const groups = [{ name: 'Tous', ids: [1, 2] }, { name: 'Impairs', ids: [1, 2] }];
    expect(selectionLabel(groups, null, [2, 1])).toBe('tous');
    expect(selectionLabel(groups, 'Impairs', [1, 2])).toBe('impairs');
    expect(selectionLabel(groups, 'Impairs', [1])).toBe('1 appareil');
    expect(selectionLabel(groups, null, [1, 2, 3])).toBe('3 appareils');
  });
});

describe('picks and the pool menu', () => {
  it('picking Rouge, Bleu, then Rouge again leaves Bleu alone; another pool replaces the picks', () => {
    let p = togglePick(null, 'color', 1);
    p = togglePick(p, 'color', 7);
    p = togglePick(p, 'color', 1);
    expect(p).toEqual({ kind: 'color', items: [7] });
    expect(togglePick(p, 'color', 7)).toBeNull();
    expect(togglePick(p, 'position', 2)).toEqual({ kind: 'position', items: [2] });
  });

  it.each([
    ['position', 0, 3, 'Avec les positions choisies (Ctrl + clic)', false, 'Avec les 3 positions de la palette', true],
    ['position', 0, 0, 'Avec les positions choisies (Ctrl + clic)', false, 'Avec les 0 positions de la palette', false],
    ['color', 1, 10, 'Avec la couleur choisie', true, 'Avec les 10 couleurs de la palette', true],
    ['effect', 2, 10, 'Avec les 2 effets choisies', true, 'Avec les 10 effets de la palette', true],
  ] as const)('%s with %i picks of %i items', (kind, picks, items, picked, pickedOn, all, allOn) => {
    const t = poolMenuText(kind, picks, items, 'Ctrl');
    expect([t.picked, t.pickedEnabled, t.all, t.allEnabled]).toEqual([picked, pickedOn, all, allOn]);
  });

  it('counts the picks', () => {
    expect(pickedCountText('color', 1)).toBe('1 choisie · clic droit');
    expect(pickedCountText('effect', 3)).toBe('3 choisis · clic droit');
  });

  it('lights an effect tile only when one effect of the kind covers the whole selection', () => {
    const effects: EffectSpec[] = [{ kind: 'circle', fixtures: [1, 2, 3], beats: 4, size: 0.5, colors: [] }];
    expect(effectCoversSelection(effects, 'circle', [1, 2])).toBe(true);
    expect(effectCoversSelection(effects, 'circle', [3, 4])).toBe(false);
    expect(effectCoversSelection(effects, 'circle', [])).toBe(false);
  });
});

describe('masters encoders', () => {
  const speed = masterScales[0];
  const m = { speed: 1, size: 1, phase: 0, fade: 0 };

  it('start at the middle for speed and size, at zero for phase and fade', () => {
    expect(masterScales.map((s) => s.position(m))).toEqual([0.5, 0.5, 0, 0]);
    expect(masterScales.map((s) => s.text(m))).toEqual(['×1', '100 %', '0°', '0,0 s']);
  });

  it('one key step up from the middle gives speed 1.03; the ends give 0.25 and 4', () => {
    expect(speed.value(encoderKey(0.5, 'ArrowUp', false)!)).toBe(1.03);
    expect(speed.value(0)).toBe(0.25);
    expect(speed.value(1)).toBe(4);
  });

  it.each([
    [0.25, '×0,25'],
    [1.5, '×1,5'],
    [4, '×4'],
    [0.5, '×0,50'],
  ])('speed %f reads %s', (s, t) => expect(speedText(s)).toBe(t));

  it('size, phase and fade round to their steps', () => {
    expect(masterScales[1].value(0.333)).toBe(0.67);
    expect(masterScales[2].value(0.5)).toBe(180);
    expect(masterScales[3].value(0.123)).toBe(1.2);
    expect(masterScales[3].text({ ...m, fade: 2.5 })).toBe('2,5 s');
  });
});

describe('auto-use menu', () => {
  const a = (autoUse?: Fixture['autoUse']) => ({ ...fx(PAR, 0.5), ...(autoUse ? { autoUse } : {}) }) as Fixture;

  it('adding a family keeps each fixture its own other choices', () => {
    const list = [a(['intensity']), a(['position', 'beam'])];
    const next = toggleAutoUseFamily(list, 'color');
    expect(next.get(list[0].id)).toEqual(['intensity', 'color']);
    expect(next.get(list[1].id)).toEqual(['color', 'position', 'beam']);
  });

  it('a family that every fixture has is taken from each, and all five are stored as none', () => {
    const list = [a(), a(['position'])];
    const next = toggleAutoUseFamily(list, 'position');
    expect(next.get(list[0].id)).toEqual(['intensity', 'color', 'beam', 'effects']);
    expect(next.get(list[1].id)).toEqual([]);
    const back = toggleAutoUseFamily([{ ...list[0], autoUse: ['intensity', 'color', 'beam', 'effects'] }], 'position');
    expect(back.get(list[0].id)).toBeUndefined();
  });

  it('shows a family checked, mixed or unchecked', () => {
    const states = autoUseFamilyStates([a(['intensity', 'color']), a(['intensity'])]);
    expect(states.map((s) => [s.family, s.checked, s.mixed])).toEqual([
      ['intensity', true, false],
      ['color', false, true],
      ['position', false, false],
      ['beam', false, false],
      ['effects', false, false],
    ]);
  });

  it('sets each distinct list once', () => {
    const next = new Map<number, Fixture['autoUse']>([[1, ['color']], [2, undefined], [3, ['color']]]);
    expect(groupByFamilies(next)).toEqual([{ ids: [1, 3], families: ['color'] }, { ids: [2], families: undefined }]);
  });

  it.each([
    [undefined, 'Tout'],
    [['intensity'], 'Ambiance'],
    [['color'], 'Couleur seule'],
    [[], 'Rien'],
    [['beam', 'position'], 'Position / mouvement, Faisceau'],
  ])('describes %j as %s', (list, text) => expect(autoUseText({ autoUse: list })).toBe(text));

  it('the store applies a family click to every fixture without wiping the others', () => {
    setApi(recordingClient().client);
    nextId = 1;
    const fixtures = [a(['intensity']), a(['position'])];
    useShowStore.setState({ show: { version: 1, fixtures }, loaded: false });
    for (const g of groupByFamilies(toggleAutoUseFamily(fixtures, 'color'))) useShowStore.getState().setAutoUse(g.ids, g.families);
    expect(useShowStore.getState().show.fixtures.map((f) => f.autoUse)).toEqual([['intensity', 'color'], ['color', 'position']]);
  });
});

describe('position slots', () => {
  let rec = recordingClient();
  nextId = 1;
  const head = fx(HEAD, 0.3);
  const par = fx(PAR, 0.6);

  beforeEach(() => {
    rec = recordingClient();
    setApi(rec.client);
    useShowStore.setState({ show: { version: 1, fixtures: [head, par] }, loaded: false });
    useProgrammerStore.setState({ selected: [head.id, par.id], values: { [`${head.id}.pan`]: 1000 } });
  });

  it('records only the fixtures that have pan and tilt', () => {
    const slot = positionSlotFrom(expandFixtures(useShowStore.getState().show), useProgrammerStore.getState().values, 2);
    expect(slot).toEqual({ name: 'Pos. 3', values: { [head.id]: { pan: 1000, tilt: 32768 } } });
    expect(positionSlotFrom([par], {}, 0)).toBeNull();
  });

  it('a store recording from a mixed selection keeps the moving head; one without any records nothing', () => {
    expect(recordPosition(0)).toBe(true);
    expect(Object.keys(useShowStore.getState().show.positions![0]!.values)).toEqual([String(head.id)]);
    useProgrammerStore.setState({ selected: [par.id] });
    expect(recordPosition(1)).toBe(false);
    expect(useShowStore.getState().show.positions).toHaveLength(1);
  });

  it('a recall never writes pan or tilt to a fixture without them, even from an older slot that holds it', () => {
    const old: PositionSlot = { name: 'Pos. 1', values: { [head.id]: { pan: 5, tilt: 6 }, [par.id]: { pan: 7, tilt: 8 } } };
    useShowStore.setState({ show: { version: 1, fixtures: [head, par], positions: [old] } });
    useProgrammerStore.getState().applyPosition(0);
    const changes = rec.of('setValues').flatMap((c) => c.args[0] as ValueChange[]);
    expect(changes.map((c) => `${c.fixture}.${c.attr}=${c.value}`)).toEqual([`${head.id}.pan=5`, `${head.id}.tilt=6`]);
    // With nothing selected, the slot's own fixtures are the targets, filtered the same way.
    const byId = new Map(expandFixtures(useShowStore.getState().show).map((e) => [e.id, e]));
    expect(positionRecall(old, [par.id, head.id], byId)).toEqual({ [head.id]: { pan: 5, tilt: 6 } });
  });
});

describe('a position executor', () => {
  it('puts pan and tilt in its scenes only for the fixtures that have them', () => {
    setApi(recordingClient().client);
    nextId = 1;
    const head = fx(HEAD, 0.3);
    const par = fx(PAR, 0.6);
    const old: PositionSlot = { name: 'Pos. 1', values: { [head.id]: { pan: 5, tilt: 6 }, [par.id]: { pan: 7, tilt: 8 } } };
    useShowStore.setState({ show: { version: 1, fixtures: [head, par], positions: [old] }, loaded: false });
    useProgrammerStore.setState({ selected: [head.id, par.id], values: {} });
    const made = buildExecutor({ kind: 'position', items: [{ name: 'Pos. 1', slot: 0 }], title: 'Positions', group: 'tous' });
    expect(made).not.toBeNull();
    const scene = useShowStore.getState().show.scenes!.at(-1)!;
    expect(scene.values).toEqual({ [`${head.id}.pan`]: 5, [`${head.id}.tilt`]: 6 });
  });
});
