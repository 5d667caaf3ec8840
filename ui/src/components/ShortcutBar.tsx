// The bar of the shortcut assignment mode, with the key badges on the
// elements that have a key. Mounted once: it also installs the shortcut keys.
import { useEffect, useState } from 'react';
import { describeTarget, displayKey, keyOfTarget } from '../model/shortcuts';
import { useShowStore } from '../stores/showStore';
import { useUiStore } from '../stores/uiStore';
import { installShortcutListeners } from './userShortcuts';
import '../styles/shortcuts.css';

interface Badge { key: string; text: string; x: number; y: number; chosen: boolean }

const BADGE_REFRESH_MS = 250;

function measureBadges(shortcuts: Record<string, unknown>, chosen: string | null): Badge[] {
  const out: Badge[] = [];
  for (const [key, target] of Object.entries(shortcuts)) {
    if (typeof target !== 'string') continue;
    document.querySelectorAll<HTMLElement>(`[data-sc="${CSS.escape(target)}"]`).forEach((el, i) => {
      const r = el.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) return;
      out.push({ key: `${key}#${i}`, text: displayKey(key), x: r.right - 3, y: r.top + 3, chosen: target === chosen });
    });
  }
  return out;
}

export function ShortcutBar() {
  const scEdit = useUiStore((s) => s.scEdit);
  useEffect(installShortcutListeners, []);
  useEffect(() => {
    document.body.classList.toggle('sc-edit', scEdit);
    return () => document.body.classList.remove('sc-edit');
  }, [scEdit]);
  return scEdit ? <AssignBar /> : null;
}

function AssignBar() {
  const show = useShowStore((s) => s.show);
  const clearShortcuts = useShowStore((s) => s.clearShortcuts);
  const scSel = useUiStore((s) => s.scSel);
  const setScEdit = useUiStore((s) => s.setScEdit);
  const ask = useUiStore((s) => s.ask);
  const chosen = typeof scSel === 'string' && scSel ? scSel : null;
  const shortcuts = show.shortcuts ?? {};
  const count = Object.keys(shortcuts).length;
  const [badges, setBadges] = useState<Badge[]>([]);

  useEffect(() => {
    const refresh = () => setBadges(measureBadges(shortcuts, chosen));
    refresh();
    const t = setInterval(refresh, BADGE_REFRESH_MS);
    return () => clearInterval(t);
  }, [shortcuts, chosen]);

  // The chosen target's elements get the strong mark.
  useEffect(() => {
    if (!chosen) return;
    const els = document.querySelectorAll<HTMLElement>(`[data-sc="${CSS.escape(chosen)}"]`);
    els.forEach((el) => el.classList.add('sc-chosen'));
    return () => els.forEach((el) => el.classList.remove('sc-chosen'));
  }, [chosen, show]);

  const key = keyOfTarget(show, chosen);
  return (
    <>
      <div className="scbar" role="status">
        <span className="scbar__sign">⌨</span>
        <span className="scbar__text">
          {!chosen ? (
            'Raccourcis clavier : clique un bouton entouré, puis appuie sur une touche'
          ) : (
            <>
              <b>{describeTarget(show, chosen)}</b> :{' '}
              {key ? (
                <>
                  touche <span className="scbar__key">{displayKey(key)}</span> · appuie sur une autre touche pour changer, Suppr pour retirer
                </>
              ) : (
                'appuie sur une touche'
              )}
            </>
          )}
        </span>
        <span className="grow" />
        <span className="muted small">
          {count} raccourci{count > 1 ? 's' : ''}
        </span>
        <button
          className="btn btn--xs"
          disabled={count === 0}
          onClick={() => ask({ text: `Retirer les ${count} raccourcis clavier de ce show ?`, ok: 'Tout retirer', danger: true, action: clearShortcuts })}
        >
          Tout retirer
        </button>
        <button className="btn btn--xs btn--gold" onClick={() => setScEdit(false)}>
          Terminer
        </button>
      </div>
      {badges.map((b) => (
        <span key={b.key} className={`scbadge${b.chosen ? ' scbadge--chosen' : ''}`} style={{ left: b.x, top: b.y }}>
          {b.text}
        </span>
      ))}
    </>
  );
}
