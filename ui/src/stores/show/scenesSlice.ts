// Scenes, the executors' cue lists, the position pool and the user shortcuts
// of the document; the edits that take the programmer read the programmer store.
import { mergeAutoPage, type AutoOptions, type AutoResult } from '../../model/autoProgram';
import * as scenes from '../../model/sceneEdits';
import type { Scene } from '../../model/show';
import { selectedEntries, useProgrammerStore } from '../programmerStore';
import { showKit, type ShowSlice } from './kit';

export type RecordSceneOptions = scenes.RecordOptions & { clear?: boolean };
export type { PoolItem, BuildExecutorOptions } from '../../model/sceneEdits';

export interface ScenesSlice {
  recordScene(o: RecordSceneOptions): number;
  updateScene(id: number, changes: Partial<Scene>): void;
  updateSceneFromProgrammer(id: number): void;
  deleteScene(id: number): void;
  duplicateScene(id: number): number;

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

  recordPosition(slot: number): boolean;
  deletePosition(slot: number): void;

  autoProgram(options: AutoOptions, freshStart?: boolean, matrixWanted?: boolean): AutoResult;

  setShortcut(key: string, target: unknown): void;
  clearShortcutOf(target: unknown): void;
  clearShortcuts(): void;
}

export const scenesSlice: ShowSlice<ScenesSlice> = (set, get) => {
  const { commit, commitIf } = showKit(set, get);
  const programmer = () => {
    const { values, effects, matrix } = useProgrammerStore.getState();
    return { values, effects, matrix };
  };

  return {
    // ---- scenes ----

    recordScene({ clear, ...o }) {
      const { show, id } = scenes.recordScene(get().show, programmer(), o);
      commit(show);
      useProgrammerStore.setState({ editing: null });
      if (clear) useProgrammerStore.getState().clearProgrammer();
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
      const edit = scenes.buildExecutor(get().show, selectedEntries(), useProgrammerStore.getState().values, o);
      if (!edit) return null;
      commit(edit.show);
      return { exec: edit.exec, count: edit.count };
    },

    // ---- position pool ----

    recordPosition(slot) {
      const show = scenes.recordPosition(get().show, selectedEntries(), useProgrammerStore.getState().values, slot);
      commitIf(show);
      return show !== null;
    },

    deletePosition(slot) {
      commitIf(scenes.deletePosition(get().show, slot));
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
