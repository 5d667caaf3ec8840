// Keeps the backend's copy of the show in step with the page: one set_show
// 250 ms after the last edit, the programmer's look sent again after it.
import type { MatrixLook } from '../api/types';
import { api, commandWorked, logIgnored, quiet } from './client';
import { aimTargets, buildAimSetup, planOf, resolveFollow, type ShowDocument } from './deps';
import { buildExecutorOuts, buildFixtureOuts } from './engineRecords';

export const SYNC_DELAY_MS = 250;

interface SyncSource {
  loaded(): boolean;
  matrix(): MatrixLook | null;
}

let source: SyncSource = { loaded: () => false, matrix: () => null };
let timer: ReturnType<typeof setTimeout> | null = null;
let pending: ShowDocument | null = null;

export function bindSyncSource(s: SyncSource): void {
  source = s;
}

export function sendShow(show: ShowDocument): Promise<void> {
  return api.setShow(show, buildFixtureOuts(show), buildExecutorOuts(show), buildAimSetup(show));
}

export function cancelShowSync(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  pending = null;
}

export function syncPending(): boolean {
  return timer !== null;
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
  // A failed sync is only logged: the next edit sends the whole show again.
  sendShow(show).then(
    () => commandWorked('set_show'),
    (e) => logIgnored('set_show', e),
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

export function sendAimPoints(show: ShowDocument): void {
  const plan = planOf(show);
  quiet.setPoints(aimTargets(show).map((p) => ({ id: p.id, x: p.x * plan.w, y: p.y * plan.d })));
}
