// The menu bar's model: the page actions of each menu, in table order, as
// their state is now.
import { useShallow } from 'zustand/react/shallow';
import { useEngineStore } from '../stores/engineStore';
import { useProgrammerStore } from '../stores/programmerStore';
import { useUiStore } from '../stores/uiStore';
import { menuItem, menuNames, pageActions, type MenuEntry, type MenuItem } from './pageActions';
import { shortcutLabel } from './platform';
import { useRecentStore } from '../stores/recentStore';

export type { MenuEntry } from './pageActions';
interface Menu { label: string; items: MenuEntry[] }

export const isUnavailable = (i: MenuItem): boolean => !!i.soon || (!i.run && !i.sub);

/** Every menu with its entries, read from the stores now. */
export function buildMenus(): Menu[] {
  return menuNames.map((label) => {
    const items: MenuEntry[] = [];
    for (const a of pageActions) {
      if (a.menu !== label) continue;
      if (a.sepBefore && items.length) items.push('sep');
      items.push(menuItem(a, shortcutLabel));
    }
    return { label, items };
  });
}

export function useMenus(): Menu[] {
  // Only what the labels and checks show; the status poll does not redraw the menus.
  useUiStore(useShallow((s) => [s.mode, s.view, s.scEdit, s.execSel]));
  useEngineStore(useShallow((s) => [s.frozen, s.blackout]));
  useProgrammerStore((s) => s.selected);
  useRecentStore(useShallow((s) => [s.recent, s.templates]));
  return buildMenus();
}
