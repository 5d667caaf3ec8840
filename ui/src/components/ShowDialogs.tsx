// The show dialogs: save as template, automatic backups, show information.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { BackupInfo } from '../api/types';
import { api, logIgnored } from '../stores/client';
import { listOf, type Executor, type Scene } from '../stores/deps';
import { useShowStore } from '../stores/showStore';
import { useUiStore } from '../stores/uiStore';
import { useEngineStore } from '../stores/engineStore';
import { DialogHead } from './DialogHead';
import { listenKeysAfter } from './Messages';
import { countLabel, plural } from './platform';
import { formatDate, formatDateSeconds, restoreBackupShow, saveAsTemplate, toastError } from './showFiles';
import { useRecentStore } from '../stores/recentStore';

/**
 * Escape closes, except while a confirmation is open on top. Returns whether
 * the keys are taken yet (shown as `data-keys` on the box, for whoever must
 * wait for it before pressing a key).
 */
export function useEscapeClose(close: () => void): boolean {
  const ref = useRef(close);
  ref.current = close;
  const [taking, setTaking] = useState(false);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !useUiStore.getState().confirm) ref.current();
    };
    return listenKeysAfter(onKey, () => setTaking(true));
  }, []);
  return taking;
}

export function DialogFrame({ title, sub, close, wide, children }: { title: string; sub?: string; close: () => void; wide?: boolean; children: ReactNode }) {
  const keys = useEscapeClose(close);
  return (
    <div className="overlay" data-keys={keys ? 'on' : undefined} onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className={`dialog ${wide ? 'dialog--mid' : 'dialog--small'}`} role="dialog" aria-modal="true" aria-label={title}>
        <DialogHead title={title} sub={sub} close={close} />
        {children}
      </div>
    </div>
  );
}

const filledExecutors = (execs: unknown): number => listOf<Executor>(execs).filter((e) => listOf(e?.cues).length > 0).length;

function TemplateDialog({ close }: { close: () => void }) {
  const showName = useShowStore((s) => s.show.name ?? '');
  const [name, setName] = useState(showName === 'Nouveau show' ? '' : showName);
  const [busy, setBusy] = useState(false);
  const m = name.trim();
  const save = () => {
    if (!m || busy) return;
    const run = () => {
      setBusy(true);
      saveAsTemplate(m)
        .then(close, toastError('Modèle non enregistré'))
        .finally(() => setBusy(false));
    };
    const taken = useRecentStore.getState().templates.some((t) => t.name.toLowerCase() === m.toLowerCase());
    if (taken) useUiStore.getState().ask({ text: `Remplacer le modèle « ${m} » déjà enregistré ?`, ok: 'Remplacer', action: run });
    else run();
  };
  return (
    <DialogFrame title="Enregistrer comme modèle" close={close}>
      <div className="sdlg">
        <p className="note">
          Le show en cours (appareils, plan, scènes, exécuteurs…) devient un modèle. Pour s'en servir : menu Show › Modèles, puis son nom. Ça
          crée un nouveau show à partir du modèle ; le modèle lui-même ne change pas.
        </p>
        <input
          className="field"
          autoFocus
          aria-label="Nom du modèle"
          placeholder="Nom du modèle (ex. Mariage 4 lyres)"
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              save();
            }
          }}
        />
      </div>
      <div className="dialog__foot">
        <button className="btn" onClick={close}>
          Annuler
        </button>
        <button className="btn btn--gold" disabled={!m || busy} onClick={save}>
          Enregistrer le modèle
        </button>
      </div>
    </DialogFrame>
  );
}

function BackupsDialog({ close }: { close: () => void }) {
  const [list, setList] = useState<BackupInfo[] | null>(null);
  const read = () => {
    api.listBackups().then(
      (v) => setList(Array.isArray(v) ? v : []),
      (e) => {
        logIgnored('list_backups', e);
        setList([]);
      },
    );
  };
  useEffect(read, []);
  const restore = (b: BackupInfo) => {
    const when = formatDateSeconds(b.time);
    useUiStore.getState().ask({
      text: `Restaurer la sauvegarde du ${when} (${countLabel(b.fixtures, 'appareil')}, ${countLabel(b.scenes, 'scène')}) ? Le show actuel est d'abord gardé dans les sauvegardes.`,
      ok: 'Restaurer',
      action: () => {
        restoreBackupShow(b.id).then(close, toastError('Restauration impossible'));
      },
    });
  };
  return (
    <DialogFrame title="Sauvegardes automatiques" close={close} wide>
      <div className="sdlg">
        <p className="note">
          De la plus récente à la plus ancienne. Une copie est faite à chaque démarrage, toutes les 10 minutes si le show a changé (les 30
          dernières sont gardées), et avant d'ouvrir un autre show, de partir d'un modèle ou de restaurer une sauvegarde.
        </p>
        {list === null ? (
          <p className="muted">Lecture…</p>
        ) : list.length === 0 ? (
          <p className="muted">Aucune sauvegarde pour l'instant.</p>
        ) : (
          <div className="backups">
            {list.map((b) => (
              <div className="backup" key={b.id}>
                <span className="backup__when">{formatDateSeconds(b.time)}</span>
                <span className="backup__kind">{b.label}</span>
                <span className="backup__count">
                  {countLabel(b.fixtures, 'appareil')} · {countLabel(b.scenes, 'scène')} · {countLabel(b.executors, 'exécuteur')}
                </span>
                <button className="btn btn--xs" onClick={() => restore(b)}>
                  Restaurer
                </button>
              </div>
            ))}
          </div>
        )}
      </div>
      <div className="dialog__foot">
        <button className="btn btn--sm" onClick={read}>
          Actualiser
        </button>
        <button className="btn btn--gold" onClick={close}>
          Fermer
        </button>
      </div>
    </DialogFrame>
  );
}

function ShowInfoDialog({ close }: { close: () => void }) {
  const show = useShowStore((s) => s.show);
  const file = useEngineStore((s) => s.status?.file ?? null);
  const [name, setName] = useState(show.name ?? '');
  const [notes, setNotes] = useState(show.notes ?? '');
  const validate = () => {
    if (name.trim() !== (show.name ?? '') || notes !== (show.notes ?? '')) useShowStore.getState().setShowInfo({ name, notes });
    close();
  };
  const f = show.fixtures.length;
  const sc = listOf<Scene>(show.scenes).length;
  const ex = filledExecutors(show.executors);
  const universes = [...new Set(show.fixtures.map((x) => x.universe))].sort((a, b) => a - b);
  return (
    <DialogFrame title="Infos du show" close={close}>
      <div className="sdlg">
        <label className="label" htmlFor="sinfo-name">
          Nom du show
        </label>
        <input
          id="sinfo-name"
          className="field"
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              validate();
            }
          }}
        />
        <dl className="sinfo">
          <dt>Fichier</dt>
          <dd>{file?.path ? <span className="small mono">{file.path}</span> : <span className="muted">Aucun : pas encore enregistré dans un fichier (Enregistrer sous…)</span>}</dd>
          <dt>Dernier enregistrement</dt>
          <dd>
            {file?.savedAt ? formatDate(file.savedAt) : '—'}
            {file?.dirty ? ' · modifié depuis' : ''}
          </dd>
          <dt>Contenu</dt>
          <dd>
            {countLabel(f, 'appareil')} · {countLabel(sc, 'scène')} · {countLabel(ex, 'exécuteur')} rempli{plural(ex)}
          </dd>
          <dt>Univers utilisés</dt>
          <dd>{(universes.length ? universes.join(', ') : 'aucun') + ' (hors tubes LED)'}</dd>
        </dl>
        <label className="label" htmlFor="sinfo-notes">
          Notes
        </label>
        <textarea
          id="sinfo-notes"
          className="field sinfo__notes"
          placeholder="Lieu, client, contacts, choses à ne pas oublier…"
          value={notes}
          onChange={(e) => setNotes(e.target.value)}
        />
      </div>
      <div className="dialog__foot">
        <button className="btn" onClick={close}>
          Annuler
        </button>
        <button className="btn btn--gold" onClick={validate}>
          Valider
        </button>
      </div>
    </DialogFrame>
  );
}

export function ShowDialogs() {
  const which = useUiStore((s) => s.showDialog);
  const setShowDialog = useUiStore((s) => s.setShowDialog);
  const close = () => setShowDialog(null);
  if (which === 'template') return <TemplateDialog close={close} />;
  if (which === 'backups') return <BackupsDialog close={close} />;
  if (which === 'info') return <ShowInfoDialog close={close} />;
  return null;
}
