// The application keyboard commands: the page actions that Escape
// (deselect), Space (the big GO) and the Ctrl (Cmd) keys play.
import { anyDialogOpen, useUiStore } from '../stores/uiStore';
import { actionById, actionOfKey, canRun, type PageAction } from './pageActions';
import { isTyping } from './typing';

const play = (action: PageAction | undefined): void => {
  if (action && canRun(action)) action.run!();
};

export function handleAppKey(e: KeyboardEvent): void {
  if (isTyping(e.target) || anyDialogOpen() || useUiStore.getState().menuOpen) return;
  if (e.key === 'Escape') {
    play(actionById('deselect'));
    return;
  }
  const mod = e.ctrlKey || e.metaKey;
  if ((e.key === ' ' || e.code === 'Space') && !mod) {
    e.preventDefault();
    play(actionById('go'));
    return;
  }
  if (!mod || e.altKey) return;
  const action = actionOfKey(e.key.toLowerCase(), e.shiftKey);
  if (!action) return;
  e.preventDefault();
  play(action);
}
