// What start-up found unreadable among the working show and the saved plans,
// said once on the page as the splash goes: where each was kept, or that it
// could not be moved and is not written over.
import type { DamagedFile } from '../api/types';
import { api, logIgnored } from '../stores/client';
import { useUiStore } from '../stores/uiStore';

/** Long enough to read a path in it. */
export const DAMAGED_TOAST_MS = 12000;

function sentence(d: DamagedFile): string {
  if (d.kind === 'plans') {
    return d.keptAs !== null
      ? `Les plans enregistrés étaient illisibles : ils ont été mis de côté dans « ${d.keptAs} ».`
      : `Les plans enregistrés sont illisibles et n'ont pas pu être mis de côté (${d.error ?? ''}) : ils restent dans « ${d.file} » et ne seront pas remplacés.`;
  }
  return d.keptAs !== null
    ? `Le show de travail était illisible : il a été mis de côté dans « ${d.keptAs} ».`
    : `Le show de travail est illisible et n'a pas pu être mis de côté (${d.error ?? ''}) : il reste dans « ${d.file} » et ne sera pas remplacé ; les modifications ne sont pas enregistrées.`;
}

/** The one message for what start-up found, or null when all was readable. */
export function damagedFilesText(list: readonly DamagedFile[]): string | null {
  return list.length === 0 ? null : list.map(sentence).join(' ');
}

/** Asks at once; says it when `shown` (the splash gone) has settled. */
export function tellDamagedFiles(shown: Promise<unknown>): void {
  const found = api.damagedFiles().catch((e) => {
    logIgnored('damaged_files', e);
    return [] as DamagedFile[];
  });
  void Promise.all([found, shown.catch(() => undefined)]).then(([list]) => {
    const text = damagedFilesText(list);
    if (text !== null) useUiStore.getState().showToast(text, DAMAGED_TOAST_MS);
  });
}
