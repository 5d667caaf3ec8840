// Small helpers shared by the shell and the panels.
export const isMac: boolean = (() => {
  if (typeof navigator === 'undefined') return false;
  const p = navigator.platform || navigator.userAgent || '';
  return /Mac|iPhone|iPad/.test(p);
})();

export function shortcutLabel(key: string, shift = false, mac: boolean = isMac): string {
  const mod = mac ? '⌘' : 'Ctrl+';
  const sh = shift ? (mac ? '⇧' : 'Maj+') : '';
  return `${mod}${sh}${key.toUpperCase()}`;
}

/** "s" when the count is above 1. */
export const plural = (n: number): string => (n > 1 ? 's' : '');

export const countLabel = (n: number, word: string): string => `${n} ${word}${plural(n)}`;
