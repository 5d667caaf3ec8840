// Scenes, the executors' cue lists, the position pool and the user shortcuts
// of the document. The edits made from the programmer (recording a scene or a
// position, building an executor) are the show-and-programmer actions'.
import { mergeAutoPage } from '../../model/autoProgram';
import * as scenes from '../../model/sceneEdits';
import { showKit, type ShowSlice } from './kit';
import type { ScenesSlice } from './state';

export const scenesSlice: ShowSlice<ScenesSlice> = (set, get) => {
  const { commit, commitIf } = showKit(set, get);

  return {
    // ---- scenes ----

    updateScene(id, changes) {
      commitIf(scenes.updateScene(get().show, id, changes));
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

    // ---- position pool ----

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
