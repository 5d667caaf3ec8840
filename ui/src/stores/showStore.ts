// The show document and the programmer, as one store built from four slices:
// the document and patch, the programmer, scenes and executors, the room plan.
// Every document change stores a new document and schedules its sync; every
// programmer change sends its engine command at once.
import { create } from 'zustand';
import { bindSyncSource } from './showSync';
import { documentSlice } from './show/documentSlice';
import { planSlice } from './show/planSlice';
import { programmerSlice } from './show/programmerSlice';
import { scenesSlice } from './show/scenesSlice';
import type { ShowState } from './show/state';

export type { ShowState } from './show/state';
export { NOT_A_SHOW } from './show/documentSlice';
export type { Values, SelectMode } from './show/programmerSlice';
export type { RecordSceneOptions, PoolItem, BuildExecutorOptions } from './show/scenesSlice';

export const useShowStore = create<ShowState>()((set, get) => ({
  ...documentSlice(set, get),
  ...programmerSlice(set, get),
  ...scenesSlice(set, get),
  ...planSlice(set, get),
}));

export const showStore = useShowStore;

bindSyncSource({
  loaded: () => useShowStore.getState().loaded,
  matrix: () => useShowStore.getState().matrix,
  tubeCount: () => useShowStore.getState().tubeCount,
});
