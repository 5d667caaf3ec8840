// Keeps the backend's copy of the show in step with the page: one set_show
// 250 ms after the last edit, the programmer's look sent again after it.
import { create } from 'zustand';
import { errorText } from '../api/commandClient';
import type { MatrixLook } from '../api/types';
import { api, commandWorked, logIgnored, quiet } from './client';
import { aimTargets, buildAimSetup, planOf, resolveFollow, type ShowDocument } from './deps';
import { buildExecutorOuts, buildFixtureOuts } from './engineRecords';

export const SYNC_DELAY_MS = 250;

interface SyncSource {
  loaded(): boolean;
  matrix(): MatrixLook | null;
  tubeCount(): number;
}

let source: SyncSource = { loaded: () => false, matrix: () => null, tubeCount: () => 0 };
let timer: ReturnType<typeof setTimeout> | null = null;
let pending: ShowDocument | null = null;

/** Where the sync reads the show's state and the programmer's look: each store binds its own part. */
export function bindSyncSource(s: Partial<SyncSource>): void {
  source = { ...source, ...s };
}

/**
 * The backend's refusal of the last set_show, while it lasts. The backend
 * writes the working show on each set_show: until one is taken again, the
 * edits are in no file and no backup, so the show counts as unsaved.
 */
export const useShowSyncStore = create<{ failure: string | null }>()(() => ({ failure: null }));

export const syncFailure = (): string | null => useShowSyncStore.getState().failure;

let reportFailure: (message: string) => void = () => {};

/** Who tells the operator, once, that the debounced sync started failing. */
export function reportSyncFailuresTo(report: (message: string) => void): void {
  reportFailure = report;
}

// Replies may come back out of order: only the last set_show sent decides.
let lastSent = 0;
// The operator was told that the current run of failures began.
let told = false;

function setFailure(failure: string | null): void {
  if (failure === null) told = false;
  if (syncFailure() !== failure) useShowSyncStore.setState({ failure });
}

/** Sends the show at once; its callers report a refusal themselves. */
export function sendShow(show: ShowDocument): Promise<void> {
  const mine = ++lastSent;
  const tubes = source.tubeCount();
  return api.setShow(show, buildFixtureOuts(show, tubes), buildExecutorOuts(show, tubes), buildAimSetup(show)).then(
    () => {
      if (mine === lastSent) setFailure(null);
    },
    (e) => {
      if (mine === lastSent) setFailure(errorText(e));
      throw e;
    },
  );
}

export function cancelShowSync(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  pending = null;
}

export function scheduleShowSync(show: ShowDocument): void {
  if (!source.loaded()) return;
  cancelShowSync();
  pending = show;
  timer = setTimeout(runPendingSync, SYNC_DELAY_MS);
}

function runPendingSync(): void {
  const show = pending;
  timer = null;
  pending = null;
  if (!show) return;
  // The next edit sends the whole show again; the operator is told once
  // that the show is no longer being saved.
  sendShow(show).then(
    () => commandWorked('set_show'),
    (e) => {
      logIgnored('set_show', e);
      if (told || syncFailure() === null) return;
      told = true;
      reportFailure(syncFailure()!);
    },
  );
  const look = source.matrix();
  if (look) quiet.setMatrix(resolveFollow(look, show));
}

/**
 * Sends a pending sync now. Playback commands that depend on the cue lists
 * call it first: the host delivers calls in order, so the engine has the
 * edited cue lists before it plays.
 */
export function flushPendingShowSync(): void {
  if (timer === null) return;
  clearTimeout(timer);
  runPendingSync();
}

/**
 * Sends the pending show when the page goes away (a closed tab or window, a
 * page left): the debounce would never fire, and the last edit would be lost.
 * The desktop host raises the same event when its window closes.
 */
export function flushOnPageHide(target: EventTarget): void {
  target.addEventListener('pagehide', () => flushPendingShowSync());
}

export function sendAimPoints(show: ShowDocument): void {
  const plan = planOf(show);
  quiet.setPoints(aimTargets(show).map((p) => ({ id: p.id, x: p.x * plan.w, y: p.y * plan.d })));
}
