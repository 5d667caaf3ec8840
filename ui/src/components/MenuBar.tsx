// The menu bar of the top bar: seven drop-down menus with submenus.
import { useEffect, useRef, useState } from 'react';
import { isUnavailable, useMenus, type MenuEntry } from './menus';
import { useUiStore } from '../stores/uiStore';
import { useRecentStore } from '../stores/recentStore';

function MenuDropdown({ items, close }: { items: MenuEntry[]; close: () => void }) {
  const [openSub, setOpenSub] = useState<number | null>(null);
  return (
    <div className="mdrop" role="menu">
      {items.map((it, i) => {
        if (it === 'sep') return <div key={i} className="mdrop__sep" role="separator" />;
        const off = isUnavailable(it);
        const hasSub = !!it.sub;
        return (
          <div key={i} className="mdrop__row">
            <div
              className={`mdrop__item${off && !hasSub ? ' mdrop__item--off' : ''}`}
              role="menuitem"
              aria-disabled={off || undefined}
              aria-haspopup={hasSub || undefined}
              title={it.title}
              onMouseEnter={() => setOpenSub(hasSub ? i : null)}
              onClick={() => {
                if (hasSub) {
                  setOpenSub(i);
                  return;
                }
                if (off) return;
                close();
                it.run?.();
              }}
            >
              <span className="mdrop__check">{it.checked ? '✓' : ''}</span>
              <span className="mdrop__label">{it.label}</span>
              {it.soon && <span className="mdrop__soon">bientôt</span>}
              {!it.soon && it.shortcut && <span className="mdrop__key">{it.shortcut}</span>}
              {hasSub && <span className="mdrop__arrow">▸</span>}
              {it.remove && (
                <button
                  className="mdrop__remove"
                  title="Supprimer"
                  aria-label={`Supprimer ${it.label}`}
                  onClick={(e) => {
                    e.stopPropagation();
                    close();
                    it.remove?.();
                  }}
                >
                  ✕
                </button>
              )}
            </div>
            {hasSub && openSub === i && it.sub!.length > 0 && (
              <div className="mdrop__subwrap">
                <MenuDropdown items={it.sub!} close={close} />
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}

export function MenuBar() {
  const menus = useMenus();
  const [open, setOpen] = useState<number | null>(null);
  const bar = useRef<HTMLElement>(null);

  const show = (i: number | null) => {
    if (i !== null && menus[i]?.label === 'Show') void useRecentStore.getState().refresh();
    setOpen(i);
  };

  // The open menu takes its keys from here on (shown as `data-keys` on the bar).
  const [keysFor, setKeysFor] = useState<number | null>(null);
  useEffect(() => {
    useUiStore.getState().setMenuOpen(open !== null);
    setKeysFor(open);
    if (open === null) return;
    const onDown = (e: MouseEvent) => {
      if (bar.current && !bar.current.contains(e.target as Node)) setOpen(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(null);
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);
  useEffect(() => () => useUiStore.getState().setMenuOpen(false), []);

  return (
    <nav className="menubar" aria-label="Menus" ref={bar} data-keys={keysFor !== null && keysFor === open ? 'on' : undefined}>
      {menus.map((m, i) => (
        <div className="menu" key={m.label}>
          <button
            className={`menu__item${open === i ? ' menu__item--open' : ''}`}
            aria-haspopup="menu"
            aria-expanded={open === i}
            onClick={() => show(open === i ? null : i)}
            onMouseEnter={() => {
              if (open !== null && open !== i) show(i);
            }}
          >
            {m.label}
          </button>
          {open === i && <MenuDropdown items={m.items} close={() => setOpen(null)} />}
        </div>
      ))}
    </nav>
  );
}
