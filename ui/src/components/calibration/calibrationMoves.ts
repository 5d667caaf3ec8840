// What the calibration sends through the stores: fixtures moved by the
// programmer, and the movement windows read from the show's calibration entries.
import { calibrationOf } from '../../model/aim';
import type { WindowRect } from '../../model/calibration';
import { homePointOf, type ShowDocument } from '../../model/show';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore } from '../../stores/programmerStore';
import { useUiStore } from '../../stores/uiStore';

export const show = () => useShowStore.getState().show;
export const store = useShowStore.getState;
export const programmer = useProgrammerStore.getState;
export const toast = (t: string) => useUiStore.getState().showToast(t);

/** The fixture's movement window, when its calibration holds a whole one. */
export const windowOf = (s: ShowDocument, id: number): WindowRect | undefined => {
  const w = calibrationOf(s, id)?.window;
  return Array.isArray(w) && w.length === 4 ? (w as WindowRect) : undefined;
};

/** Sends each fixture towards its home point by the programmer's "aim" attribute. */
export function aimAtHome(ids: number[]): void {
  const groups = new Map<number, number[]>();
  for (const id of ids) {
    const home = homePointOf(show(), id).id;
    groups.set(home, [...(groups.get(home) ?? []), id]);
  }
  for (const [point, members] of groups) programmer().setValue('aim', point, members);
}
