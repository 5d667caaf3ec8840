// Shell operations: new show, emptying the executors, fullscreen.
import { api, logIgnored } from '../stores/client';
import { listOf, type Executor, type Scene } from '../stores/deps';
import { newShow } from '../stores/showAndProgrammer';
import { useShowStore } from '../stores/showStore';
import { useUiStore } from '../stores/uiStore';
import { useEngineStore } from '../stores/engineStore';
import { plural } from './platform';
import { forgetFile, notify, toastError } from './showFiles';
import { isFullscreen, nativeWindow, setFullscreen } from './hostWindow';

// The program's window goes full screen through the host; a browser tab,
// whatever serves it, through the browser's own full screen.
export function toggleFullscreen(): void {
  if (nativeWindow) {
    isFullscreen()
      .then((on) => setFullscreen(!on))
      .catch((e) => logIgnored('set_fullscreen', e));
    return;
  }
  if (document.fullscreenElement) document.exitFullscreen().catch(toastError('Plein écran impossible'));
  else document.documentElement.requestFullscreen().catch(toastError('Plein écran impossible'));
}

export function askNewShow(): void {
  const n = useShowStore.getState().show.fixtures.length;
  const run = () => {
    newShow();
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
