// The application keyboard commands: Escape, Space (the big GO) and the
// Ctrl (Cmd) keys of the page actions.
import { useProgrammerStore } from '../stores/programmerStore';
import { anyDialogOpen, useUiStore } from '../stores/uiStore';
import { actionOfKey, canRun } from './pageActions';
import { bigGo } from './playback';

export { askClearAllExecutors, askNewShow, toggleFullscreen } from './shellActions';

function inField(target: EventTarget | null): boolean {
  const el = target as Element | null;
  return !!el && typeof el.closest === 'function' && !!el.closest('input, select, textarea');
}

export function handleAppKey(e: KeyboardEvent): void {
  if (inField(e.target) || anyDialogOpen() || useUiStore.getState().menuOpen) return;
  if (e.key === 'Escape') {
    useProgrammerStore.getState().select([]);
    return;
  }
  const mod = e.ctrlKey || e.metaKey;
  if ((e.key === ' ' || e.code === 'Space') && !mod) {
    e.preventDefault();
    bigGo();
    return;
  }
  if (!mod || e.altKey) return;
  const action = actionOfKey(e.key.toLowerCase(), e.shiftKey);
  if (!action) return;
  e.preventDefault();
  if (canRun(action)) action.run!();
}
