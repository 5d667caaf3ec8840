// Self-update from the page's side: the offer, the check, the installation.
import { create } from 'zustand';
import { errorText, inApp } from '../api/commandClient';
import type { UpdateInfo } from '../api/types';
import { api } from '../stores/client';
import { notify } from './showFiles';

export interface UpdateState {
  info: UpdateInfo | null;
  hidden: boolean;
  installing: boolean;
  progress: number | null;
  error: string | null;
}

export const useUpdateStore = create<UpdateState>()(() => ({ info: null, hidden: false, installing: false, progress: null, error: null }));
export const updateStore = useUpdateStore;

export async function checkForUpdate(manual: boolean, app: boolean = inApp): Promise<void> {
  if (!app) {
    if (manual) notify('Les mises à jour se font dans l\'application.');
    return;
  }
  try {
    const info = await api.updateCheck();
    useUpdateStore.setState({ info: info ?? null, hidden: false, error: null });
    if (!info && manual) notify('Brivane DMX est à jour.');
  } catch (e) {
    if (manual) notify(`Impossible de vérifier les mises à jour (internet ?) : ${errorText(e).slice(0, 120)}`);
  }
}

export function installUpdate(): void {
  useUpdateStore.setState({ installing: true, error: null, progress: 0 });
  api.updateInstall().catch((e) => useUpdateStore.setState({ installing: false, error: errorText(e) }));
}

/** A progress event's payload [received, total or null] as a share, or null. */
export function progressOf(payload: unknown): number | null {
  if (!Array.isArray(payload)) return null;
  const [got, total] = payload as [unknown, unknown];
  if (typeof got !== 'number' || typeof total !== 'number' || !total) return null;
  return got / total;
}
