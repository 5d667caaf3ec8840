// The room: places of the fixtures, plan elements, aim points, zones, calibration
// (its centre, taken from the programmer, is the show-and-programmer actions').
import * as room from '../../model/planEdits';
import type { ShowDocument } from '../../model/show';
import { scheduleShowSync, sendAimPoints } from '../showSync';
import { showKit, type ShowSlice } from './kit';
import type { PlanSlice } from './state';


export const planSlice: ShowSlice<PlanSlice> = (set, get) => {
  const { commit, commitIf } = showKit(set, get);
  /** While a point is dragged the engine gets the aim targets at once; the document syncs on release. */
  const dragged = (show: ShowDocument | null, commitNow: boolean): void => {
    if (!show) return;
    set({ show });
    sendAimPoints(show);
    if (commitNow) scheduleShowSync(show);
  };
  const withId = (edit: { show: ShowDocument; id: number }): number => {
    commit(edit.show);
    return edit.id;
  };

  return {
    moveFixtures(moves) {
      commitIf(room.moveFixtures(get().show, moves));
    },

    placeFixture(id, x, y, free) {
      commitIf(room.placeFixture(get().show, id, x, y, free));
    },

    setMount(id, changes) {
      commitIf(room.setMount(get().show, id, changes));
    },

    movePoint(id, x, y, commitNow) {
      dragged(room.movePoint(get().show, id, x, y), commitNow);
    },

    moveZone(id, x, y, commitNow) {
      dragged(room.moveZone(get().show, id, x, y), commitNow);
    },

    addPoint(name) {
      return withId(room.addPoint(get().show, name));
    },

    renamePoint(id, name) {
      commitIf(room.renamePoint(get().show, id, name));
    },

    deletePoint(id) {
      commitIf(room.deletePoint(get().show, id));
    },

    addZone(at) {
      return withId(room.addZone(get().show, at));
    },

    updateZone(id, changes) {
      commitIf(room.updateZone(get().show, id, changes));
    },

    removeZone(id) {
      commit(room.removeZone(get().show, id));
    },

    setZoneOf(ids, zoneId) {
      commit(room.setZoneOf(get().show, ids, zoneId));
    },

    setRoom(w, d) {
      commit(room.setRoom(get().show, w, d));
    },

    addItem(kind, shape, at) {
      return withId(room.addItem(get().show, kind, shape, at));
    },

    updateItem(id, changes, carried) {
      commitIf(room.updateItem(get().show, id, changes, carried));
    },

    removeItem(id) {
      commit(room.removeItem(get().show, id));
    },

    duplicateItem(id, mirror = false) {
      const edit = room.duplicateItem(get().show, id, mirror);
      return edit ? withId(edit) : 0;
    },

    applyPlan(plan, placements, centre) {
      commit(room.applyPlan(get().show, plan, placements, centre));
    },

    recallPlan(saved) {
      commit(room.recallPlan(get().show, saved));
    },

    setCalib(ids, changes) {
      commit(room.setCalib(get().show, ids, changes));
    },

    clearCalib(ids) {
      commit(room.clearCalib(get().show, ids));
    },
  };
};
