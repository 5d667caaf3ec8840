// The strip that offers an update, and its progress while it installs.
import { useEffect, useState } from 'react';
import { inApp } from '../api/commandClient';
import { listenHost } from './hostWindow';
import { useUpdateStore } from '../stores/updateStore';
import { checkForUpdate, installUpdate, progressOf } from './updates';

const FIRST_CHECK_MS = 5000;

export function UpdateBanner() {
  const { info, hidden, installing, progress, error, hideOffer } = useUpdateStore();
  const [notesOpen, setNotesOpen] = useState(false);
  useEffect(() => {
    const t = setTimeout(() => void checkForUpdate(false), FIRST_CHECK_MS);
    let stop: (() => void) | null = null;
    let live = true;
    if (inApp) {
      listenHost('update-progress', (p) => useUpdateStore.getState().setProgress(progressOf(p))).then((s) => {
        if (live) stop = s;
        else s();
      });
    }
    return () => {
      live = false;
      clearTimeout(t);
      stop?.();
    };
  }, []);
  if (!info || hidden) return null;
  const pct = progress === null ? null : Math.round(progress * 100);
  return (
    <>
      <div className="updbar" role="status">
        <span className="updbar__sun" />
        <span className="updbar__text">
          {installing ? (
            <>
              Installation de Brivane DMX <b>{info.version}</b>
              {pct === null ? '…' : ` · ${pct} %`} — il va se relancer tout seul.
            </>
          ) : (
            <>
              <b>Brivane DMX {info.version}</b> est disponible <span className="muted">(tu as la {info.current})</span>
            </>
          )}
          {error && <span className="small bad"> · {error}</span>}
        </span>
        {installing && pct !== null && (
          <span className="updbar__track">
            <span style={{ width: `${pct}%` }} />
          </span>
        )}
        <span className="grow" />
        {!installing && info.notes && (
          <button className="btn btn--xs" aria-pressed={notesOpen} onClick={() => setNotesOpen(!notesOpen)}>
            Nouveautés
          </button>
        )}
        {!installing && (
          <>
            <button className="btn btn--xs" onClick={hideOffer}>
              Plus tard
            </button>
            <button className="btn btn--xs btn--gold" onClick={installUpdate}>
              Installer
            </button>
          </>
        )}
      </div>
      {notesOpen && !installing && info.notes && <div className="updbar__notes">{info.notes}</div>}
    </>
  );
}
