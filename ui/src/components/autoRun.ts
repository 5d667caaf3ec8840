// A run of the automatic programming from the dialog: the backup first, and
// only once it is taken, the page. Nothing is replaced without a backup.
import { errorText } from '../api/commandClient';
import type { AutoOptions } from '../model/autoProgram';
import { resultToast } from '../model/autoDialog';
import type { Zone } from '../model/plan';
import { api } from '../stores/client';
import { useShowStore } from '../stores/showStore';
import { useUiStore } from '../stores/uiStore';
import { tubesActive, useEngineStore } from '../stores/engineStore';

/**
 * Backs up, then generates, and gives the result's message for the caller to
 * show once its dialog has closed; null (with a toast, nothing changed) when
 * the backup failed.
 */
export async function runAutoProgram(options: AutoOptions, fresh: boolean, zone: Zone | undefined): Promise<string | null> {
  const ui = useUiStore.getState();
  try {
    await api.backupShow('avant-generation');
  } catch (e) {
    ui.showToast(`Programmation non lancée : ${errorText(e)}`);
    return null;
  }
  if (fresh) useEngineStore.getState().resetExecutors();
  const used: AutoOptions = { ...options };
  if (zone) used.zone = zone.id;
  else delete used.zone;
  const result = useShowStore.getState().autoProgram(used, fresh, tubesActive());
  return resultToast(result);
}
