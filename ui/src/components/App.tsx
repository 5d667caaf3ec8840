// The root view: start-up, the engine's status poll, the window title, the keyboard
// commands, and the layout of every panel and dialog.
import { useEffect, useRef } from 'react';
import { inApp } from '../api/commandClient';
import { api, logIgnored, quiet } from '../stores/client';
import { useShowStore } from '../stores/showStore';
import { useShowSyncStore } from '../stores/showSync';
import { useUiStore } from '../stores/uiStore';
import { useEngineStore } from '../stores/engineStore';
import {
  AddDialog, AutoProgramDialog, CalibrationDialog, ExecutorBar, ExecutorsDialog, LeftView, LivePage, OutputsDialog, PatchDialog,
  PlanEditorDialog, PoolStrip, RecordDialog, ShortcutBar, SidePanel, TubesDialog,
} from './Frames';
import { setWindowTitle } from './hostWindow';
import { tellDamagedFiles } from './damagedFiles';
import { ConfirmDialog, InfoDialog, Toast } from './Messages';
import { ShowDialogs } from './ShowDialogs';
import { ShowPathChooser } from './ShowPathDialog';
import { handleAppKey } from './shell';
import { finishSplash, splashStep } from './splash';
import { TopBar } from './TopBar';
import { UpdateBanner } from './UpdateBanner';

function startUp(): void {
  const engine = useEngineStore.getState();
  api.getTubesConfig().then((c) => useEngineStore.getState().setTubes(c), (e) => logIgnored('get_tubes_config', e));
  void splashStep('Chargement du show…', 62);
  const started = useShowStore
    .getState()
    .load()
    .then(() => {
      void splashStep('Sortie Art-Net…', 86);
      return api.getStatus();
    })
    .then((st) => useEngineStore.getState().takeEnginePlayback(st))
    .catch((e) => logIgnored('get_show', e))
    .finally(() => finishSplash());
  tellDamagedFiles(started);
  quiet.setMasters(engine.masters);
  quiet.setBpm(engine.bpm);
}

function useWindowTitle(): void {
  const name = useShowStore((s) => s.show.name ?? '');
  const fileDirty = useEngineStore((s) => s.status?.file?.dirty === true);
  const dirty = useShowSyncStore((s) => s.failure !== null) || fileDirty;
  useEffect(() => {
    const title = `Brivane DMX — ${name}${dirty ? ' •' : ''}`;
    if (inApp) setWindowTitle(title).catch((e) => logIgnored('set_title', e));
    else document.title = title;
  }, [name, dirty]);
}

export function App() {
  const mode = useUiStore((s) => s.mode);
  const view = useUiStore((s) => s.view);
  const started = useRef(false);

  useEffect(() => {
    if (!started.current) {
      started.current = true;
      startUp();
    }
    const stop = useEngineStore.getState().startStatusPoll();
    window.addEventListener('keydown', handleAppKey);
    return () => {
      stop();
      window.removeEventListener('keydown', handleAppKey);
    };
  }, []);
  useWindowTitle();

  const prog = mode === 'prog';
  return (
    <div className={`app app--${mode}`}>
      <TopBar />
      <ShortcutBar />
      <UpdateBanner />
      {prog && view.pools && <PoolStrip />}
      <main className="middle">
        <LeftView big={prog && !view.side} />
        {prog && view.side && <SidePanel />}
        {!prog && <LivePage />}
      </main>
      {view.execs && <ExecutorBar />}
      <TubesDialog />
      <AddDialog />
      <PatchDialog />
      <RecordDialog />
      <ExecutorsDialog />
      <CalibrationDialog />
      <PlanEditorDialog />
      <AutoProgramDialog />
      <OutputsDialog />
      <ShowDialogs />
      <ShowPathChooser />
      <InfoDialog />
      <ConfirmDialog />
      <Toast />
    </div>
  );
}
