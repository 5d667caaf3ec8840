// The add dialog's choices, kept for the life of the page so that the last
// ones are there at the next opening, and its talk with the fixture library.
import { create } from 'zustand';
import { errorText } from '../api/commandClient';
import type { ArtNetConfig, LibraryHit, LibraryStatus } from '../api/types';
import {
  SEARCH_LIMIT, addedToast, blockError, channelsOfMode, filterKinds, isProfileLike, namePrefixOf, newFixtures, startMode, type Block,
} from '../model/addFixtures';
import { planOf, placeNewFixtures } from '../model/plan';
import { builtinProfileList, getProfile, isBuiltinProfile, registerLibraryProfiles, type Profile } from '../model/profiles';
import { findFreeAddress } from '../model/show';
import { api, logIgnored } from './client';
import { addFixtures } from './showAndProgrammer';
import { useShowStore } from './showStore';
import { useUiStore } from './uiStore';

export const SEARCH_DELAY_MS = 120;

interface AddFixturesState {
  open: boolean;
  search: string;
  filter: string;
  profileId: string;
  mode: string;
  count: number;
  prefix: string;
  universe: number;
  first: number;
  config: ArtNetConfig | null;
  library: LibraryStatus | null;
  hits: LibraryHit[];
  fetching: string | null;
  searchError: string | null;

  /** The dialog opened: settings and library status asked, address proposed, search started. */
  opened(): void;
  closed(): void;
  setSearch(text: string): void;
  setFilter(id: string): void;
  chooseProfile(id: string): void;
  chooseHit(hit: LibraryHit): void;
  setMode(mode: string): void;
  setCount(n: number): void;
  setPrefix(text: string): void;
  setUniverse(n: number): void;
  setFirst(n: number): void;
  /** Adds the block; false when it cannot be added as it stands. */
  add(): boolean;
}

const firstBuiltin = builtinProfileList[0];

/** The chosen profile: the one of the id when known, else the first built-in one. */
export const chosenProfile = (s: Pick<AddFixturesState, 'profileId'>): Profile => getProfile(s.profileId) ?? firstBuiltin;

export const blockOf = (s: AddFixturesState): Block => ({
  universe: s.universe,
  first: s.first,
  count: s.count,
  channels: channelsOfMode(chosenProfile(s), s.mode),
});

const showFixtures = () => useShowStore.getState().show.fixtures;

export const useAddFixturesStore = create<AddFixturesState>()((set, get) => {
  let searchTimer: ReturnType<typeof setTimeout> | null = null;
  // Every restart of the search and every closing: a later answer is dropped.
  let generation = 0;

  const proposeFirst = (s: Partial<AddFixturesState> = {}): number => {
    const next = { ...get(), ...s };
    return findFreeAddress(showFixtures(), next.universe, channelsOfMode(chosenProfile(next), next.mode) * next.count);
  };

  const restartSearch = (): void => {
    generation++;
    if (searchTimer !== null) clearTimeout(searchTimer);
    searchTimer = null;
    const s = get();
    if (!s.open || !s.library?.available) return;
    const mine = generation;
    searchTimer = setTimeout(() => {
      searchTimer = null;
      const { search, filter } = get();
      api.librarySearch(search, [...filterKinds(filter)], SEARCH_LIMIT).then(
        (hits) => {
          if (mine === generation) set({ hits: Array.isArray(hits) ? hits : [], searchError: null });
        },
        (e) => {
          if (mine === generation) set({ searchError: errorText(e) });
        },
      );
    }, SEARCH_DELAY_MS);
  };

  const take = (p: Profile): void => {
    const mode = startMode(p);
    const changes = { profileId: p.id, mode, prefix: namePrefixOf(p) };
    set({ ...changes, first: proposeFirst(changes) });
  };

  return {
    open: false,
    search: '',
    filter: 'all',
    profileId: firstBuiltin.id,
    mode: firstBuiltin.defaultMode,
    count: 2,
    prefix: 'Beam',
    universe: 1,
    first: 1,
    config: null,
    library: null,
    hits: [],
    fetching: null,
    searchError: null,

    opened() {
      set({ open: true, first: proposeFirst() });
      api.getArtnetConfig().then(
        (config) => {
          if (get().open) set({ config });
        },
        (e) => logIgnored('get_artnet_config', e),
      );
      api.libraryStatus().then(
        (library) => {
          if (!get().open) return;
          // A library that cannot be read says why itself: an older search error would only confuse.
          set(library?.available ? { library } : { library, searchError: null });
          restartSearch();
        },
        (e) => logIgnored('library_status', e),
      );
      restartSearch();
    },

    closed() {
      set({ open: false });
      restartSearch();
    },

    setSearch(search) {
      set({ search });
      restartSearch();
    },

    setFilter(filter) {
      set({ filter });
      restartSearch();
    },

    chooseProfile(id) {
      const p = getProfile(id);
      if (p) take(p);
    },

    chooseHit(hit) {
      const known = getProfile(hit.id);
      if (known) {
        take(known);
        return;
      }
      if (get().fetching) return;
      set({ fetching: hit.id });
      const failed = (text: string) => useUiStore.getState().showToast(`Impossible de lire ${hit.model} : ${text}`);
      api.libraryProfile(hit.id).then(
        (p) => {
          set({ fetching: null });
          if (!isProfileLike(p)) {
            failed('ce n\'est pas un profil d\'appareil.');
            return;
          }
          registerLibraryProfiles([p]);
          take(getProfile(p.id) ?? p);
        },
        (e) => {
          set({ fetching: null });
          failed(errorText(e));
        },
      );
    },

    setMode(mode) {
      set({ mode, first: proposeFirst({ mode }) });
    },

    setCount(count) {
      set({ count, first: proposeFirst({ count }) });
    },

    setPrefix(prefix) {
      set({ prefix });
    },

    setUniverse(universe) {
      set({ universe, first: proposeFirst({ universe }) });
    },

    setFirst(first) {
      set({ first });
    },

    add() {
      const s = get();
      const show = useShowStore.getState().show;
      const p = chosenProfile(s);
      const b = blockOf(s);
      if (blockError(show.fixtures, b)) return false;
      const positions = placeNewFixtures(planOf(show), show.fixtures, s.count);
      const list = newFixtures(show.fixtures, { ...b, prefix: s.prefix, profile: p.id, mode: s.mode }, positions);
      addFixtures(list, isBuiltinProfile(p.id) ? undefined : p);
      const ui = useUiStore.getState();
      ui.close('add');
      ui.showToast(addedToast(s.count, p.model, b));
      return true;
    },
  };
});
