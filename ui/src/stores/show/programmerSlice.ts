// The selection and the programmer: every change sends its engine command at once.
import type { EffectSpec, MatrixLook } from '../../api/types';
import { resolveFollow } from '../../model/matrix';
import * as prog from '../../model/programmerEdits';
import * as pool from '../../model/sceneEdits';
import { quiet } from '../client';
import { showKit, type ShowSlice } from './kit';

export type Values = prog.Values;
export type SelectMode = 'set' | 'add' | 'toggle' | string;

export interface ProgrammerSlice {
  selected: number[];
  values: Values;
  effects: EffectSpec[];
  matrix: MatrixLook | null;
  editing: number | null;

  select(ids: number[], mode?: SelectMode): void;
  selectAll(): void;
  invertSelection(): void;

  setValue(attr: string, value: number, ids?: number[]): void;
  setValues(map: Record<number, Record<string, number>>): void;
  releaseAttrs(attrs: string[]): void;
  clearProgrammer(selectedOnly?: boolean): void;
  setMatrix(look: MatrixLook | null): void;
  pulse(attr: string, value: number, ms: number): void;
  applyColor(hex: string): number;
  aimAt(pointId: number): void;
  toggleEffect(kind: string): 'on' | 'off' | 'none';
  updateEffect(index: number, changes: Partial<EffectSpec>): void;
  removeEffect(index: number): void;

  recordPosition(slot: number): boolean;
  applyPosition(slot: number): void;
  deletePosition(slot: number): void;
}

export const programmerSlice: ShowSlice<ProgrammerSlice> = (set, get) => {
  const { commitIf, entries, selectedEntries } = showKit(set, get);
  const setEffects = (effects: EffectSpec[]): void => {
    set({ effects });
    quiet.setEffects(effects);
  };

  return {
    selected: [],
    values: {},
    effects: [],
    matrix: null,
    editing: null,

    // ---- selection ----

    select(ids, mode = 'set') {
      const cur = get().selected;
      if (mode === 'set') set({ selected: [...ids] });
      else if (mode === 'add') set({ selected: [...cur, ...ids.filter((id, i) => !cur.includes(id) && ids.indexOf(id) === i)] });
      else set({ selected: [...cur.filter((id) => !ids.includes(id)), ...ids.filter((id) => !cur.includes(id))] });
    },

    selectAll() {
      set({ selected: entries().map((e) => e.id) });
    },

    invertSelection() {
      const cur = new Set(get().selected);
      set({ selected: entries().filter((e) => !cur.has(e.id)).map((e) => e.id) });
    },

    // ---- values ----

    setValue(attr, value, ids) {
      const edit = prog.setValueIn(get().values, get().show, ids ?? get().selected, attr, value);
      if (!edit) return;
      // Sent first: the command leaves before the views re-render.
      quiet.setValues(edit.changes);
      set({ values: edit.values });
    },

    setValues(map) {
      const edit = prog.setValuesIn(get().values, map);
      quiet.setValues(edit.changes);
      set({ values: edit.values });
    },

    releaseAttrs(attrs) {
      const edit = prog.releaseAttrsIn(get().values, get().selected, attrs);
      if (!edit.changes.length) return;
      set({ values: edit.values });
      quiet.setValues(edit.changes);
    },

    clearProgrammer(selectedOnly = false) {
      if (!selectedOnly) {
        set({ values: {}, effects: [], matrix: null, editing: null });
        quiet.clearValues(null);
        quiet.setMatrix(null);
        return;
      }
      const sel = get().selected;
      set(prog.clearFixturesIn(get().values, get().effects, sel));
      quiet.clearValues([...sel]);
    },

    setMatrix(look) {
      set({ matrix: look });
      quiet.setMatrix(look ? resolveFollow(look, get().show) : null);
    },

    pulse(attr, value, ms) {
      const sel = get().selected;
      if (!sel.length) return;
      quiet.pulseAttr([...sel], attr, value, ms);
    },

    applyColor(hex) {
      const map = prog.colorMapFor(get().show, get().selected, hex);
      const n = Object.keys(map).length;
      if (n > 0) get().setValues(map);
      return n;
    },

    aimAt(pointId) {
      get().setValue('aim', pointId);
    },

    // ---- effects ----

    toggleEffect(kind) {
      const edit = prog.toggleEffectIn(get().effects, selectedEntries(), kind);
      if (!edit) return 'none';
      setEffects(edit.effects);
      return edit.result;
    },

    updateEffect(index, changes) {
      setEffects(get().effects.map((e, i) => (i === index ? { ...e, ...changes } : e)));
    },

    removeEffect(index) {
      setEffects(get().effects.filter((_, i) => i !== index));
    },

    // ---- position pool ----

    recordPosition(slot) {
      const show = pool.recordPosition(get().show, selectedEntries(), get().values, slot);
      commitIf(show);
      return show !== null;
    },

    applyPosition(slot) {
      const map = pool.positionValues(get().show, slot, get().selected);
      if (map) get().setValues(map);
    },

    deletePosition(slot) {
      commitIf(pool.deletePosition(get().show, slot));
    },
  };
};
