// Scenes, the executors' cue lists and the user shortcuts of the document.
import type { EffectSpec, ValueChange } from '../../api/types';
import { mergeAutoPage, type AutoOptions, type AutoResult } from '../../model/autoProgram';
import { resolveFollow } from '../../model/matrix';
import * as scenes from '../../model/sceneEdits';
import { scenesOf, type Scene } from '../../model/show';
import { quiet } from '../client';
import { cueValues, validFixtureIds } from '../engineRecords';
import { showKit, type ShowSlice } from './kit';

export type RecordSceneOptions = scenes.RecordOptions & { clear?: boolean };
export type { PoolItem, BuildExecutorOptions } from '../../model/sceneEdits';

export interface ScenesSlice {
  recordScene(o: RecordSceneOptions): number;
  updateScene(id: number, changes: Partial<Scene>): void;
  updateSceneFromProgrammer(id: number): void;
  deleteScene(id: number): void;
  duplicateScene(id: number): number;
  loadScene(id: number): void;

  addToExec(execId: number, sceneId: number): number;
  removeFromExec(execId: number, index: number): void;
  moveInExec(execId: number, index: number, delta: number): void;
  swapExecutors(a: number, b: number): void;
  setExecPriority(id: number, priority: number): void;
  setExecLive(id: number, kind: string | undefined): void;
  renameExecutor(id: number, name: string): void;
  clearExec(id: number): void;
  addExecutor(): number;
  removeLastExecutor(): boolean;
  clearAllExecutors(): void;
  buildExecutor(o: scenes.BuildExecutorOptions): { exec: number; count: number } | null;

  autoProgram(options: AutoOptions, freshStart?: boolean, matrixWanted?: boolean): AutoResult;

  setShortcut(key: string, target: unknown): void;
  clearShortcutOf(target: unknown): void;
  clearShortcuts(): void;
}

export const scenesSlice: ShowSlice<ScenesSlice> = (set, get) => {
  const { commit, commitIf, selectedEntries } = showKit(set, get);
  const programmer = () => ({ values: get().values, effects: get().effects, matrix: get().matrix });

  return {
    // ---- scenes ----

    recordScene({ clear, ...o }) {
      const { show, id } = scenes.recordScene(get().show, programmer(), o);
      commit(show, { editing: null });
      if (clear) get().clearProgrammer();
      return id;
    },

    updateScene(id, changes) {
      commitIf(scenes.updateScene(get().show, id, changes));
    },

    updateSceneFromProgrammer(id) {
      const look = scenes.lookOf(programmer());
      get().updateScene(id, { ...look, matrix: look.matrix });
    },

    deleteScene(id) {
      commitIf(scenes.deleteScene(get().show, id));
    },

    duplicateScene(id) {
      const edit = scenes.duplicateScene(get().show, id);
      if (!edit) return -1;
      commit(edit.show);
      return edit.id;
    },

    loadScene(id) {
      const s = scenesOf(get().show).find((x) => x.id === id);
      if (!s) return;
      const values = { ...(s.values ?? {}) };
      const effects: EffectSpec[] = structuredClone(Array.isArray(s.effects) ? s.effects : []);
      const matrix = s.matrix ? structuredClone(s.matrix) : null;
      set({ values, effects, matrix, editing: id });
      quiet.clearValues(null);
      quiet.setMatrix(matrix ? resolveFollow(matrix, get().show) : null);
      // One bad value in a file must not make the engine refuse the whole
      // scene: values go out as the sync sends cues, rounded and clamped.
      const changes: ValueChange[] = cueValues(values, validFixtureIds(get().show, get().tubeCount));
      quiet.setValues(changes);
      quiet.setEffects(effects);
    },

    // ---- executors ----

    addToExec(execId, sceneId) {
      const { show, index } = scenes.addToExec(get().show, execId, sceneId);
      commit(show);
      return index;
    },

    removeFromExec(execId, index) {
      commitIf(scenes.removeFromExec(get().show, execId, index));
    },

    moveInExec(execId, index, delta) {
      commitIf(scenes.moveInExec(get().show, execId, index, delta));
    },

    swapExecutors(a, b) {
      commit(scenes.swapExecutors(get().show, a, b));
    },

    setExecPriority(id, priority) {
      commit(scenes.setExecPriority(get().show, id, priority));
    },

    setExecLive(id, kind) {
      commit(scenes.setExecLive(get().show, id, kind));
    },

    renameExecutor(id, name) {
      commit(scenes.renameExecutor(get().show, id, name));
    },

    clearExec(id) {
      commit(scenes.clearExec(get().show, id));
    },

    addExecutor() {
      const { show, id } = scenes.addExecutor(get().show);
      commit(show);
      return id;
    },

    removeLastExecutor() {
      const show = scenes.removeLastExecutor(get().show);
      commitIf(show);
      return show !== null;
    },

    clearAllExecutors() {
      commit(scenes.clearAllExecutors(get().show));
    },

    buildExecutor(o) {
      const edit = scenes.buildExecutor(get().show, selectedEntries(), get().values, o);
      if (!edit) return null;
      commit(edit.show);
      return { exec: edit.exec, count: edit.count };
    },

    // ---- automatic programming ----

    autoProgram(options, freshStart = false, matrixWanted = true) {
      const result = mergeAutoPage(get().show, options, get().tubeCount > 0 && matrixWanted, freshStart);
      commit(result.show);
      return result;
    },

    // ---- user shortcuts ----

    setShortcut(key, target) {
      commit(scenes.setShortcut(get().show, key, target));
    },

    clearShortcutOf(target) {
      commit(scenes.clearShortcutOf(get().show, target));
    },

    clearShortcuts() {
      commit(scenes.clearShortcuts(get().show));
    },
  };
};
