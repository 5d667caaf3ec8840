// Playback gestures shared by the bar, the keyboard and the dialogs.
import { cuesOf } from '../model/show';
import { executorOf, MAX_EXECUTOR_ID } from '../model/executors';
import { useEngineStore } from '../stores/engineStore';
import { useShowStore } from '../stores/showStore';
import { useUiStore } from '../stores/uiStore';
import { isMac } from './platform';

export const modKey = (): string => (isMac ? 'Cmd' : 'Ctrl');
export const hasMod = (e: { ctrlKey: boolean; metaKey: boolean }): boolean => e.ctrlKey || e.metaKey;

const cueCount = (id: number): number => {
  const ex = executorOf(useShowStore.getState().show, id);
  return ex ? cuesOf(ex).length : 0;
};

/** The big GO (and Space): GO on every chosen executor, or a toast saying why not. */
export function bigGo(): void {
  const { execSel } = useUiStore.getState();
  if (execSel.some((id) => cueCount(id) > 0)) {
    useEngineStore.getState().execGo();
    return;
  }
  useUiStore.getState().showToast(execSel.length ? 'Les exécuteurs choisis sont vides.' : `Choisis un ou plusieurs exécuteurs avec ${modKey()} + clic.`);
}

/** GO on one strip; an empty executor only says how to fill it. */
export function stripGo(id: number): void {
  if (cueCount(id) === 0) {
    useUiStore.getState().showToast(`L'exécuteur ${id} est vide : glisse une scène dessus depuis l'onglet Scènes.`);
    return;
  }
  useEngineStore.getState().execGo(id);
}

/** The "+" tile: one executor more, up to the engine's last id. */
export function addExecutorTile(): void {
  const show = useShowStore.getState();
  const n = show.show.execCount ?? 10;
  if (n >= MAX_EXECUTOR_ID) {
    useUiStore.getState().showToast(`${MAX_EXECUTOR_ID} exécuteurs au plus : le moteur n'en pilote pas davantage.`);
    return;
  }
  show.addExecutor();
}

/** Starts a scene of an executor's cue list, with its fade (see the engine store's `execGoto`). */
export function gotoCue(id: number, index: number): Promise<void> {
  return useEngineStore.getState().execGoto(id, index);
}
