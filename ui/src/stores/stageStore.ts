// Settings of the 3-D stage view, kept across runs under "brivane-3d".
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { storedAs } from './browserStorage';

const STAGE_KEY = 'brivane-3d';

interface StageSettings {
  /** Haze density of the "Fumée" slider, 0..1. */
  haze: number;
  /** Audience and DJ silhouettes shown. */
  people: boolean;
}

interface StageState extends StageSettings {
  setStage(changes: Partial<StageSettings>): void;
}

const defaultStageSettings: Readonly<StageSettings> = Object.freeze({ haze: 0.5, people: true });

/** Stored text as settings: a haze that is not a number gives 0.5, people are hidden only by false. */
function readStageSettings(text: string | null): StageSettings {
  try {
    const v = JSON.parse(text ?? '{}') as { haze?: unknown; people?: unknown } | null;
    return {
      haze: typeof v?.haze === 'number' ? v.haze : defaultStageSettings.haze,
      people: v?.people !== false,
    };
  } catch {
    return { ...defaultStageSettings };
  }
}

export const useStageStore = create<StageState>()(
  persist(
    (set) => ({
      ...defaultStageSettings,
      setStage: (changes) => set(changes),
    }),
    {
      name: STAGE_KEY,
      storage: storedAs<StageSettings>({
        read: readStageSettings,
        write: (s) => JSON.stringify({ haze: s.haze, people: s.people }),
      }),
      partialize: (s) => ({ haze: s.haze, people: s.people }),
    },
  ),
);
