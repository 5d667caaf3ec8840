// The show document, as one store built from three slices: the document and
// patch, scenes and executors, the room plan. Every document change stores a
// new document and schedules its sync. The programmer is the programmer
// store's; the edits that change both are in showAndProgrammer.ts.
import { create } from 'zustand';
import { bindSyncSource } from './showSync';
import { documentSlice } from './show/documentSlice';
import { planSlice } from './show/planSlice';
import { scenesSlice } from './show/scenesSlice';
import type { ShowState } from './show/state';

export { NOT_A_SHOW } from './show/documentSlice';

export const useShowStore = create<ShowState>()((set, get) => ({
  ...documentSlice(set, get),
  ...scenesSlice(set, get),
  ...planSlice(set, get),
}));


bindSyncSource({
  loaded: () => useShowStore.getState().loaded,
  tubeCount: () => useShowStore.getState().tubeCount,
});
