// The document's life cycle with the backend and the patch.
import * as patch from '../../model/patchEdits';
import { idOfKey, type Values } from '../../model/programmerEdits';
import type { Profile } from '../../model/profiles';
import { defaultShow, fixtureAndPartIds, isShowDocument, newShowDocument, normaliseShow, type Fixture, type ShowDocument } from '../../model/show';
import { api, quiet } from '../client';
import { emptyProgrammer, useProgrammerStore } from '../programmerStore';
import { cancelShowSync, scheduleShowSync, sendShow } from '../showSync';
import { showKit, type ShowSlice } from './kit';

export const NOT_A_SHOW = 'Ce fichier n\'est pas un show Brivane DMX.';

export interface DocumentSlice {
  show: ShowDocument;
  loaded: boolean;
  /** Tubes of the settings in use: each is a pseudo-fixture of the patch sent. */
  tubeCount: number;

  load(): Promise<void>;
  loadFrom(doc: unknown): Promise<ShowDocument>;
  flush(): Promise<void>;
  setShowInfo(info: { name?: string; notes?: string }): void;
  newShow(): void;
  setTubeCount(n: number): void;

  addFixtures(fixtures: Omit<Fixture, 'id'>[], profile?: Profile): number[];
  updateFixture(id: number, changes: Partial<Fixture>): void;
  removeFixtures(ids: number[]): void;
  setAutoUse(ids: number[], families: string[] | undefined): void;
}

export const documentSlice: ShowSlice<DocumentSlice> = (set, get) => {
  const { commit, commitIf } = showKit(set, get);
  const takeDocument = (doc: ShowDocument, extra: object): void => set({ ...extra, show: doc, loaded: true });

  return {
    show: defaultShow,
    loaded: false,
    tubeCount: 0,

    async load() {
      // A backend that cannot answer may still hold the working show: sending
      // the default show over it would lose it, so the load fails instead.
      const answer = await api.getShow();
      const doc = normaliseShow(isShowDocument(answer) ? answer : defaultShow);
      takeDocument(doc, {});
      await sendShow(doc);
    },

    async loadFrom(value) {
      if (!isShowDocument(value)) throw new Error(NOT_A_SHOW);
      const doc = normaliseShow(value);
      cancelShowSync();
      quiet.clearValues(null);
      quiet.setMatrix(null);
      useProgrammerStore.setState(emptyProgrammer());
      takeDocument(doc, {});
      await sendShow(doc);
      return doc;
    },

    async flush() {
      if (!get().loaded) return;
      cancelShowSync();
      await sendShow(get().show);
    },

    setShowInfo(info) {
      commit(patch.setShowInfo(get().show, info));
    },

    newShow() {
      quiet.clearValues(null);
      useProgrammerStore.setState({ selected: [], values: {}, effects: [], editing: null });
      commit(newShowDocument());
    },

    setTubeCount(n) {
      if (n === get().tubeCount) return;
      set({ tubeCount: n });
      if (get().loaded) scheduleShowSync(get().show);
    },

    addFixtures(list, profile) {
      // The programmer's values, effects and look may still name a removed fixture too.
      const { values, effects, matrix } = useProgrammerStore.getState();
      const inProgrammer = [
        ...Object.keys(values).map(idOfKey),
        ...effects.flatMap((e) => e.fixtures),
        ...patch.followedIds(matrix),
      ];
      const { show, ids } = patch.addFixtures(get().show, list, profile, inProgrammer);
      commit(show);
      useProgrammerStore.getState().select(ids.flatMap((id) => fixtureAndPartIds(show, id)));
      return ids;
    },

    updateFixture(id, changes) {
      commitIf(patch.updateFixture(get().show, id, changes));
    },

    removeFixtures(ids) {
      const edit = patch.removeFixtures(get().show, ids);
      if (!edit) return;
      const programmer = useProgrammerStore.getState();
      const values: Values = {};
      for (const [k, v] of Object.entries(programmer.values)) if (!edit.gone.has(idOfKey(k))) values[k] = v;
      // The engine keeps programmer values by fixture id: left there, they
      // would light the next fixture that takes the same id.
      quiet.clearValues([...edit.gone]);
      useProgrammerStore.setState({ values, selected: programmer.selected.filter((id) => !edit.gone.has(id)) });
      commit(edit.show);
    },

    setAutoUse(ids, families) {
      commit(patch.setAutoUse(get().show, ids, families));
    },
  };
};
