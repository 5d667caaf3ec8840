import { describe, expect, it } from 'vitest';
import { defaultAutoOptions, generateAutoPage, mergeAutoPage, themePalette, type AutoOptions } from './autoProgram';
import { choiceValue, offChoicePattern, strobeModeValue } from './autoProgram/controls';
import { fixtureFamilies } from './autoProgram/fixtures';
import { complementColor, hueColor } from './autoProgram/options';
import { registerProfiles, type Profile } from './profiles';
import { expandFixtures, type Executor, type Fixture, type Scene, type ShowDocument } from './show';

// ---- small profiles that say exactly what they hold ----

const fader = (attr: string) => ({ type: 'fader', attr, label: attr, display: 'percent' });
function profile(id: string, kind: string, attrs: string[], extra: Partial<Profile> & { more?: unknown[] } = {}): Profile {
  const { more = [], ...rest } = extra;
  return {
    id, maker: 'Essai', model: id, kind, source: 'test', defaultMode: 'm',
    modes: [{ id: 'm', name: 'm', channels: attrs.map((attr) => ({ attr })) }],
    defaults: {}, intensity: attrs.includes('dimmer') ? ['dimmer'] : [], columns: [],
    controls: [{ tab: 'all', controls: [...attrs.filter((a) => ['dimmer', 'red', 'green', 'blue', 'zoom', 'focus', 'laserSize'].includes(a)).map(fader), ...more] }],
    ...rest,
  } as Profile;
}

const strobeModes = { type: 'modes', attr: 'strobe', label: 'Strobe', modes: [
  { label: 'Fermé', from: 0, to: 3 }, { label: 'Strobe', from: 4, to: 103 }, { label: 'Impulsions', from: 108, to: 207 }, { label: 'Aléatoire', from: 213, to: 251 },
] };
const goboWheel = { type: 'wheel', attr: 'gobo', label: 'Gobo', slots: [
  { label: 'Ouvert', value: 0 }, { label: 'Étoile', value: 10 }, { label: 'Points', value: 20 }, { label: 'Spirale', value: 30 },
] };
const colorWheel = { type: 'wheel', attr: 'color', label: 'Couleur', slots: [
  { label: 'Blanc', value: 0, hex: '#FFFFFF' }, { label: 'Rouge', value: 10, hex: '#FF0000' }, { label: 'Bleu', value: 20, hex: '#0000FF' },
] };

registerProfiles([
  profile('t-head', 'beam', ['pan', 'tilt', 'dimmer', 'color', 'gobo', 'prism1', 'zoom', 'strobe'], {
    short: 'Lyre 7', more: [strobeModes, goboWheel, colorWheel], beam3d: { deg: 4, prisms: { prism1: 8 } },
  }),
  profile('t-par', 'par', ['dimmer', 'red', 'green', 'blue'], { short: 'Par' }),
  profile('t-par2', 'par', ['dimmer', 'red', 'green', 'blue'], { short: 'Autre par' }),
  profile('t-strobe', 'strobe', ['dimmer', 'strobe'], { more: [strobeModes] }),
  profile('t-fog', 'fog', ['fog'], { more: [{ type: 'modes', attr: 'fog', label: 'Fumée', modes: [{ label: 'Arrêt', from: 0, to: 9 }, { label: 'Fumée', from: 10, to: 255 }] }] }),
  profile('t-laser', 'laser', ['laserPattern', 'laserColor'], {
    defaults: { laserPattern: 0 },
    more: [
      { type: 'modes', attr: 'laserPattern', label: 'Motif', modes: [{ label: 'Laser éteint', from: 0, to: 9 }, { label: 'Cercle', from: 10, to: 19 }, { label: 'Ligne', from: 20, to: 29 }] },
      { type: 'modes', attr: 'laserColor', label: 'Couleur', modes: [{ label: 'Rouge', from: 0, to: 9 }, { label: 'Vert', from: 10, to: 19 }] },
    ],
  }),
]);

let nextId = 1;
function fx(profileId: string, x: number, extra: Partial<Fixture> = {}): Fixture {
  const id = nextId++;
  return { id, name: `F${id}`, profile: profileId, mode: 'm', universe: 0, address: id * 20, x, y: 0.2, ...extra } as Fixture;
}
function show(fixtures: Fixture[], extra: Partial<ShowDocument> = {}): ShowDocument {
  return { version: 1, name: 'Essai', fixtures, ...extra };
}
const rig = () => {
  nextId = 1;
  return [fx('t-head', 0.3), fx('t-head', 0.7), fx('t-par', 0.2), fx('t-par', 0.8)];
};
const opts = (o: Partial<AutoOptions> = {}): AutoOptions => ({ ...defaultAutoOptions, ...o });
const names = (list: { name: string }[]) => list.map((x) => x.name);
const sceneOf = (doc: ShowDocument, name: string): Scene => doc.scenes!.find((s) => s.name === name)!;
const execScenes = (doc: ShowDocument, name: string): Scene[] => {
  const e = doc.executors!.find((x) => x.name === name)!;
  return e.cues.map((id) => doc.scenes!.find((s) => s.id === id)!);
};

describe('colours of a theme', () => {
  it.each([
    ['brivane', 'Orange, Blanc, Or, Rouge, Magenta, Bleu, Vert, Cyan, Violet, Rose'],
    ['froid', 'Bleu, Blanc, Cyan, Violet, Bleu ciel, Magenta, Rouge, Orange, Ambre, Jaune, Vert, Rose'],
    ['arcenciel', 'Rouge, Blanc, Orange, Jaune, Vert, Cyan, Bleu, Violet, Magenta, Ambre, Rose'],
    ['mariage', 'Blanc chaud, Blanc, Or, Rose, Lavande, Rouge, Orange, Vert, Cyan, Bleu, Violet, Magenta'],
    ['eglise', 'Blanc chaud, Blanc, Ambre, Bleu doux, Rouge, Orange, Jaune, Vert, Cyan, Bleu, Violet, Magenta'],
  ])('%s palette', (theme, list) => {
    expect(themePalette(theme).map(([n]) => n).join(', ')).toBe(list);
  });

  it.each([
    ['#FF5A00', '#00E5FF'],
    ['#FF0000', '#00E5FF'],
    ['#0028FF', '#FFE600'],
    ['#FFD9A0', '#0028FF'],
  ])('the complement of %s is %s', (hex, out) => {
    expect(complementColor(hex)).toBe(out);
  });

  it('spreads fixtures over the colour circle from red', () => {
    expect([0, 1, 2, 3].map((i) => hueColor(i, 3))).toEqual(['#ff0000', '#00ff00', '#0000ff', '#ff0000']);
    expect(hueColor(-1, 0)).toBe('#ff0000');
  });
});

describe('controls', () => {
  it('reads strobe styles from the modes of the strobe control', () => {
    const p = { controls: [{ tab: 's', controls: [strobeModes] }] } as unknown as Profile;
    expect((['slow', 'fast', 'pulse', 'random'] as const).map((m) => strobeModeValue(p, m))).toEqual([29, 88, 167, 232]);
    expect(strobeModeValue(undefined, 'fast')).toBeUndefined();
  });

  it.each([
    ['Fermé', true], ['Arrêt 2', true], ['Sans strobe', true], ['Laser éteint', true], ['closed', true], ['OFF', true],
    ['Noirceur', false], ['Ouvert', false], ['Offset', false], ['Blackout_1', false],
  ])('"%s" means off: %s', (label, off) => {
    expect(offChoicePattern.test(label)).toBe(off);
  });

  it('picks a choice by number among those that are not off, or by label', () => {
    const p = { controls: [{ tab: 'l', controls: [{ type: 'modes', attr: 'laserPattern', label: 'M', modes: [
      { label: 'Laser éteint', from: 0, to: 9 }, { label: 'Cercle', from: 10, to: 19 }, { label: 'Ligne', from: 20, to: 29 },
    ] }] }] } as unknown as Profile;
    expect([0, 1, 2].map((n) => choiceValue(p, 'laserPattern', n))).toEqual([15 * 256, 25 * 256, 15 * 256]);
    expect(choiceValue(p, 'laserPattern', /lig/i)).toBe(25 * 256);
    expect(choiceValue(p, 'strobe', 0)).toBeUndefined();
  });
});

describe('families', () => {
  it('groups movers by model without trailing digits, then one colour family', () => {
    const fixtures = rig();
    const doc = show(fixtures);
    const fams = fixtureFamilies(doc, expandFixtures(doc));
    expect(fams.map((f) => [f.label, f.fixtures.map((x) => x.id), f.movers])).toEqual([
      ['Lyre', [1, 2], true],
      ['Par', [3, 4], false],
    ]);
  });

  it('colour fixtures of two profiles make one "Projecteurs" family; lasers, fog and strobes none', () => {
    nextId = 1;
    const doc = show([fx('t-par2', 0.9), fx('t-par', 0.1), fx('t-laser', 0.5), fx('t-fog', 0.5), fx('t-strobe', 0.5)]);
    const fams = fixtureFamilies(doc, expandFixtures(doc));
    expect(fams.map((f) => [f.label, f.fixtures.map((x) => x.id)])).toEqual([['Projecteurs', [2, 1]]]);
  });

  it('colour fixtures that do not take colour are grouped by model', () => {
    nextId = 1;
    const doc = show([fx('t-par', 0.5, { autoUse: ['intensity'] }), fx('t-par', 0.1)]);
    const fams = fixtureFamilies(doc, expandFixtures(doc));
    expect(fams.map((f) => [f.label, f.fixtures.map((x) => x.id)])).toEqual([['Par', [2]], ['Par', [1]]]);
  });
});

describe('the generated page', () => {
  it('holds the executors of a small rig in their order, all marked', () => {
    const r = mergeAutoPage(show(rig()), opts(), false);
    expect(names(r.show.executors!)).toEqual([
      'Intensité · Lyre', 'Intensité · Par', 'Couleurs', 'Couleurs · Impairs', 'Positions', 'Mouvements', 'Faisceaux',
      'Effets lumière', 'Spéciaux', 'Ambiances',
    ]);
    expect(r.show.executors!.every((e) => e.auto === true && e.named === true && e.zone === undefined)).toBe(true);
    expect(r.show.scenes!.every((s) => s.auto === true)).toBe(true);
    expect([r.first, r.last, r.count, r.scenes]).toEqual([1, 10, 10, r.show.scenes!.length]);
    expect(r.show.executors!.map((e) => [e.live, e.priority])).toEqual([
      ['dimmer', 0], ['dimmer', 0], ['color', 0], ['color', 1], ['move', 0], ['move', 0], ['list', 0], ['list', 0], ['list', 2], ['list', 0],
    ]);
    expect(r.show.autoProg).toEqual({ theme: 'brivane', event: 'dj', energy: 2, impro: true, moods: true });
    // Colours: the heads take the wheel slot nearest, the pars their mix; odd ones are the 1st of each family.
    expect(sceneOf(r.show, 'Couleur · Rouge').values).toMatchObject({ '1.color': 2560, '2.color': 2560, '3.red': 65535, '3.green': 0 });
    expect(Object.keys(sceneOf(r.show, 'Impairs · Rouge').values).sort()).toEqual(['1.color', '3.blue', '3.green', '3.red']);
    expect(sceneOf(r.show, 'Couleur · Rouge').swatch).toBe('#FF0000');
    expect(sceneOf(r.show, 'Vers Centre').values).toEqual({ '1.aim': 1, '2.aim': 1 });
  });

  it.each([
    ['dj', 3, { Cercle: [2, 0.625], Balayage: [4, 0.75], Coups: [1, 0.5] }, 'Drop'],
    ['mariage', 1, { Cercle: [12, 0.245], Balayage: [24, 0.294] }, 'Danse'],
    ['eglise', 3, { Cercle: [3, 0.4375] }, 'Danse'],
  ] as const)('event %s at energy %s: beats, sizes and moods', (event, energy, moves, fourth) => {
    nextId = 1;
    const doc = show([...rig(), fx('t-strobe', 0.5)]);
    const r = mergeAutoPage(doc, opts({ event, energy }), true);
    const mvt = execScenes(r.show, 'Mouvements');
    for (const [name, [beats, size]] of Object.entries(moves)) {
      const e = mvt.find((s) => s.name === name)!.effects[0];
      expect([e.beats, e.size]).toEqual([beats, expect.closeTo(size, 6)]);
    }
    expect(mvt.some((s) => s.name === 'Coups')).toBe(event === 'dj');
    expect(names(execScenes(r.show, 'Ambiances'))[3]).toBe(fourth);
    const specials = names(execScenes(r.show, 'Spéciaux'));
    if (event === 'mariage') expect(specials).toEqual(['Flash blanc', 'Plein feu public']);
    else expect(specials.slice(0, 4)).toEqual(['Strobe lent', 'Strobe rapide', 'Impulsions', 'Strobe aléatoire']);
  });

  it('matrix looks floor at a quarter beat and follow the colour pair', () => {
    nextId = 1;
    const r = mergeAutoPage(show([...rig(), fx('t-strobe', 0.5)]), opts({ energy: 3 }), true);
    const rapid = sceneOf(r.show, 'Strobe rapide').matrix!;
    expect(rapid.beats).toBe(0.25);
    expect(rapid.follow).toBeUndefined();
    expect(sceneOf(r.show, 'Matrice · Étoiles').matrix!.follow).toEqual([3, 4]);
    expect(sceneOf(r.show, 'Strobe lent').values).toMatchObject({ '5.dimmer': 65535, '5.strobe': 29 * 256 });
  });

  it('a zone page carries the zone in every name, plays only its fixtures and has no matrix', () => {
    const fixtures = rig();
    const doc = show(fixtures, {
      zones: [{ id: 1, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.6, fixtures: [1, 3] }, { id: 2, name: 'Bar', color: '#00B4FF', x: 0.2, y: 0.3, fixtures: [2] }],
    });
    const r = mergeAutoPage(doc, opts({ zone: 1 }), true);
    expect(r.show.executors!.every((e) => e.name.endsWith(' · Piste') && e.zone === 1)).toBe(true);
    expect(r.show.scenes!.every((s) => s.name.endsWith(' · Piste') && s.zone === 1 && !s.matrix)).toBe(true);
    expect(names(execScenes(r.show, 'Positions · Piste'))[0]).toBe('Vers Piste · Piste');
    expect(names(r.show.executors!)).not.toContain('Matrice LED · Piste');
    const ids = new Set(r.show.scenes!.flatMap((s) => Object.keys(s.values).map((k) => Number(k.split('.')[0]))));
    expect([...ids].sort()).toEqual([1, 3]);
    expect(r.show.autoProg).toMatchObject({ zone: 1 });
  });

  it('a general page of a zoned show has one intensity fader per zone, then per family for the rest', () => {
    const fixtures = rig();
    const doc = show(fixtures, { zones: [{ id: 1, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.6, fixtures: [1, 3] }] });
    const r = mergeAutoPage(doc, opts(), false);
    expect(names(r.show.executors!).slice(0, 3)).toEqual(['Intensité · Piste', 'Intensité · Lyre', 'Intensité · Par']);
    expect(Object.keys(execScenes(r.show, 'Intensité · Lyre')[0].values)).toEqual(['2.dimmer']);
    const pos = execScenes(r.show, 'Positions');
    expect(pos[0].name).toBe('Vers les zones');
    expect(pos[0].values).toEqual({ '1.aim': 1001, '2.aim': 1 });
    // Movements: one effect per area (the zone's, the audience's).
    expect(execScenes(r.show, 'Mouvements')[0].effects.map((e) => e.fixtures)).toEqual([[1], [2]]);
  });

  it('fixtures all set to nothing: no executor without tubes; with tubes only matrix looks', () => {
    nextId = 1;
    const doc = show([fx('t-head', 0.3, { autoUse: [] }), fx('t-par', 0.5, { autoUse: [] })]);
    const none = mergeAutoPage(doc, opts(), false);
    expect([none.count, none.first, none.last, none.show.executors]).toEqual([0, 1, 0, []]);
    expect(none.show.scenes).toEqual([]);
    const tubes = mergeAutoPage(doc, opts(), true);
    expect(names(tubes.show.executors!)).toEqual(['Effets lumière', 'Matrice LED', 'Spéciaux', 'Ambiances']);
    expect(tubes.show.scenes!.every((s) => !Object.keys(s.values).length)).toBe(true);
  });
});

describe('merging a page', () => {
  const handScene: Scene = { id: 1, name: 'À la main', fade: 0, values: { '3.dimmer': 100 }, effects: [] };
  const hand = (id: number): Executor => ({ id, name: 'Main', cues: [1] });

  it('a regenerated page keeps its place, its scene ids follow the kept scenes, hand-made items stay', () => {
    const doc = show(rig(), { scenes: [handScene], executors: [hand(3)] });
    const one = mergeAutoPage(doc, opts(), false);
    expect(one.first).toBe(4);
    expect(one.show.scenes![1].id).toBe(2);
    const two = mergeAutoPage(one.show, opts({ energy: 3 }), false);
    expect([two.first, two.last]).toEqual([4, 13]);
    expect(two.show.scenes!.filter((s) => !s.auto)).toEqual([handScene]);
    expect(two.show.scenes![1].id).toBe(2);
    expect(two.show.executors!.find((e) => e.id === 3)).toEqual(hand(3));
    expect(two.show.scenes!.length).toBe(one.show.scenes!.length);
    expect(two.show.execCount).toBe(13);
  });

  it('moves after the last used executor when a hand-made one sits in the block, and drops empty ones there', () => {
    const base = mergeAutoPage(show(rig()), opts(), false).show;
    const placed = mergeAutoPage({ ...base, executors: base.executors!.map((e) => ({ ...e, id: e.id + 10 })) }, opts(), false);
    expect(placed.first).toBe(11);
    const blocked = { ...placed.show, scenes: [...placed.show.scenes!, { ...handScene, id: 999 }], executors: [...placed.show.executors!, { id: 21, name: 'Main', cues: [999] }, { id: 15, name: '', cues: [] }] };
    blocked.executors = blocked.executors.filter((e) => e.id !== 20).concat({ id: 19, name: 'x', cues: [999] } as Executor).filter((e) => !(e.auto && e.id === 19));
    const moved = mergeAutoPage(blocked, opts(), false);
    expect([moved.first, moved.last]).toEqual([22, 31]);
    expect(moved.show.execCount).toBe(31);
    const free = mergeAutoPage({ ...placed.show, executors: [...placed.show.executors!, { id: 21, name: '', cues: [] }] }, opts(), false);
    expect(free.first).toBe(11);
    expect(free.show.executors!.some((e) => e.id === 21 && !e.auto)).toBe(true);
  });

  it('a fresh start begins at executor 1 and keeps only hand-made scenes', () => {
    const doc = show(rig(), { scenes: [handScene], executors: [hand(1), hand(12)], execCount: 12 });
    const r = mergeAutoPage(doc, opts(), false, true);
    expect(r.first).toBe(1);
    expect(r.show.executors!.every((e) => e.auto)).toBe(true);
    expect(r.show.scenes![0]).toEqual(handScene);
    expect(r.show.execCount).toBe(10);
  });

  it('a stale zone id makes the general page', () => {
    const r = mergeAutoPage(show(rig()), opts({ zone: 7 }), false);
    expect(r.zone).toBeUndefined();
    expect(r.show.autoProg).not.toHaveProperty('zone');
    expect(r.show.executors![0].name).toBe('Intensité · Lyre');
  });

  it('a zone page leaves the general page in place', () => {
    const doc = show(rig(), { zones: [{ id: 1, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.6, fixtures: [1, 3] }] });
    const general = mergeAutoPage(doc, opts(), false);
    const zone = mergeAutoPage(general.show, opts({ zone: 1 }), false);
    expect(zone.first).toBe(general.last + 1);
    expect(zone.show.executors!.filter((e) => e.zone === undefined).length).toBe(general.count);
    const again = mergeAutoPage(zone.show, opts({ zone: 1, event: 'concert' }), false);
    expect(again.first).toBe(zone.first);
    expect(again.show.scenes!.length).toBe(zone.show.scenes!.length);
  });

  it('generating does not touch the show it is given', () => {
    const doc = show(rig(), { scenes: [handScene], executors: [hand(3)] });
    const copy = structuredClone(doc);
    generateAutoPage(doc, opts(), true);
    mergeAutoPage(doc, opts(), true, true);
    expect(doc).toEqual(copy);
  });
});
