// The document's life cycle with the backend and the patch.
import * as patch from '../../model/patchEdits';
import { forgetShowProfiles } from '../../model/profiles';
import { defaultShow, isShowDocument, normaliseShow, type ShowDocument } from '../../model/show';
import { api } from '../client';
import { cancelShowSync, scheduleShowSync, sendShow } from '../showSync';
import { showKit, type ShowSlice } from './kit';
import type { DocumentSlice } from './state';

export const NOT_A_SHOW = 'Ce fichier n\'est pas un show Brivane DMX.';

/**
 * A document about to replace the show, normalised: the profiles that the
 * show before it carried are forgotten, its own are registered.
 */
export function replacingShow(doc: ShowDocument): ShowDocument {
  forgetShowProfiles();
  return normaliseShow(doc);
}

export const documentSlice: ShowSlice<DocumentSlice> = (set, get) => {
  const { commit, commitIf } = showKit(set, get);

  return {
    show: defaultShow,
    loaded: false,
    tubeCount: 0,

    async load() {
      // A backend that cannot answer may still hold the working show: sending
      // the default show over it would lose it, so the load fails instead.
      const answer = await api.getShow();
      await get().takeShow(replacingShow(isShowDocument(answer) ? answer : defaultShow));
    },

    async takeShow(doc) {
      set({ show: doc, loaded: true });
      await sendShow(doc);
    },

    commitShow(show) {
      commit(show);
    },

    async flush() {
      if (!get().loaded) return;
      cancelShowSync();
      await sendShow(get().show);
    },

    setShowInfo(info) {
      commit(patch.setShowInfo(get().show, info));
    },

    setTubeCount(n) {
      if (n === get().tubeCount) return;
      set({ tubeCount: n });
      if (get().loaded) scheduleShowSync(get().show);
    },

    updateFixture(id, changes) {
      commitIf(patch.updateFixture(get().show, id, changes));
    },

    setAutoUse(ids, families) {
      commit(patch.setAutoUse(get().show, ids, families));
    },
  };
};
