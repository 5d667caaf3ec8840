// True exactly while a menu of the menu bar is open; the keyboard commands stand back then.
export let menuOpen = false;

export function setMenuOpen(open: boolean): void {
  menuOpen = open;
}
