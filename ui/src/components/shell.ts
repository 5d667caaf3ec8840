// Shell operations: new show, emptying the executors, fullscreen, and the
// application keyboard commands.
import { inApp } from '../api/commandClient';
import { api, logIgnored } from '../stores/client';
import { listOf, type Executor, type Scene } from '../stores/deps';
import { useShowStore } from '../stores/showStore';
import { anyDialogOpen, useUiStore } from '../stores/uiStore';
import { useEngineStore } from '../stores/engineStore';
import { bigGo } from './playback';
import { plural } from './platform';
import { forgetFile, notify, openShow, saveShow, saveShowAs, toastError } from './showFiles';
import { isFullscreen, setFullscreen } from './hostWindow';

export function toggleFullscreen(): void {
  if (inApp) {
    isFullscreen()
      .then((on) => setFullscreen(!on))
      .catch((e) => logIgnored('set_fullscreen', e));
    return;
  }
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else document.documentElement.requestFullscreen().catch(() => {});
}

export function askNewShow(): void {
  const n = useShowStore.getState().show.fixtures.length;
  const run = () => {
    useShowStore.getState().newShow();
    void forgetFile();
  };
  if (n === 0) {
    run();
    return;
  }
  useUiStore.getState().ask({
    text: `Commencer un nouveau show ? Les ${n} appareils du show actuel seront retirés.`,
    ok: 'Nouveau show',
    danger: true,
    action: run,
  });
}

export function askClearAllExecutors(): void {
  const show = useShowStore.getState().show;
  const executors = listOf<Executor>(show.executors);
  const f = executors.filter((e) => listOf(e.cues).length > 0).length;
  const a = listOf<Scene>(show.scenes).filter((s) => s.auto === true).length;
  if (f === 0 && executors.length === 0) {
    notify('Les exécuteurs sont déjà vides.');
    return;
  }
  const autoPart = a > 0 ? ` ; les ${a} scènes de la programmation automatique sont supprimées` : '';
  useUiStore.getState().ask({
    text: `Vider les ${f} exécuteur${plural(f)} remplis et repartir avec 10 exécuteurs neufs (sans scène, sans nom ni priorité) ? Tes scènes restent dans l'onglet Scènes${autoPart}. Une sauvegarde est faite avant (Show › Sauvegardes automatiques).`,
    ok: 'Tout vider',
    danger: true,
    action: () => {
      // Without the backup the operator was promised, nothing is emptied.
      api
        .backupShow('avant-vidage')
        .then(() => {
          useEngineStore.getState().resetExecutors();
          useShowStore.getState().clearAllExecutors();
          notify('Exécuteurs vidés : 10 exécuteurs neufs. La sauvegarde d\'avant est dans Show › Sauvegardes automatiques.');
        })
        .catch(toastError('Exécuteurs non vidés'));
    },
  });
}

export interface KeyboardCommand { key: string; shift: boolean; run: () => void }

export const keyboardCommands: KeyboardCommand[] = [
  { key: 'n', shift: false, run: askNewShow },
  { key: 'o', shift: false, run: openShow },
  { key: 's', shift: false, run: () => void saveShow() },
  { key: 's', shift: true, run: () => void saveShowAs() },
  { key: 'a', shift: false, run: () => useShowStore.getState().selectAll() },
  { key: 'i', shift: false, run: () => useShowStore.getState().invertSelection() },
  { key: 'k', shift: false, run: () => useShowStore.getState().clearProgrammer() },
  { key: 'k', shift: true, run: () => useUiStore.getState().setScEdit(!useUiStore.getState().scEdit) },
  { key: 'l', shift: false, run: () => useUiStore.getState().setMode(useUiStore.getState().mode === 'prog' ? 'live' : 'prog') },
  { key: 'b', shift: false, run: () => useEngineStore.getState().toggleBlackout() },
  { key: 'a', shift: true, run: () => useUiStore.getState().open('add') },
  { key: 'p', shift: false, run: () => useUiStore.getState().open('patch') },
  { key: 't', shift: false, run: () => useUiStore.getState().open('tubes') },
  { key: 'f', shift: true, run: toggleFullscreen },
  { key: 'r', shift: false, run: () => useUiStore.getState().open('record') },
  { key: 'e', shift: false, run: () => useUiStore.getState().open('scenes') },
];

function inField(target: EventTarget | null): boolean {
  const el = target as Element | null;
  return !!el && typeof el.closest === 'function' && !!el.closest('input, select, textarea');
}

export function handleAppKey(e: KeyboardEvent): void {
  if (inField(e.target) || anyDialogOpen() || useUiStore.getState().menuOpen) return;
  if (e.key === 'Escape') {
    useShowStore.getState().select([]);
    return;
  }
  const mod = e.ctrlKey || e.metaKey;
  if ((e.key === ' ' || e.code === 'Space') && !mod) {
    e.preventDefault();
    bigGo();
    return;
  }
  if (!mod || e.altKey) return;
  const key = e.key.toLowerCase();
  const cmd = keyboardCommands.find((c) => c.key === key && c.shift === e.shiftKey);
  if (!cmd) return;
  e.preventDefault();
  cmd.run();
}
