// The programmer as sent to the engine: the fixtures picked, the values,
// effects and matrix look they hold, and the scene they were loaded from.
// Every change sends its engine command at once. The document is read
// through the show store; the edits that change both (scenes, positions, the
// patch) are in showAndProgrammer.ts.
import { create } from 'zustand';
import type { EffectSpec, MatrixLook, ValueChange } from '../api/types';
import { resolveFollow } from '../model/matrix';
import * as prog from '../model/programmerEdits';
import { positionValues } from '../model/sceneEdits';
import { expandFixtures, scenesOf, type FixtureEntry } from '../model/show';
import { quiet } from './client';
import { cueValues, validFixtureIds } from './engineRecords';
import { useShowStore } from './showStore';
import { bindSyncSource } from './showSync';

export type Values = prog.Values;
type SelectMode = 'set' | 'add' | 'toggle' | string;

interface ProgrammerState {
  selected: number[];
  values: Values;
  effects: EffectSpec[];
  matrix: MatrixLook | null;
  /** The scene the programmer was loaded from, while it is being edited. */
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
  /** Puts a scene's look in the programmer to edit it, and sends it. */
  loadScene(id: number): void;
  /** Sends the stored position of the slot to the selected fixtures that have one. */
  applyPosition(slot: number): void;
}

/** The programmer's state when nothing is picked or held. */
export const emptyProgrammer = (): Pick<ProgrammerState, 'selected' | 'values' | 'effects' | 'matrix' | 'editing'> => ({
  selected: [],
  values: {},
  effects: [],
  matrix: null,
  editing: null,
});

const show = () => useShowStore.getState().show;
const entries = (): FixtureEntry[] => expandFixtures(show());

export const useProgrammerStore = create<ProgrammerState>()((set, get) => {
  const setEffects = (effects: EffectSpec[]): void => {
    set({ effects });
    quiet.setEffects(effects);
  };

  return {
    ...emptyProgrammer(),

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
      const edit = prog.setValueIn(get().values, show(), ids ?? get().selected, attr, value);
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
      quiet.setMatrix(look ? resolveFollow(look, show()) : null);
    },

    pulse(attr, value, ms) {
      const sel = get().selected;
      if (!sel.length) return;
      quiet.pulseAttr([...sel], attr, value, ms);
    },

    applyColor(hex) {
      const map = prog.colorMapFor(show(), get().selected, hex);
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

    // ---- a scene's look ----

    loadScene(id) {
      const { show: doc, tubeCount } = useShowStore.getState();
      const s = scenesOf(doc).find((x) => x.id === id);
      if (!s) return;
      const values = { ...(s.values ?? {}) };
      const effects: EffectSpec[] = structuredClone(Array.isArray(s.effects) ? s.effects : []);
      const matrix = s.matrix ? structuredClone(s.matrix) : null;
      set({ values, effects, matrix, editing: id });
      quiet.clearValues(null);
      quiet.setMatrix(matrix ? resolveFollow(matrix, doc) : null);
      // One bad value in a file must not make the engine refuse the whole
      // scene: values go out as the sync sends cues, rounded and clamped.
      const changes: ValueChange[] = cueValues(values, validFixtureIds(doc, tubeCount));
      quiet.setValues(changes);
      quiet.setEffects(effects);
    },

    applyPosition(slot) {
      const map = positionValues(show(), slot, get().selected);
      if (map) get().setValues(map);
    },
  };
});

/** The selected expanded entries, in selection order. */
export function selectedEntries(): FixtureEntry[] {
  const byId = new Map(entries().map((e) => [e.id, e]));
  return useProgrammerStore
    .getState()
    .selected.map((id) => byId.get(id))
    .filter((e): e is FixtureEntry => !!e);
}

bindSyncSource({ matrix: () => useProgrammerStore.getState().matrix });
