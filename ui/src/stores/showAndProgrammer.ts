// The edits that change the show and the programmer together: a new or
// loaded show empties the programmer, the patch's changes follow the
// programmer's fixtures, and scenes, positions, executors and the
// calibration's centre are made from its values. They stand above both
// stores, so that neither imports the other's actions.
import { calibrateCenter as centreEdit } from '../model/planEdits';
import * as patch from '../model/patchEdits';
import { idOfKey, type Values } from '../model/programmerEdits';
import { forgetShowProfiles, type Profile } from '../model/profiles';
import * as scenes from '../model/sceneEdits';
import { fixtureAndPartIds, isShowDocument, newShowDocument, type Fixture, type ShowDocument } from '../model/show';
import { quiet } from './client';
import { emptyProgrammer, selectedEntries, useProgrammerStore } from './programmerStore';
import { replacingShow } from './show/documentSlice';
import { cancelShowSync } from './showSync';
import { NOT_A_SHOW, useShowStore } from './showStore';

type RecordSceneOptions = scenes.RecordOptions & { clear?: boolean };
export type { PoolItem } from '../model/sceneEdits';

const show = () => useShowStore.getState();
const programmer = () => useProgrammerStore.getState();
const look = () => {
  const { values, effects, matrix } = programmer();
  return { values, effects, matrix };
};

// ---- the show replaced ----

/** Takes a document read from a file as the show, with an empty programmer; a non-show changes nothing. */
export async function loadShowFrom(value: unknown): Promise<ShowDocument> {
  if (!isShowDocument(value)) throw new Error(NOT_A_SHOW);
  const doc = replacingShow(value);
  cancelShowSync();
  quiet.clearValues(null);
  quiet.setMatrix(null);
  useProgrammerStore.setState(emptyProgrammer());
  await show().takeShow(doc);
  return doc;
}

/** An empty show; the programmer lets go of its fixtures and values. */
export function newShow(): void {
  quiet.clearValues(null);
  useProgrammerStore.setState({ selected: [], values: {}, effects: [], editing: null });
  forgetShowProfiles();
  show().commitShow(newShowDocument());
}

// ---- the patch ----

/** Adds fixtures under ids the programmer does not name, and selects them. */
export function addFixtures(list: Omit<Fixture, 'id'>[], profile?: Profile): number[] {
  // The programmer's values, effects and look may still name a removed fixture too.
  const { values, effects, matrix } = programmer();
  const inProgrammer = [
    ...Object.keys(values).map(idOfKey),
    ...effects.flatMap((e) => e.fixtures),
    ...patch.followedIds(matrix),
  ];
  const { show: doc, ids } = patch.addFixtures(show().show, list, profile, inProgrammer);
  show().commitShow(doc);
  programmer().select(ids.flatMap((id) => fixtureAndPartIds(doc, id)));
  return ids;
}

/** Removes fixtures from the show, and their values and selection from the programmer. */
export function removeFixtures(ids: number[]): void {
  const edit = patch.removeFixtures(show().show, ids);
  if (!edit) return;
  const p = programmer();
  const values: Values = {};
  for (const [k, v] of Object.entries(p.values)) if (!edit.gone.has(idOfKey(k))) values[k] = v;
  // The engine keeps programmer values by fixture id: left there, they
  // would light the next fixture that takes the same id.
  quiet.clearValues([...edit.gone]);
  useProgrammerStore.setState({ values, selected: p.selected.filter((id) => !edit.gone.has(id)) });
  show().commitShow(edit.show);
}

// ---- scenes, positions and executors made from the programmer ----

/** Records the programmer's look as a scene; the programmer then edits no scene, and is emptied when `clear`. */
export function recordScene({ clear, ...o }: RecordSceneOptions): number {
  const { show: doc, id } = scenes.recordScene(show().show, look(), o);
  show().commitShow(doc);
  useProgrammerStore.setState({ editing: null });
  if (clear) programmer().clearProgrammer();
  return id;
}

/** Puts the programmer's look in a scene in place of its own. */
export function updateSceneFromProgrammer(id: number): void {
  const scene = scenes.lookOf(look());
  show().updateScene(id, { ...scene, matrix: scene.matrix });
}

/** Builds an executor of the selected fixtures; null when there is nothing to build. */
export function buildExecutor(o: scenes.BuildExecutorOptions): { exec: number; count: number } | null {
  const edit = scenes.buildExecutor(show().show, selectedEntries(), programmer().values, o);
  if (!edit) return null;
  show().commitShow(edit.show);
  return { exec: edit.exec, count: edit.count };
}

/** Stores the selected fixtures' position in the slot; false when none has one. */
export function recordPosition(slot: number): boolean {
  const doc = scenes.recordPosition(show().show, selectedEntries(), programmer().values, slot);
  if (doc) show().commitShow(doc);
  return doc !== null;
}

// ---- calibration ----

/** Takes the programmer's pan and tilt of the fixtures as their centre; returns how many took it. */
export function calibrateCenter(ids: number[]): number {
  const { show: doc, count } = centreEdit(show().show, programmer().values, ids);
  show().commitShow(doc);
  return count;
}
