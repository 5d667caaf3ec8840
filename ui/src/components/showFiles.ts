// Show files, templates and backups from the page's side: when each backend
// command is called, what is asked first, and the one-line report.
import { errorText } from '../api/commandClient';
import type { FileStatus } from '../api/types';
import { api, logIgnored } from '../stores/client';
import { useRecentStore } from '../stores/recentStore';
import { loadShowFrom } from '../stores/showAndProgrammer';
import { useShowStore } from '../stores/showStore';
import { reportSyncFailuresTo, syncFailure } from '../stores/showSync';
import { useUiStore } from '../stores/uiStore';
import { useEngineStore } from '../stores/engineStore';
import type { ShowDocument } from '../stores/deps';
import { nativeWindow } from './hostWindow';
import { plural } from './platform';

// ---- messages ----

export function notify(text: string): void {
  useUiStore.getState().showToast(text);
}

export function toastError(action: string): (e: unknown) => void {
  return (e) => notify(`${action} : ${errorText(e)}`);
}

/** Writes a new file status into the stored status at once (nothing before the first status). */
function setFileStatus(file: FileStatus): void {
  const st = useEngineStore.getState().status;
  if (st) useEngineStore.getState().setStatus({ ...st, file });
}

const fileStatus = (): FileStatus | null => useEngineStore.getState().status?.file ?? null;
const show = (): ShowDocument => useShowStore.getState().show;
const showName = (): string => show().name ?? '';

/** The last component of a path, without a final ".brivane" of any case. */
export function fileStem(path: string): string {
  const last = path.split(/[/\\]/).pop() ?? '';
  return last.replace(/\.brivane$/i, '');
}

// While the backend refuses the show, its last edits are in no file and no
// backup: the show counts as unsaved, and the question says so.
reportSyncFailuresTo((message) => notify(`Show non enregistré : ${message}`));

export function confirmUnsaved(verb: string, action: () => void): void {
  const f = fileStatus();
  const failure = syncFailure();
  if ((!f || !f.dirty) && failure === null) {
    action();
    return;
  }
  const copy = failure === null
    ? 'Une copie reste dans les sauvegardes automatiques.'
    : `Les dernières modifications ne sont dans aucun fichier ni aucune sauvegarde (Show non enregistré : ${failure}).`;
  const text = f?.path
    ? `Le show « ${showName()} » a des modifications non enregistrées dans ${f.fileName}.brivane. ${verb} quand même ? ${copy}`
    : `Le show actuel n'est enregistré dans aucun fichier. ${verb} quand même ? ${copy}`;
  useUiStore.getState().ask({ text, ok: verb, danger: true, action });
}

// ---- show files ----

/**
 * Sends the pending edits before a save. A refusal is the working copy's
 * failure, shown as such (the top bar's mark): the save writes the page's
 * document whatever became of it, as it is just then that another file is
 * needed.
 */
async function syncBeforeSave(): Promise<void> {
  await useShowStore.getState().flush().catch((e) => logIgnored('set_show', e));
}

export async function saveShowTo(path: string | null): Promise<FileStatus> {
  if (path && showName() === 'Nouveau show') useShowStore.getState().setShowInfo({ name: fileStem(path) });
  await syncBeforeSave();
  const status = await api.saveShowFile(path, show());
  setFileStatus(status);
  await useRecentStore.getState().refresh();
  notify(`Show enregistré dans ${status.fileName}.brivane`);
  return status;
}

/**
 * Asks for a show file and uses it: the host's native dialog in the
 * program's window (a cancelled one does nothing), the page's own chooser in
 * a browser, which keeps a failed use's error in view.
 */
function chooseShowFile(save: boolean, failure: string, use: (path: string) => Promise<unknown>): Promise<void> {
  const name = save ? showName() : null;
  if (!nativeWindow) {
    useUiStore.getState().askPath({ save, name, failure, use });
    return Promise.resolve();
  }
  return api
    .chooseShowPath(save, name)
    .then((path) => (path ? use(path) : undefined))
    .then(() => {}, toastError(failure));
}

export function saveShowAs(): Promise<void> {
  return chooseShowFile(true, 'Enregistrement impossible', saveShowTo);
}

export async function saveShow(): Promise<void> {
  if (!fileStatus()?.path) return saveShowAs();
  try {
    await saveShowTo(null);
  } catch (e) {
    toastError('Enregistrement impossible')(e);
  }
}

export async function openShowPath(path: string): Promise<ShowDocument> {
  const doc = await api.openShowFile(path);
  const loaded = await loadShowFrom(doc);
  const status = await api.markShowClean(loaded);
  setFileStatus(status);
  await useRecentStore.getState().refresh();
  notify(`Show « ${loaded.name ?? ''} » ouvert.`);
  return loaded;
}

export function openShow(): void {
  confirmUnsaved('Ouvrir', () => void chooseShowFile(false, 'Ouverture impossible', openShowPath));
}

export function openRecentShow(path: string): void {
  confirmUnsaved('Ouvrir', () => {
    openShowPath(path).catch(toastError('Ouverture impossible'));
  });
}

export function clearRecentList(): void {
  api
    .clearRecentShows()
    .then(() => useRecentStore.getState().refresh())
    .catch(toastError('Liste non effacée'));
}

// ---- templates ----

export async function saveAsTemplate(name: string): Promise<string> {
  await syncBeforeSave();
  const stem = await api.saveTemplate(name, show());
  notify(`Modèle « ${stem} » enregistré.`);
  await useRecentStore.getState().refresh();
  return stem;
}

export function newFromTemplate(name: string): void {
  confirmUnsaved('Nouveau show', () => {
    (async () => {
      const doc = await api.loadTemplate(name);
      await api.forgetShowFile();
      const named = doc && typeof doc === 'object' && !Array.isArray(doc) ? { ...(doc as object), name: 'Nouveau show' } : doc;
      await loadShowFrom(named);
      setFileStatus(await api.showFileStatus());
      notify(`Nouveau show à partir du modèle « ${name} ».`);
    })().catch(toastError('Modèle illisible'));
  });
}

export function askDeleteTemplate(name: string): void {
  useUiStore.getState().ask({
    text: `Supprimer le modèle « ${name} » ?`,
    ok: 'Supprimer',
    danger: true,
    action: () => {
      api
        .deleteTemplate(name)
        .then(() => useRecentStore.getState().refresh())
        .then(() => notify(`Modèle « ${name} » supprimé.`))
        .catch(toastError('Suppression impossible'));
    },
  });
}

// ---- backups ----

export async function restoreBackupShow(id: string): Promise<ShowDocument> {
  const doc = await api.restoreBackup(id);
  const loaded = await loadShowFrom(doc);
  setFileStatus(await api.showFileStatus());
  const n = loaded.fixtures.length;
  notify(`Sauvegarde restaurée : « ${loaded.name ?? ''} », ${n} appareil${plural(n)}.`);
  return loaded;
}

export function forgetFile(): Promise<void> {
  return api.forgetShowFile().then(setFileStatus, (e) => logIgnored('forget_show_file', e));
}

// ---- formats ----

export function formatDate(ms: number): string {
  return new Date(ms).toLocaleString('fr-FR', { weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
}

export function formatDateSeconds(ms: number): string {
  return new Date(ms).toLocaleString('fr-FR', {
    weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit', second: '2-digit',
  });
}
