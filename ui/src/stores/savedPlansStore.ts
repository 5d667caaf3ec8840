// Saved plans of a page without the host: the preview backend keeps them in
// browser storage under "brivane-plans", as the JSON list itself.
import { createStore } from 'zustand/vanilla';
import { persist } from 'zustand/middleware';
import { storedAs } from './browserStorage';

export const PLANS_KEY = 'brivane-plans';

export interface SavedPlansState {
  /** The stored list as it was read: not a list reads as an empty one. */
  plans: unknown[];
  setPlans(plans: unknown[]): void;
}

export const savedPlansStore = createStore<SavedPlansState>()(
  persist(
    (set) => ({
      plans: [],
      setPlans: (plans) => set({ plans }),
    }),
    {
      name: PLANS_KEY,
      storage: storedAs<{ plans: unknown[] }>({
        read(text) {
          try {
            const v: unknown = text === null ? [] : JSON.parse(text);
            return { plans: Array.isArray(v) ? v : [] };
          } catch {
            return { plans: [] };
          }
        },
        write: (s) => JSON.stringify(s.plans),
      }),
      partialize: (s) => ({ plans: s.plans }),
    },
  ),
);

/** The list as stored now (another window may have written it since). */
export function readSavedPlans(): unknown[] {
  void savedPlansStore.persist.rehydrate();
  return savedPlansStore.getState().plans;
}
