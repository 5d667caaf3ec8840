import { describe, expect, it } from 'vitest';
import {
  autoUsePresetKey, checkPatch, expandFixtures, findFreeAddress, followedPartId, isShowDocument, migrateInlineCues, newZoneName,
  normaliseShow, normaliseAutoUse, placeFixtureOnPlan, pointsOf, programmerValue, zoneOfFixture, homePointOf, aimTargets,
  fixtureAndPartIds, scenesOf, executorsOf, updateExecutor, hexDistance, effectName, parentFixtureId, partFixtureId,
  type Fixture, type ShowDocument,
} from './show';
import { defaultPlan, type Plan } from './plan';

const fx = (id: number, extra: Partial<Fixture> = {}): Fixture => ({
  id, name: `F${id}`, profile: 'shehds-spot-30w-rgb', mode: '7', universe: 1, address: 1, x: 0.5, y: 0.5, ...extra,
});
const show = (extra: Partial<ShowDocument> = {}): ShowDocument => ({ version: 1, fixtures: [], ...extra });

describe('show documents', () => {
  it.each([
    [{ version: 2, fixtures: [] }, false],
    [{ version: '1', fixtures: [] }, false],
    [{ version: 1 }, false],
    [[1], false],
    [null, false],
    [{ version: 1, fixtures: [] }, true],
  ])('%j is a show: %s', (v, ok) => {
    expect(isShowDocument(v)).toBe(ok);
  });

  it('migrates inline cues into scenes', () => {
    const old = show({
      // an older document: cue objects inside the executors' lists
      scenes: [1, 2, 3].map((id) => ({ id, name: `S${id}`, fade: 0, values: {}, effects: [] })),
      executors: [
        { id: 1, name: 'A', priority: 2, cues: [3, { name: 'Vieux', fade: 1, values: {} }] as unknown as number[] },
        { id: 2, name: 'B', priority: 1, cues: [1] },
      ],
    });
    const m = migrateInlineCues(old);
    expect(m.scenes![3]).toEqual({ id: 4, name: 'Vieux', fade: 1, values: {}, effects: [] });
    expect(m.executors).toEqual([{ id: 1, name: 'A', cues: [3, 4] }, { id: 2, name: 'B', cues: [1] }]);
    expect(old.scenes!.length).toBe(3);
    const plain = show({ executors: [{ id: 1, name: 'A', priority: 2, cues: [1] }] });
    expect(migrateInlineCues(plain)).toBe(plain);
  });

  it('adds the default plan and brings moving heads on the stage to the truss', () => {
    const head = fx(1, { profile: 'shehds-beam-350-17r', mode: '16', x: 12.4 / 15, y: 2 / 9 });
    const par = fx(2, { x: 0.3, y: 2 / 9 });
    const n = normaliseShow(show({ fixtures: [head, par] }));
    expect(n.plan).toEqual(defaultPlan);
    expect(n.plan).not.toBe(defaultPlan);
    expect(n.fixtures[0].x).toBeCloseTo(12.4 / 15, 12);
    expect(n.fixtures[0].y).toBeCloseTo(2.5 / 9, 12);
    expect(n.fixtures[1]).toBe(par);
    const withPlan = show({ fixtures: [head], plan: structuredClone(defaultPlan) as Plan });
    expect(normaliseShow(withPlan)).toBe(withPlan);
  });

  it('registers the profiles a show carries', () => {
    const profile = { id: 'show-own', maker: 'X', model: 'Own', kind: 'par', source: '', defaultMode: 'm', defaults: { dimmer: 100 }, intensity: [], controls: [], columns: [],
      modes: [{ id: 'm', name: '3 canaux', channels: [{ attr: 'dimmer' }, { attr: 'red' }, { attr: 'green' }] }] };
    const n = normaliseShow(show({ profiles: [profile], fixtures: [fx(1, { profile: 'show-own', mode: 'm' })] }));
    expect(programmerValue({}, n.fixtures[0], 'dimmer')).toBe(100);
  });

  it('tolerates mistyped lists without changing the document', () => {
    const bad = { version: 1, fixtures: [null, fx(1), 7], scenes: 'x', executors: { a: 1 }, zones: 3, points: 'p', plan: { w: 10, d: 5, items: null } } as unknown as ShowDocument;
    const copy = structuredClone(bad);
    expect(expandFixtures(bad).map((f) => f.id)).toEqual([1]);
    expect(scenesOf(bad)).toEqual([]);
    expect(executorsOf(bad)).toEqual([]);
    expect(pointsOf(bad)).toEqual([{ id: 1, name: 'Centre', x: 0.5, y: 0.72 }]);
    expect(zoneOfFixture(bad, 1)).toBeUndefined();
    expect(aimTargets(bad).length).toBe(1);
    expect(checkPatch(bad.fixtures).size).toBe(0);
    expect(normaliseShow(bad)).toEqual(copy);
    expect(bad).toEqual(copy);
  });
});

describe('expandFixtures', () => {
  const bar = fx(7, { name: 'Bar', profile: 'gigbar-chauvet-gigbar', mode: '1', universe: 2, address: 40, x: 0.5, y: 0.5, autoUse: ['color'] });
  const doc = show({ fixtures: [bar, fx(8)], plan: { w: 10, d: 10, items: [] } });

  it('replaces a multi-part fixture by its parts', () => {
    const list = expandFixtures(doc);
    expect(list.map((e) => e.id)).toEqual([1000448, 1000449, 1000450, 1000451, 1000452, 1000453, 8]);
    expect(list[0]).toMatchObject({ name: 'Bar · Par 1', profile: 'lib-chauvet-gigbar~20~par1', mode: '20', universe: 2, address: 40, parent: 7, part: 'par1', autoUse: ['color'] });
    expect(list[0].mount).toEqual({ on: 0, hang: 'up', z: 0.35 });
    // Along the bar (0.23 m), facing the audience: x = 0.5 + (-0.417 * 0.23) / 10.
    expect(list[0].x).toBeCloseTo(0.5 - (0.417 * 0.23) / 10, 12);
    expect(list[0].y).toBeCloseTo(0.5, 12);
    expect(expandFixtures(doc)).toBe(list);
    expect(expandFixtures({ ...doc, plan: { w: 20, d: 10, items: [] } })).not.toBe(list);
    expect(fixtureAndPartIds(doc, 7)).toEqual([1000448, 1000449, 1000450, 1000451, 1000452, 1000453]);
    expect([parentFixtureId(1000453), parentFixtureId(8), partFixtureId(7, 2)]).toEqual([7, 8, 1000450]);
  });

  it('turns parts with the fixture facing and rows across the bar', () => {
    const move = fx(2, { profile: 'gigbar-chauvet-gigbar-move', mode: '1', x: 0.5, y: 0.5, mount: { face: 'right' } });
    const list = expandFixtures(show({ fixtures: [move], plan: { w: 10, d: 10, items: [] } }));
    // Facing right: along the bar is -y, across is +x; Par 1 at [-0.167, 0.5].
    expect(list[0].x).toBeCloseTo(0.5 - (0.5 * 0.18) / 10, 12);
    expect(list[0].y).toBeCloseTo(0.5 + (0.167 * 0.35) / 10, 12);
  });

  it('leaves unknown profiles and single modes alone', () => {
    const unknown = fx(3, { profile: 'inconnu' });
    const list = expandFixtures(show({ fixtures: [unknown, fx(4, { profile: 'gigbar-chauvet-gigbar', mode: '3' })] }));
    expect(list.map((e) => e.id)).toEqual([3, 4]);
    expect(list[0]).toBe(unknown);
  });

  it('finds no followed part when none is declared', () => {
    expect(followedPartId(doc, expandFixtures(doc)[0])).toBeNull();
    expect(followedPartId(doc, expandFixtures(doc)[6])).toBeNull();
  });
});

describe('patch checks', () => {
  const beam = (id: number, name: string, universe: number, address: number): Fixture => fx(id, { name, universe, address, profile: 'shehds-beam-350-17r', mode: '16' });
  it('reports overflow and overlaps', () => {
    const a = beam(1, 'A', 1, 1);
    const b = { ...beam(2, 'B', 1, 10), profile: 'gigbar-chauvet-gigbar', mode: '1', address: 10 };
    const c = { ...beam(3, 'C', 1, 500), profile: 'gigbar-chauvet-gigbar', mode: '1' };
    const d = beam(4, 'D', 2, 1);
    const out = checkPatch([a, b, c, d]);
    expect([...out]).toEqual([[3, 'dépasse le canal 512 (finit à 519)'], [1, 'chevauche B'], [2, 'chevauche A']]);
  });
  it.each([
    ['universe 65', { universe: 65 }, 'univers 65 hors de 1 à 64'],
    ['universe 0', { universe: 0 }, 'univers 0 hors de 1 à 64'],
    ['a universe that is no whole number', { universe: 1.5 }, 'univers 1.5 hors de 1 à 64'],
    ['address 0', { address: 0 }, 'adresse 0 hors de 1 à 512'],
    ['address 513', { address: 513 }, 'adresse 513 hors de 1 à 512'],
  ])('marks a place the backend refuses: %s', (_what, place, text) => {
    const out = checkPatch([beam(1, 'A', 1, 1), { ...beam(2, 'B', 1, 1), ...place }]);
    expect(out.get(2)).toBe(text);
  });
  it('keeps the out-of-range text over an overlap, and leaves the edges alone', () => {
    const out = checkPatch([beam(1, 'A', 65, 1), beam(2, 'B', 65, 1), beam(3, 'C', 64, 497), beam(4, 'D', 1, 1)]);
    expect([...out]).toEqual([[1, 'univers 65 hors de 1 à 64'], [2, 'univers 65 hors de 1 à 64']]);
  });
  it('counts an unknown profile as one channel', () => {
    const out = checkPatch([fx(1, { profile: 'inconnu', address: 5 }), fx(2, { profile: 'inconnu', address: 5 }), fx(3, { profile: 'inconnu', address: 6 })]);
    expect([...out.keys()]).toEqual([1, 2]);
  });
  it('finds free addresses', () => {
    const taken = [beam(1, 'A', 1, 1), beam(2, 'B', 1, 17)];
    expect(findFreeAddress(taken, 1, 8)).toBe(33);
    expect(findFreeAddress(taken, 2, 8)).toBe(1);
    expect(findFreeAddress([beam(1, 'A', 1, 1), beam(2, 'B', 1, 500)], 1, 500)).toBe(1);
    expect(findFreeAddress([beam(1, 'A', 1, 3)], 1, 2)).toBe(1);
    expect(findFreeAddress([beam(1, 'A', 1, 3)], 1, 4)).toBe(19);
  });
});

describe('zones, auto-use and points', () => {
  it('names new zones', () => {
    expect(newZoneName(show({ zones: [{ id: 1, name: 'piste', color: '', x: 0, y: 0, fixtures: [] }, { id: 2, name: 'Bar', color: '', x: 0, y: 0, fixtures: [] }] }))).toBe('Scène');
    const all = ['Piste', 'Bar', 'Scène', 'Terrasse', 'Entrée', 'Salle', 'Zone 1'].map((name, i) => ({ id: i + 1, name, color: '', x: 0, y: 0, fixtures: [] }));
    expect(newZoneName(show({ zones: all }))).toBe('Zone 2');
  });
  it('knows the auto-use presets', () => {
    expect(autoUsePresetKey(['color', 'intensity'])).toBe('custom');
    expect(autoUsePresetKey(['intensity'])).toBe('ambiance');
    expect(autoUsePresetKey(['effects', 'beam', 'position', 'color', 'intensity'])).toBe('all');
    expect(autoUsePresetKey(undefined)).toBe('all');
    expect(autoUsePresetKey([])).toBe('none');
    expect(normaliseAutoUse(['effects', 'intensity'])).toEqual(['intensity', 'effects']);
  });
  it('reads points, zone centres and home points', () => {
    expect(pointsOf(show({ points: [] }))).toEqual([{ id: 1, name: 'Centre', x: 0.5, y: 0.72 }]);
    const s = show({
      fixtures: [fx(7, { profile: 'gigbar-chauvet-gigbar', mode: '1' }), fx(8)],
      points: [{ id: 1, name: 'Centre', x: 0.5, y: 0.5 }, { id: 2, name: 'Bar', x: 0.1, y: 0.1 }],
      zones: [{ id: 3, name: 'Piste', color: '#FF5A00', x: 0.2, y: 0.8, fixtures: [7] }],
    });
    expect(aimTargets(s).map((p) => p.id)).toEqual([1, 2, 1003]);
    expect(homePointOf(s, 1000449)).toEqual({ id: 1003, name: 'Piste', x: 0.2, y: 0.8 });
    expect(homePointOf(s, 8).id).toBe(1);
  });
});

describe('values and helpers', () => {
  it('reads programmer values, then defaults, then 0', () => {
    const f = fx(3);
    expect(programmerValue({ '3.red': 12 }, f, 'red')).toBe(12);
    expect(programmerValue({}, f, 'red')).toBe(65535);
    expect(programmerValue({}, f, 'dimmer')).toBe(0);
    expect(programmerValue({}, f, 'inconnu')).toBe(0);
    expect(programmerValue({}, fx(3, { profile: 'inconnu' }), 'red')).toBe(0);
    expect(programmerValue(null, f, 'constructor')).toBe(0);
    expect(programmerValue({}, f, '__proto__')).toBe(0);
  });
  it('changes one executor and keeps the list sorted', () => {
    const s = show({ executors: [{ id: 3, name: 'C', cues: [] }] });
    const t = updateExecutor(s, 1, (e) => ({ ...e, cues: [5] }));
    expect(t.executors).toEqual([{ id: 1, name: '', cues: [5] }, { id: 3, name: 'C', cues: [] }]);
    expect(s.executors!.length).toBe(1);
  });
  it('small helpers', () => {
    expect(hexDistance('#FF0000', '#FE0102')).toBe(1 + 1 + 4);
    expect([effectName('circle'), effectName('zzz')]).toEqual(['Cercle', 'zzz']);
  });
  it('places fixtures on the plan', () => {
    const plan = structuredClone(defaultPlan) as Plan;
    const f = fx(1, { mount: { on: 2, hang: 'up', face: 'left' } });
    const onTruss = placeFixtureOnPlan(plan, f, 7.61, 2.6);
    expect(onTruss.x).toBeCloseTo(7.5 / 15, 12);
    expect(onTruss.y).toBeCloseTo(2.5 / 9, 12);
    expect(onTruss.mount).toEqual({ face: 'left' });
    const floor = placeFixtureOnPlan(plan, fx(2, { mount: { on: 0 } }), 1.1, 8.1);
    expect([floor.x, floor.y]).toEqual([1 / 15, 8 / 9]);
    expect('mount' in floor).toBe(false);
  });
});
