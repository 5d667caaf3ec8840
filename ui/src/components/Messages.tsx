// The confirmation box, the about and shortcut-list box, and the toast.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { inApp } from '../api/commandClient';
import { logIgnored } from '../stores/client';
import { openDialogsKey, useUiStore } from '../stores/uiStore';
import { appVersion } from './hostWindow';
import { isMac, shortcutLabel } from './platform';
import { DialogHead } from './DialogHead';

/**
 * Listens to key-downs from the next task on: the key that opened a box
 * (Enter in a field, say) is still travelling to the window when React has
 * already mounted the box, and must not answer it.
 */
export function listenKeysAfter(onKey: (e: KeyboardEvent) => void, andThen?: () => void): () => void {
  let on = false;
  const t = setTimeout(() => {
    on = true;
    window.addEventListener('keydown', onKey);
    andThen?.();
  }, 0);
  return () => {
    clearTimeout(t);
    if (on) window.removeEventListener('keydown', onKey);
  };
}

// The update server's host, from the build's release address.
declare const __UPDATE_HOST__: string;
const UPDATE_HOST: string = __UPDATE_HOST__;

export function ConfirmDialog() {
  const confirm = useUiStore((s) => s.confirm);
  const close = useUiStore((s) => s.closeConfirm);
  const okRef = useRef<HTMLButtonElement>(null);
  const ran = useRef<unknown>(null);
  // The action runs once per request, whether by Enter or by the button.
  const accept = () => {
    if (!confirm || ran.current === confirm) return;
    ran.current = confirm;
    close();
    confirm.action();
  };
  useEffect(() => {
    if (!confirm) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        close();
      } else if (e.key === 'Enter') {
        e.preventDefault();
        accept();
      }
    };
    // Focused with the keys, from the next task on, so that the key that
    // opened the box (Enter in a field) does not press its button.
    return listenKeysAfter(onKey, () => okRef.current?.focus());
  }, [confirm, close]);
  if (!confirm) return null;
  return (
    <div className="overlay overlay--top" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="dialog dialog--small" role="alertdialog" aria-modal="true">
        <div className="dialog__body confirm__text">{confirm.text}</div>
        <div className="dialog__foot">
          <button className="btn" onClick={close}>
            Annuler
          </button>
          <button
            ref={okRef}
            className={`btn ${confirm.danger ? 'btn--dangerfill' : 'btn--gold'}`}
            onClick={accept}
          >
            {confirm.ok}
          </button>
        </div>
      </div>
    </div>
  );
}

const shortcutHelp = (): [string, string][] => [
  [shortcutLabel('n'), 'Nouveau show'],
  [shortcutLabel('o'), 'Ouvrir un show'],
  [shortcutLabel('s'), 'Enregistrer le show'],
  [shortcutLabel('s', true), 'Enregistrer sous…'],
  [shortcutLabel('a'), 'Tout sélectionner'],
  [shortcutLabel('i'), 'Inverser la sélection'],
  ['Échap', 'Désélectionner'],
  [shortcutLabel('k'), 'Vider le programmeur'],
  [shortcutLabel('a', true), 'Ajouter des appareils'],
  [shortcutLabel('p'), 'Patch DMX'],
  [shortcutLabel('t'), 'Tubes LED'],
  [shortcutLabel('l'), 'Passer en mode Live / Programmation'],
  ['Espace', 'GO sur l\'exécuteur choisi'],
  [shortcutLabel('r'), 'Enregistrer la scène'],
  [shortcutLabel('e'), 'Exécuteurs (ordre des scènes)'],
  ['Clic droit sur un exécuteur', 'Ses scènes, couper, vider'],
  [shortcutLabel('b'), 'Blackout'],
  [shortcutLabel('f', true), 'Plein écran'],
  [shortcutLabel('k', true), 'Assigner des raccourcis : clic sur un bouton, puis une touche'],
  ['Maj + clic', 'Ajouter ou retirer un appareil de la sélection'],
  ['Glisser', 'Déplacer les appareils sélectionnés dans la vue du ciel'],
];

export function InfoDialog() {
  const info = useUiStore((s) => s.info);
  const setInfo = useUiStore((s) => s.setInfo);
  const [version, setVersion] = useState('…');
  useEffect(() => {
    if (info !== 'about') return;
    if (!inApp) {
      setVersion('dev');
      return;
    }
    let live = true;
    appVersion()
      .then((v) => live && setVersion(v))
      .catch((e) => logIgnored('get_version', e));
    return () => {
      live = false;
    };
  }, [info]);
  // Which box takes its keys yet (shown as `data-keys`).
  const [keysFor, setKeysFor] = useState<typeof info>(null);
  useEffect(() => {
    if (!info) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !useUiStore.getState().confirm) setInfo(null);
    };
    return listenKeysAfter(onKey, () => setKeysFor(info));
  }, [info, setInfo]);
  if (!info) return null;
  const about = info === 'about';
  return (
    <div className="overlay" data-keys={keysFor === info ? 'on' : undefined} onMouseDown={(e) => e.target === e.currentTarget && setInfo(null)}>
      <div className="dialog dialog--small" role="dialog" aria-modal="true" aria-label={about ? 'Brivane DMX' : 'Raccourcis clavier'}>
        <DialogHead title={about ? 'Brivane DMX' : 'Raccourcis clavier'} close={() => setInfo(null)} />
        <div className="dialog__body">
          {about ? (
            <>
              <p>Le logiciel lumière de la sono Brivane Event. Sortie Art-Net : un boîtier pour les lumières, un pour les tubes LED.</p>
              <p className="small muted">
                Version {version} · mises à jour depuis {UPDATE_HOST} (Réglages › Rechercher une mise à jour…).
              </p>
            </>
          ) : (
            <>
              <div className="keys">
                {shortcutHelp().map(([k, d]) => (
                  <div className="keys__row" key={k + d}>
                    <span className="kbd">{k}</span>
                    <span>{d}</span>
                  </div>
                ))}
              </div>
              <p className="note">{isMac ? '⌘ = touche Commande, ⇧ = Maj.' : 'Sur Mac, Ctrl devient ⌘.'}</p>
            </>
          )}
        </div>
      </div>
    </div>
  );
}

const TOAST_MS = 2600;

/** The room the dialogs leave at the bottom of the window while a toast there would cover one of them. */
const TOAST_ROOM = '--toast-room';
/** Free space kept between the toast and a dialog. */
const TOAST_GAP = 8;

/**
 * Lays the toast out clear of the open dialogs: it stands at the bottom of
 * the window, and when a dialog reaches down to it the dialogs make room
 * above it (its buttons are never covered). Measured on the dialogs as they
 * lie without that room, so the room does not undo itself.
 */
function keepClearOfDialogs(toast: HTMLElement): () => void {
  const root = document.documentElement;
  const dialogs = () => [...document.querySelectorAll<HTMLElement>('.overlay > .dialog')];
  const place = () => {
    root.style.removeProperty(TOAST_ROOM);
    const t = toast.getBoundingClientRect();
    const covers = dialogs().some((d) => {
      const r = d.getBoundingClientRect();
      return r.left < t.right + TOAST_GAP && t.left - TOAST_GAP < r.right && r.top < t.bottom + TOAST_GAP && t.top - TOAST_GAP < r.bottom;
    });
    if (covers) root.style.setProperty(TOAST_ROOM, `${Math.ceil(window.innerHeight - t.top + TOAST_GAP)}px`);
  };
  place();
  const watch = new ResizeObserver(place);
  watch.observe(toast);
  for (const d of dialogs()) watch.observe(d);
  return () => {
    watch.disconnect();
    root.style.removeProperty(TOAST_ROOM);
  };
}

export function Toast() {
  const toast = useUiStore((s) => s.toast);
  const dialogs = useUiStore(openDialogsKey);
  const [text, setText] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!toast) return;
    setText(toast.text);
    const t = setTimeout(() => setText(null), toast.ms ?? TOAST_MS);
    return () => clearTimeout(t);
  }, [toast]);
  useLayoutEffect(() => {
    if (text === null || !dialogs || !box.current) return;
    return keepClearOfDialogs(box.current);
  }, [text, dialogs]);
  if (text === null) return null;
  return (
    <div ref={box} className={`toast${dialogs ? ' toast--dialog' : ''}`} role="status">
      {text}
    </div>
  );
}
