// What a user shortcut key performs, and the window listeners that catch the
// keys before every other handler (assignment mode, playing the keys).
import { describeTarget, displayKey, keyName, type ShortcutTarget } from '../model/shortcuts';
import { useShowStore } from '../stores/showStore';
import { holdFlash, isFlashHeld, letGoFlash } from './flashHold';
import { actionOfTarget } from './pageActions';
import { isTyping } from './typing';
import { useEngineStore } from '../stores/engineStore';
import { anyDialogOpen, useUiStore } from '../stores/uiStore';

// A shortcut key holds a flash as one holder among the strip's pointers and
// keys; every held flash is let go when the window loses focus, since the
// key-up will not come then.
export const SHORTCUT_HOLDER = 'shortcut';

function clickTarget(target: ShortcutTarget): void {
  const el = document.querySelector<HTMLElement>(`[data-sc="${CSS.escape(target)}"]`);
  if (el) {
    el.click();
    return;
  }
  const mode = target.startsWith('pool:') ? 'Programmation' : 'Live';
  useUiStore.getState().showToast(`« ${describeTarget(useShowStore.getState().show, target)} » n'est pas à l'écran : passe en mode ${mode} pour l'utiliser.`);
}

/** Performs a target for a key going down, or up. */
export function runShortcut(target: ShortcutTarget, down: boolean): void {
  const engine = useEngineStore.getState();
  const parts = target.split(':');
  if (parts[0] === 'exec' && parts[2] === 'flash') {
    const id = Number(parts[1]);
    if (!down) {
      letGoFlash(id, SHORTCUT_HOLDER);
      return;
    }
    const st = engine.status?.executors?.find((e) => e.id === id);
    const plays = !!st && (st.active || st.current !== null);
    if (plays && !isFlashHeld(id, SHORTCUT_HOLDER)) engine.execRelease(id);
    else holdFlash(id, SHORTCUT_HOLDER);
    return;
  }
  if (!down) return;
  if (parts[0] === 'cue') engine.execFire(Number(parts[1]), Number(parts[2]));
  else if (parts[0] === 'exec' && parts[2] === 'go') engine.execGo(Number(parts[1]));
  else if (parts[0] === 'exec' && parts[2] === 'stop') engine.execRelease(Number(parts[1]));
  else {
    // The fixed targets (grand GO, back, pause, tap, blackout) are page actions.
    const action = actionOfTarget(target);
    if (action) action.run!();
    else clickTarget(target);
  }
}

const targetOfKey = (name: string | null): ShortcutTarget | undefined => {
  if (name === null) return undefined;
  const t = useShowStore.getState().show.shortcuts?.[name];
  return typeof t === 'string' && t ? t : undefined;
};

function consume(e: Event): void {
  e.preventDefault();
  e.stopImmediatePropagation();
}

function assignKey(e: KeyboardEvent): void {
  const ui = useUiStore.getState();
  const shows = useShowStore.getState();
  if (e.key === 'Escape') {
    ui.setScEdit(false);
    return;
  }
  const chosen = typeof ui.scSel === 'string' && ui.scSel ? ui.scSel : null;
  if (!chosen) {
    ui.showToast('Clique d\'abord un bouton entouré, puis appuie sur une touche.');
    return;
  }
  if (e.key === 'Backspace' || e.key === 'Delete') {
    shows.clearShortcutOf(chosen);
    ui.showToast(`Raccourci retiré : ${describeTarget(shows.show, chosen)}`);
    return;
  }
  const name = keyName(e);
  if (name === null) {
    ui.showToast('Touche réservée (Espace = GO, Échap, Tab, Suppr, ou avec Cmd / Ctrl / Alt) : choisis-en une autre.');
    return;
  }
  const before = targetOfKey(name);
  shows.setShortcut(name, chosen);
  const show = useShowStore.getState().show;
  const instead = before && before !== chosen ? ` (à la place de ${describeTarget(show, before)})` : '';
  ui.showToast(`${displayKey(name)} → ${describeTarget(show, chosen)}${instead}`);
}

/** A key going down: assigned in assignment mode, else played when it holds a target. */
export function shortcutKeyDown(e: KeyboardEvent): void {
  if (useUiStore.getState().scEdit) {
    if (isTyping(e.target)) return;
    consume(e);
    assignKey(e);
    return;
  }
  if (isTyping(e.target) || anyDialogOpen()) return;
  const target = targetOfKey(keyName(e));
  if (!target) return;
  consume(e);
  if (!e.repeat) runShortcut(target, true);
}

export function shortcutKeyUp(e: KeyboardEvent): void {
  if (useUiStore.getState().scEdit) return;
  const target = targetOfKey(keyName(e));
  if (target) runShortcut(target, false);
}

function onPointer(e: Event): void {
  if (!useUiStore.getState().scEdit) return;
  const el = typeof Element !== 'undefined' && e.target instanceof Element ? e.target.closest<HTMLElement>('[data-sc]') : null;
  if (!el) return;
  consume(e);
  if (e.type === 'click') useUiStore.getState().setScSel(el.dataset.sc ?? null);
}

let installed = false;

/** Installs the listeners once for the life of the page. */
export function installShortcutListeners(): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  window.addEventListener('keydown', shortcutKeyDown, true);
  window.addEventListener('keyup', shortcutKeyUp, true);
  for (const type of ['pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click', 'contextmenu', 'dblclick']) {
    window.addEventListener(type, onPointer, true);
  }
}

