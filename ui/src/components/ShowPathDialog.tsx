// The page's own file chooser for show files, where the host has no native
// dialog (the page in a browser): a path field, the show files of its
// folder, and for an open the recent shows. A failed save or open keeps the
// chooser open with its error.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { errorText } from '../api/commandClient';
import type { ShowFolder } from '../api/types';
import { SHOW_EXTENSION, baseName, folderOf, hasShowExtension, inFolder, typedPath, withShowExtension } from '../model/showPath';
import { api, logIgnored } from '../stores/client';
import { useRecentStore } from '../stores/recentStore';
import { useUiStore, type PathRequest } from '../stores/uiStore';
import { DialogFrame } from './ShowDialogs';

// The folder of a typed path is listed once typing pauses.
const RELIST_MS = 250;

function FileList({ label, name, folder, empty, items, pick, use, busy }: {
  label: string;
  /** The section's accessible name (its label and folder). */
  name: string;
  folder?: string;
  empty: string;
  items: { key: string; name: string; sub?: string; path: string | null }[];
  pick: (path: string) => void;
  use: (path: string) => void;
  busy: boolean;
}) {
  return (
    <section className="pathdlg__col" aria-label={name}>
      <div className="label">{label}</div>
      {folder !== undefined && (
        <div className="pathdlg__folder small mono muted" title={folder}>
          <bdi>{folder}</bdi>
        </div>
      )}
      <div className="pathdlg__list">
        {items.length === 0 && <p className="muted small">{empty}</p>}
        {items.map((it) => (
          <button
            key={it.key}
            className="node"
            disabled={busy || it.path === null}
            title={it.path ?? undefined}
            onClick={() => it.path && pick(it.path)}
            onDoubleClick={() => it.path && use(it.path)}
          >
            <span className="node__name">{it.name}</span>
            {it.sub && <span className="node__sub mono">{it.sub}</span>}
          </button>
        ))}
      </div>
    </section>
  );
}

function ShowPathDialog({ request, close }: { request: PathRequest; close: () => void }) {
  const { save, name, failure, use } = request;
  const [start, setStart] = useState<ShowFolder | null>(null);
  const [listing, setListing] = useState<ShowFolder | null>(null);
  const [path, setPath] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const recent = useRecentStore((s) => s.recent);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!save) void useRecentStore.getState().refresh();
    api.listShowFolder(null, name).then(
      (f) => {
        setStart(f);
        setListing(f);
        setPath(save ? inFolder(f.folder, f.proposed) : inFolder(f.folder, ''));
      },
      (e) => setError(`${failure} : ${errorText(e)}`),
    );
  }, []);

  // Once the start is known, the proposed name (without its extension) is
  // selected, ready to be typed over; the folder stays.
  useLayoutEffect(() => {
    const el = field.current;
    if (!start || !el) return;
    el.focus();
    const end = el.value.length;
    const stem = save ? start.proposed.length : 0;
    el.setSelectionRange(end - stem, save ? end - SHOW_EXTENSION.length : end);
  }, [start]);

  const target = start ? typedPath(path, start.folder, start.home) : null;
  const folder = target ? (path.trim().endsWith('/') ? target.replace(/\/+$/, '') || '/' : folderOf(target)) : null;

  useEffect(() => {
    if (!folder || !listing || folder === listing.folder) return;
    // An answer for a folder no longer typed is dropped.
    let live = true;
    const timer = setTimeout(() => {
      api.listShowFolder(folder, null).then(
        (f) => live && setListing(f),
        (e) => logIgnored('list_show_folder', e),
      );
    }, RELIST_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [folder, listing]);

  const run = (chosen: string) => {
    setBusy(true);
    setError(null);
    use(chosen).then(
      () => close(),
      (e) => {
        setBusy(false);
        setError(`${failure} : ${errorText(e)}`);
      },
    );
  };

  const submit = (typed: string = path) => {
    if (busy || !start) return;
    const chosen = typedPath(typed, start.folder, start.home);
    if (!chosen) {
      setError(`${failure} : indique le chemin du fichier.`);
      return;
    }
    const last = baseName(chosen);
    if (!last || last === '.' || last === '..') {
      setError(`${failure} : Nom de fichier manquant (${chosen}).`);
      return;
    }
    if (!save) {
      // As the native dialog, which shows only show files.
      if (!hasShowExtension(last)) {
        setError(`${failure} : ${chosen} n'est pas un show Brivane DMX.`);
        return;
      }
      run(chosen);
      return;
    }
    // Whether the file is there is read from its own folder's listing, asked
    // now when the one shown is of another folder (typing may be ahead of it).
    const file = withShowExtension(chosen);
    const there = folderOf(file);
    setBusy(true);
    const known = listing?.folder === there ? Promise.resolve(listing) : api.listShowFolder(there, null).catch(() => null);
    void known.then((f) => {
      setBusy(false);
      if (f && f.files.includes(baseName(file))) {
        useUiStore.getState().ask({ text: `Le fichier « ${baseName(file)} » existe déjà. Le remplacer ?`, ok: 'Remplacer', action: () => run(chosen) });
      } else if (f?.more) {
        // The listing stopped short: the file may be there all the same.
        useUiStore.getState().ask({
          text: `Ce dossier contient trop de fichiers pour vérifier si « ${baseName(file)} » existe déjà. Enregistrer quand même (un fichier de ce nom serait remplacé) ?`,
          ok: 'Enregistrer',
          action: () => run(chosen),
        });
      } else {
        run(chosen);
      }
    });
  };

  const title = save ? 'Enregistrer le show' : 'Ouvrir un show';
  const files = [...(listing?.files ?? [])].sort((a, b) => a.localeCompare(b, 'fr')).map((f) => ({ key: f, name: f.replace(/\.brivane$/, ''), path: inFolder(listing!.folder, f) }));
  const recents = recent.map((r) => ({
    key: r.path,
    name: r.exists ? r.name : `${r.name} (introuvable)`,
    sub: folderOf(r.path),
    path: r.exists ? r.path : null,
  }));
  return (
    <DialogFrame title={title} sub="Fichier sur l'ordinateur où tourne Brivane DMX" close={close} wide>
      <div className="sdlg">
        <label className="label" htmlFor="pathdlg-path">
          Chemin du fichier
        </label>
        <input
          id="pathdlg-path"
          ref={field}
          className="field mono"
          spellCheck={false}
          autoComplete="off"
          placeholder="/dossier/Show.brivane"
          value={path}
          disabled={!start}
          onChange={(e) => {
            setPath(e.target.value);
            setError(null);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              submit();
            }
          }}
        />
        {error && (
          <p className="note bad" role="alert">
            {error}
          </p>
        )}
        <div className={`pathdlg__lists${save ? '' : ' pathdlg__lists--two'}`}>
          <FileList
            label="Shows du dossier"
            name={listing ? `Shows du dossier ${listing.folder}` : 'Shows du dossier'}
            folder={listing?.folder ?? ''}
            empty={listing ? 'Aucun show dans ce dossier.' : 'Lecture…'}
            items={files}
            pick={setPath}
            use={submit}
            busy={busy}
          />
          {!save && <FileList label="Shows récents" name="Shows récents" folder="" empty="Aucun show récent." items={recents} pick={setPath} use={submit} busy={busy} />}
        </div>
        {listing?.more && <p className="note">D'autres fichiers ne sont pas listés : tape le nom du fichier.</p>}
      </div>
      <div className="dialog__foot">
        <button className="btn" onClick={close}>
          Annuler
        </button>
        <button className="btn btn--gold" disabled={!start || busy || !path.trim()} onClick={() => submit()}>
          {save ? 'Enregistrer' : 'Ouvrir'}
        </button>
      </div>
    </DialogFrame>
  );
}

/** The chooser while one is asked. */
export function ShowPathChooser() {
  const request = useUiStore((s) => s.pathAsk);
  if (!request) return null;
  return <ShowPathDialog request={request} close={() => useUiStore.getState().askPath(null)} />;
}
