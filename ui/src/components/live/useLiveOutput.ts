// The engine's rendered values as the live views read them: one shared feed
// in the engine store, polled while at least one view is on screen.
import { useEffect } from 'react';
import type { LiveValues } from '../../api/types';
import { useEngineStore } from '../../stores/engineStore';
import { useProgrammerStore } from '../../stores/programmerStore';

/** The latest rendered values, or null until the first reply (always null in the browser preview). */
export function useLiveOutput(): LiveValues | null {
  useEffect(() => useEngineStore.getState().watchLive(), []);
  return useEngineStore((s) => s.live);
}

/** Keeps the shared tube colour feed running while the calling view is shown (and `on`). */
export function useTubeFeed(on = true): void {
  useEffect(() => (on ? useEngineStore.getState().watchTubes() : undefined), [on]);
}

/** What the live views draw: the rendered values when they came, else the programmer's. */
export function useViewValues(live: LiveValues | null): unknown {
  const programmer = useProgrammerStore((s) => s.values);
  return live ?? programmer;
}

/** The level the views scale by: 0 in blackout, else the grand master. */
export function useViewLevel(): number {
  return useEngineStore((s) => (s.blackout ? 0 : s.master));
}
