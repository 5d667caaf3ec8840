// A context menu closes on a mouse press outside every context menu and on
// Escape. Both are taken once they have reached the window, after the page's
// own handlers: a dialog beneath still sees the menu open, so that its
// backdrop press or its Escape then only closes the menu.
import { useEffect, useRef } from 'react';

interface MenuDismissOptions {
  /**
   * Escape is this menu's alone: taken on its way down and stopped there, so
   * that no other handler (the page's own Escape, which clears the selection) sees it.
   */
  ownEscape?: boolean;
}

export function useMenuDismiss(close: () => void, { ownEscape = false }: MenuDismissOptions = {}): void {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (!(e.target instanceof Element) || !e.target.closest('.ctxmenu')) latest.current();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      if (ownEscape) e.stopPropagation();
      latest.current();
    };
    window.addEventListener('mousedown', down);
    window.addEventListener('keydown', key, ownEscape);
    return () => {
      window.removeEventListener('mousedown', down);
      window.removeEventListener('keydown', key, ownEscape);
    };
  }, [ownEscape]);
}
