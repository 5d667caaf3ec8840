// The engine's rendered values, polled while a live view is on screen.
import { useEffect, useState } from 'react';
import type { LiveValues } from '../../api/types';
import { api } from '../../stores/client';
import { useShowStore } from '../../stores/showStore';
import { useUiStore } from '../../stores/uiStore';

export const LIVE_POLL_MS = 80;

/**
 * Starts polling get_output every 80 ms: a tick that finds its call still
 * unanswered is skipped, so a slow backend never gets two at once. Each
 * reply goes to `take` until the returned stop function runs; failures
 * keep the last map.
 */
export function startLivePoll(take: (v: LiveValues) => void, period = LIVE_POLL_MS): () => void {
  let pending = false;
  let live = true;
  const tick = () => {
    if (pending || !live) return;
    pending = true;
    api
      .getOutput()
      .then((v) => {
        if (live && v && typeof v === 'object') take(v);
      })
      .catch(() => {})
      .finally(() => {
        pending = false;
      });
  };
  const timer = setInterval(tick, period);
  return () => {
    live = false;
    clearInterval(timer);
  };
}

/** The latest rendered values, or null until the first reply (always null in the browser preview). */
export function useLiveOutput(): LiveValues | null {
  const [values, setValues] = useState<LiveValues | null>(null);
  useEffect(() => startLivePoll(setValues), []);
  return values;
}

/** What the live views draw: the rendered values when they came, else the programmer's. */
export function useViewValues(live: LiveValues | null): unknown {
  const programmer = useShowStore((s) => s.values);
  return live ?? programmer;
}

/** The level the views scale by: 0 in blackout, else the grand master. */
export function useViewLevel(): number {
  return useUiStore((s) => (s.blackout ? 0 : s.master));
}
