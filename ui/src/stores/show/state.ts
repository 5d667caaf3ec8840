// The show store's state: the four slices together.
import type { DocumentSlice } from './documentSlice';
import type { PlanSlice } from './planSlice';
import type { ProgrammerSlice } from './programmerSlice';
import type { ScenesSlice } from './scenesSlice';

export type ShowState = DocumentSlice & ProgrammerSlice & ScenesSlice & PlanSlice;
