import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import {
  addLists, blockError, foldAccents, matchesSearch, modelKey, routeWarnings, universeChoices, hitLine, profileLine, libraryHeading,
} from '../../src/model/addFixtures';
import { getProfile, registerProfiles, type Profile } from '../../src/model/profiles';
import type { Fixture } from '../../src/model/show';
import type { ArtNetConfig, LibraryHit, NodeConfig } from '../../src/api/types';
import { setApi } from '../../src/stores/client';
import { SEARCH_DELAY_MS, useAddFixturesStore } from '../../src/stores/addFixturesStore';
import { useShowStore } from '../../src/stores/showStore';
import { useProgrammerStore } from '../../src/stores/programmerStore';
import { useUiStore } from '../../src/stores/uiStore';

const fx = (id: number, over: Partial<Fixture> = {}): Fixture => ({
  id, name: `F${id}`, profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 1, x: 0.5, y: 0.5, ...over,
});
const node = (over: Partial<NodeConfig>): NodeConfig => ({
  id: 'n', name: 'N', enabled: true, mode: 'unicast', ip: '', broadcast: '', universeStart: 1, universeCount: 1, artnetStart: 0, port: 6454, ...over,
});
const config = (nodes: NodeConfig[]): ArtNetConfig => ({ nodes, fps: 40, usb: { enabled: true, port: '', kind: 'auto', universe: 1 } });
const hit = (over: Partial<LibraryHit>): LibraryHit => ({ id: 'lib-1', maker: 'Acme', model: 'Wash 7', kind: 'wash', modes: '8/16', parts: false, ...over });

const smoke: Profile = {
  id: 'test-fog-900', maker: 'Brume', model: 'Nuage 900', kind: 'fog', source: 'test', modes: [{ id: '2', name: '2 canaux', channels: [{ attr: 'fog' }, { attr: 'fan' }] }],
  defaultMode: '2', defaults: {}, intensity: [], controls: [], columns: [],
};
registerProfiles([smoke]);

describe('search rules', () => {
  it('folds accents and case', () => {
    expect(foldAccents('FUMÉE Générique Ça')).toBe('fumee generique ca');
  });

  it.each([
    ['every word must occur', ['chauvet', 'gigbar'], [], 'gigbar-chauvet-gigbar', true],
    ['a missing word fails', ['chauvet', 'laser', 'beam'], [], 'gigbar-chauvet-gig-bar-laser', false],
    ['the kind label counts', ['fumee'], [], 'test-fog-900', true],
    ['the short name counts', ['350w'], [], 'shehds-beam-350-17r', true],
    ['a kind filter keeps its kinds', [], ['beam', 'spot', 'wash'], 'shehds-beam-350-17r', true],
    ['a kind filter drops the others', [], ['par'], 'shehds-beam-350-17r', false],
    ['multi keeps a multi-part profile', [], ['multi'], 'gigbar-chauvet-gigbar', true],
    ['multi drops a single-part profile', [], ['multi'], 'starway-nanokolor', false],
  ])('%s', (_label, words, kinds, id, want) => {
    expect(matchesSearch(getProfile(id)!, words, kinds)).toBe(want);
  });

  it('builds the model key from letters and digits only', () => {
    expect(modelKey('Nano-Kolor 2')).toBe('nanokolor2');
    expect(modelKey('STARWAY')).toBe('starway');
  });
});

describe('the three lists', () => {
  it('lists the show profiles first, then the built-in ones not in the show', () => {
    const show = [fx(1, { profile: 'test-fog-900', mode: '2' }), fx(2), fx(3), fx(4, { profile: 'gone' })];
    const l = addLists(show, [], '', 'all');
    expect(l.inShow.map((p) => p.id)).toEqual(['test-fog-900', 'shehds-beam-350-17r']);
    expect(l.builtin.some((p) => p.id === 'shehds-beam-350-17r')).toBe(false);
    expect(l.builtin[0].id).toBe('mini740-pixel-bee');
  });

  it('typing chauvet gigbar lists the Chauvet bars among the built-in profiles, in any case', () => {
    const l = addLists([], [], 'CHAUVET GigBar', 'all');
    expect(l.builtin.length).toBeGreaterThan(3);
    expect(l.builtin.every((p) => p.maker === 'Chauvet')).toBe(true);
  });

  it('leaves out library hits already known by id or by maker and model', () => {
    const hits = [
      hit({ id: 'lib-nano', maker: 'STARWAY', model: 'Nano Kolor' }),
      hit({ id: 'shehds-beam-350-17r' }),
      hit({ id: 'lib-fog', maker: 'brume', model: 'NUAGE-900' }),
      hit({ id: 'lib-new' }),
    ];
    const l = addLists([fx(1, { profile: 'test-fog-900', mode: '2' })], hits, '', 'all');
    expect(l.library.map((h) => h.id)).toEqual(['lib-new']);
    // Out of the filtered lists, a built-in id no longer hides a hit; its maker and model twins stay hidden.
    const pars = addLists([fx(1, { profile: 'test-fog-900', mode: '2' })], hits, '', 'pars');
    expect(pars.library.map((h) => h.id)).toEqual(['shehds-beam-350-17r', 'lib-new']);
  });

  it('writes the entry lines', () => {
    expect(profileLine(getProfile('gigbar-chauvet-gigbar')!)).toBe('Chauvet · Effet · 20 / 9 / 3 canaux · plusieurs en un');
    expect(hitLine(hit({ parts: true }), true)).toBe('Acme · Lyre wash · 8 / 16 canaux · plusieurs en un · chargement…');
    expect(libraryHeading(true, 12345)).toBe(`BIBLIOTHÈQUE · ${(12345).toLocaleString('fr-FR')} APPAREILS`);
    expect(libraryHeading(false, 0)).toBe('BIBLIOTHÈQUE');
  });
});

describe('block check', () => {
  it.each([
    ['an empty universe', [], { universe: 1, first: 1, channels: 16, count: 2 }, null],
    ['the block ends on 512', [], { universe: 1, first: 481, channels: 16, count: 2 }, null],
    ['the block passes 512', [], { universe: 1, first: 482, channels: 16, count: 2 }, 'Le dernier appareil finirait au canal 513 (maximum 512).'],
    ['a fixture inside the block', [fx(1, { name: 'Beam 1', address: 20 })], { universe: 1, first: 1, channels: 16, count: 2 }, 'Chevauche Beam 1.'],
    ['a fixture touching the last channel', [fx(1, { name: 'Beam 1', address: 32 })], { universe: 1, first: 1, channels: 16, count: 2 }, 'Chevauche Beam 1.'],
    ['a fixture right after', [fx(1, { address: 33 })], { universe: 1, first: 1, channels: 16, count: 2 }, null],
    ['another universe', [fx(1, { universe: 2 })], { universe: 1, first: 1, channels: 16, count: 2 }, null],
    ['the first in show order is named', [fx(1, { name: 'B', address: 40 }), fx(2, { name: 'A', address: 1 })], { universe: 1, first: 1, channels: 16, count: 4 }, 'Chevauche B.'],
    ['overflow is told before an overlap', [fx(1, { address: 500 })], { universe: 1, first: 500, channels: 16, count: 1 }, 'Le dernier appareil finirait au canal 515 (maximum 512).'],
  ])('%s', (_l, fixtures, block, want) => {
    expect(blockError(fixtures as Fixture[], block)).toBe(want);
  });
});

describe('route warnings and universes', () => {
  const none = "Aucun boîtier Art-Net actif n'envoie l'univers 3 : vérifie la Sortie Art-Net.";
  it.each([
    ['settings not loaded', null, none],
    ['no node covers it', config([node({ universeStart: 1, universeCount: 2 })]), none],
    ['only a disabled node covers it', config([node({ universeStart: 3, enabled: false })]), none],
    ['a light node covers it', config([node({ universeStart: 2, universeCount: 3 })]), null],
    ['the tubes node covers it first', config([node({ id: 'tubes', universeStart: 3, universeCount: 19 }), node({ universeStart: 3 })]),
      "L'univers 3 part vers le boîtier des tubes : les lyres vont plutôt sur « Lumières »."],
  ])('%s', (_l, c, want) => {
    expect(routeWarnings(c, 3)).toEqual(want ? [want] : []);
  });

  it('lists universes up to the last one a node sends, naming the node', () => {
    const c = config([node({ name: 'Lumières', universeStart: 1, universeCount: 2, artnetStart: 10 }), node({ name: 'Tubes', universeStart: 4, universeCount: 2, enabled: false })]);
    expect(universeChoices(c).map((u) => u.label)).toEqual([
      'Univers 1 — Lumières (Art-Net 10)',
      'Univers 2 — Lumières (Art-Net 11)',
      'Univers 3 — aucun boîtier',
      'Univers 4 — Tubes (Art-Net 0)',
      'Univers 5 — Tubes (Art-Net 1)',
    ]);
    expect(universeChoices(null).map((u) => u.n)).toEqual([1, 2]);
  });
});

describe('add dialog store', () => {
  const initialAdd = useAddFixturesStore.getState();
  const initialShow = useShowStore.getState();
  const initialProgrammer = useProgrammerStore.getState();
  const initialUi = useUiStore.getState();
  let rec = recordingClient();

  beforeEach(() => {
    vi.useFakeTimers();
    rec = recordingClient({
      getArtnetConfig: config([node({ universeStart: 1, universeCount: 2 })]),
      libraryStatus: { available: true, count: 3, built: '', dir: '/lib', sources: null, message: '' },
      librarySearch: [hit({})],
    });
    setApi(rec.client);
    useAddFixturesStore.setState({ ...initialAdd }, true);
    useShowStore.setState({ ...initialShow }, true);
    useProgrammerStore.setState({ ...initialProgrammer }, true);
    useUiStore.setState({ ...initialUi }, true);
  });
  afterEach(() => {
    useAddFixturesStore.getState().closed();
    vi.useRealTimers();
  });
  const add = () => useAddFixturesStore.getState();
  const withFixtures = (fixtures: Fixture[]) => useShowStore.setState({ show: { version: 1, fixtures } });

  it.each([
    ['an empty universe 1 takes the default beams at 1', [], 1],
    ['a beam at 1–16 pushes them to 17', [fx(1)], 17],
    ['a beam at 20 leaves no room before it', [fx(1, { address: 20 })], 36],
  ])('proposes the first address on opening: %s', (_l, fixtures, want) => {
    withFixtures(fixtures);
    add().opened();
    expect(add().first).toBe(want);
  });

  it('recomputes the address for the number, the mode and the universe, and keeps a typed one', () => {
    withFixtures([fx(1, { address: 40 })]);
    add().opened();
    expect(add().first).toBe(1);
    add().setCount(3);
    expect(add().first).toBe(56);
    add().setUniverse(2);
    expect(add().first).toBe(1);
    add().setFirst(200);
    expect(add().first).toBe(200);
    add().setUniverse(1);
    expect(add().first).toBe(56);
  });

  it('searches the library 120 ms after the last keystroke, once, with the filter kinds and limit 150', async () => {
    add().opened();
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS + 10);
    rec.clear();
    for (const ch of ['w', 'wa', 'was']) {
      add().setSearch(ch);
      await vi.advanceTimersByTimeAsync(50);
    }
    add().setFilter('movers');
    expect(rec.of('librarySearch')).toEqual([]);
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 1);
    expect(rec.of('librarySearch')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(rec.of('librarySearch').map((c) => c.args)).toEqual([['was', ['beam', 'spot', 'wash'], 150]]);
    expect(add().hits.map((h) => h.id)).toEqual(['lib-1']);
  });

  it('drops a search answer that arrives after a later change, and shows a failure without losing hits', async () => {
    add().opened();
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS + 10);
    let answer: (v: LibraryHit[]) => void = () => {};
    rec.answer('librarySearch', () => new Promise((ok) => (answer = ok)));
    add().setSearch('old');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    add().setSearch('new');
    answer([hit({ id: 'stale' })]);
    await vi.advanceTimersByTimeAsync(0);
    expect(add().hits.map((h) => h.id)).toEqual(['lib-1']);
    rec.answer('librarySearch', new Error('Index illisible : x'));
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(add().searchError).toBe('Index illisible : x');
    expect(add().hits.map((h) => h.id)).toEqual(['lib-1']);
  });

  it('runs no search while the library is missing', async () => {
    rec.answer('libraryStatus', { available: false, count: 0, built: '', dir: '/x', sources: null, message: 'Bibliothèque absente' });
    add().opened();
    add().setSearch('beam');
    await vi.advanceTimersByTimeAsync(1000);
    expect(rec.of('librarySearch')).toEqual([]);
  });

  it.each([
    ['a refused profile', new Error('Profil abîmé (décompression).'), 'Impossible de lire Wash 7 : Profil abîmé (décompression).'],
    ['something that is not a profile', { id: 'lib-1', modes: 'x' }, 'Impossible de lire Wash 7 : ce n\'est pas un profil d\'appareil.'],
  ])('keeps the chosen profile on %s', async (_l, answer, toast) => {
    rec.answer('libraryProfile', answer);
    add().chooseHit(hit({}));
    expect(add().fetching).toBe('lib-1');
    await vi.advanceTimersByTimeAsync(0);
    expect(add().fetching).toBeNull();
    expect(add().profileId).toBe('shehds-beam-350-17r');
    expect(useUiStore.getState().toast?.text).toBe(toast);
  });

  it('adds a library profile: embedded in the show, names numbered after the existing ones, selected', async () => {
    const profile = { ...smoke, id: 'lib-wash', maker: 'Acme', model: 'Wash 7', short: 'Wash7', kind: 'wash',
      modes: [{ id: 'a', name: '8 canaux', channels: Array.from({ length: 8 }, (_, i) => ({ attr: `c${i}` })) }], defaultMode: 'nope' };
    rec.answer('libraryProfile', profile);
    withFixtures([fx(1, { name: 'Wash7 1', address: 1 })]);
    add().opened();
    add().chooseHit(hit({ id: 'lib-wash' }));
    await vi.advanceTimersByTimeAsync(0);
    expect([add().profileId, add().mode, add().prefix, add().first]).toEqual(['lib-wash', 'a', 'Wash7', 17]);
    add().setCount(3);
    useUiStore.getState().open('add');
    expect(add().add()).toBe(true);
    const show = useShowStore.getState().show;
    expect(show.fixtures.slice(1).map((f) => [f.id, f.name, f.address, f.profile])).toEqual([
      [2, 'Wash7 2', 17, 'lib-wash'],
      [3, 'Wash7 3', 25, 'lib-wash'],
      [4, 'Wash7 4', 33, 'lib-wash'],
    ]);
    expect(show.profiles?.map((p) => p.id)).toEqual(['lib-wash']);
    expect(useProgrammerStore.getState().selected).toEqual([2, 3, 4]);
    expect(useUiStore.getState().dialog).toBeNull();
    expect(useUiStore.getState().toast?.text).toBe('3 × Wash 7 ajoutés (univers 1, canaux 17 à 40). Ils sont sélectionnés.');
  });

  it('refuses a block that would overlap', () => {
    withFixtures([fx(1, { name: 'Beam 1', address: 1 })]);
    add().setFirst(10);
    expect(add().add()).toBe(false);
    expect(useShowStore.getState().show.fixtures).toHaveLength(1);
  });
});
