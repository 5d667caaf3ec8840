// A context menu closes on a press outside it or on Escape.
import { useEffect } from 'react';

export function useMenuDismiss(close: () => void): void {
  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (!(e.target instanceof Element) || !e.target.closest('.ctxmenu')) close();
    };
    const key = (e: KeyboardEvent) => e.key === 'Escape' && close();
    window.addEventListener('mousedown', down);
    window.addEventListener('keydown', key);
    return () => {
      window.removeEventListener('mousedown', down);
      window.removeEventListener('keydown', key);
    };
  }, [close]);
}
