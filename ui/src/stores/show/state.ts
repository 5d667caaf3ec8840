// The show store's state: the three slices together.
import type { DocumentSlice } from './documentSlice';
import type { PlanSlice } from './planSlice';
import type { ScenesSlice } from './scenesSlice';

export type ShowState = DocumentSlice & ScenesSlice & PlanSlice;
