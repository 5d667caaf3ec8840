// The root view: start-up, the status poll, the window title, the keyboard
// commands, and the layout of every panel and dialog.
import { useEffect, useRef } from 'react';
import { inApp } from '../api/commandClient';
import { api, commandWorked, logIgnored, quiet } from '../stores/client';
import { useShowStore } from '../stores/showStore';
import { useShowSyncStore } from '../stores/showSync';
import { useUiStore } from '../stores/uiStore';
import {
  AddDialog, AutoDialog, CalibDialog, ExecutorBar, ExecutorsDialog, LeftView, LivePage, OutputsDialog, PatchDialog, PlanDialog,
  PoolsStrip, RecordDialog, ShortcutBar, SidePanel, TubesDialog,
} from './Frames';
import { setWindowTitle } from './hostWindow';
import { ConfirmDialog, InfoDialog, Toast } from './Messages';
import { ShowDialogs } from './ShowDialogs';
import { handleAppKey } from './shell';
import { finishSplash, splashStep } from './splash';
import { TopBar } from './TopBar';
import { UpdateBanner } from './UpdateBanner';

export const STATUS_POLL_MS = 100;

/**
 * Polls get_status every 100 ms for as long as it runs. A tick that finds
 * the previous call unanswered is skipped, so a slow backend never piles up
 * requests. Returns the function that stops it.
 */
export function startStatusPoll(store: (s: Awaited<ReturnType<typeof api.getStatus>>) => void): () => void {
  let busy = false;
  let live = true;
  const tick = () => {
    if (busy || !live) return;
    busy = true;
    api
      .getStatus()
      .then(
        (s) => {
          commandWorked('get_status');
          if (live && s) store(s);
        },
        (e) => logIgnored('get_status', e),
      )
      .finally(() => {
        busy = false;
      });
  };
  tick();
  const t = setInterval(tick, STATUS_POLL_MS);
  return () => {
    live = false;
    clearInterval(t);
  };
}

function startUp(): void {
  const ui = useUiStore.getState();
  api.getTubesConfig().then((c) => useUiStore.getState().setTubes(c), (e) => logIgnored('get_tubes_config', e));
  void splashStep('Chargement du show…', 62);
  useShowStore
    .getState()
    .load()
    .then(() => {
      void splashStep('Sortie Art-Net…', 86);
      return api.getStatus();
    })
    .then((st) => useUiStore.getState().takeEnginePlayback(st))
    .catch((e) => logIgnored('get_show', e))
    .finally(() => void finishSplash());
  quiet.setMasters(ui.masters);
  quiet.setBpm(ui.bpm);
}

function useWindowTitle(): void {
  const name = useShowStore((s) => s.show.name ?? '');
  const fileDirty = useUiStore((s) => s.status?.file?.dirty === true);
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
    const stop = startStatusPoll((s) => useUiStore.getState().setStatus(s));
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
      {prog && view.pools && <PoolsStrip />}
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
      <CalibDialog />
      <PlanDialog />
      <AutoDialog />
      <OutputsDialog />
      <ShowDialogs />
      <InfoDialog />
      <ConfirmDialog />
      <Toast />
    </div>
  );
}
