// Self-update from the page's side: the offer, the check, the installation.
import { errorText, inApp } from '../api/commandClient';
import { cutText } from '../model/util';
import { api } from '../stores/client';
import { useUpdateStore } from '../stores/updateStore';
import { notify } from './showFiles';

export async function checkForUpdate(manual: boolean, app: boolean = inApp): Promise<void> {
  if (!app) {
    if (manual) notify('Les mises à jour se font dans l\'application.');
    return;
  }
  try {
    const info = await api.updateCheck();
    useUpdateStore.getState().setOffer(info ?? null);
    if (!info && manual) notify('Brivane DMX est à jour.');
  } catch (e) {
    if (manual) notify(`Impossible de vérifier les mises à jour (internet ?) : ${cutText(errorText(e), 120)}`);
  }
}

export function installUpdate(): void {
  useUpdateStore.getState().installStarted();
  api.updateInstall().catch((e) => useUpdateStore.getState().installFailed(errorText(e)));
}

/** A progress event's payload [received, total or null] as a share, or null. */
export function progressOf(payload: unknown): number | null {
  if (!Array.isArray(payload)) return null;
  const [got, total] = payload as [unknown, unknown];
  if (typeof got !== 'number' || typeof total !== 'number' || !total) return null;
  return got / total;
}
