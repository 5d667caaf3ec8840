// The update on offer and its installation, as the update strip shows them.
import { create } from 'zustand';
import type { UpdateInfo } from '../api/types';

interface UpdateState {
  info: UpdateInfo | null;
  hidden: boolean;
  installing: boolean;
  progress: number | null;
  error: string | null;

  /** The answer of a check: an update on offer (shown again), or none. */
  setOffer(info: UpdateInfo | null): void;
  /** "Plus tard": the strip goes until the next check. */
  hideOffer(): void;
  installStarted(): void;
  installFailed(error: string): void;
  setProgress(progress: number | null): void;
}

export const useUpdateStore = create<UpdateState>()((set) => ({
  info: null,
  hidden: false,
  installing: false,
  progress: null,
  error: null,

  setOffer: (info) => set({ info, hidden: false, error: null }),
  hideOffer: () => set({ hidden: true }),
  installStarted: () => set({ installing: true, error: null, progress: 0 }),
  installFailed: (error) => set({ installing: false, error }),
  setProgress: (progress) => set({ progress }),
}));
