// What every slice of the show store shares: how a document change is stored
// and synchronised, and the reads of the current document.
import type { StoreApi } from 'zustand';
import { expandFixtures, type FixtureEntry, type ShowDocument } from '../../model/show';
import { scheduleShowSync } from '../showSync';
import type { ShowState } from './state';

type SetShow = StoreApi<ShowState>['setState'];
type GetShow = StoreApi<ShowState>['getState'];
export type ShowSlice<T> = (set: SetShow, get: GetShow) => T;

export function showKit(set: SetShow, get: GetShow) {
  /** Stores the document (with any other fields given) and schedules its sync. */
  const commit = (show: ShowDocument, extra: Partial<ShowState> = {}): void => {
    set({ ...extra, show });
    scheduleShowSync(show);
  };
  return {
    commit,
    /** Commits an edit that may give nothing (unknown id): then nothing changes. */
    commitIf(show: ShowDocument | null, extra: Partial<ShowState> = {}): void {
      if (show) commit(show, extra);
    },
    entries: (): FixtureEntry[] => expandFixtures(get().show),
  };
}
