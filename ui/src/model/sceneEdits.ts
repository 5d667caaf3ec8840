// Edits of the scenes, the executors' cue lists, the position pool and the user
// shortcuts, as pure functions that return a new document.
import type { EffectSpec, MatrixLook } from '../api/types';
import { colorAttrs, getProfile } from './profiles';
import { maxId } from './patchEdits';
import { attrOfKey, byXThenId, colorValuesFor, idOfKey, newEffect, valueKey, type Values } from './programmerEdits';
import { positionRecall, positionSlotFrom } from './pools';
import { expandFixtures, updateExecutor, type Executor, type FixtureEntry, type PositionSlot, type Scene, type ShowDocument } from './show';
import { listOf } from './util';

export interface ProgrammerLook { values: Values; effects: readonly EffectSpec[]; matrix: MatrixLook | null }
export interface RecordOptions { name: string; fade: number; exec: number | null; replace?: number | null }
export interface PoolItem { name: string; hex?: string; slot?: number; effect?: string }
export interface BuildExecutorOptions { kind: 'color' | 'position' | 'effect'; items: PoolItem[]; title: string; group: string }

export const DEFAULT_EXEC_COUNT = 10;
const scenesIn = (show: ShowDocument): Scene[] => listOf<Scene>(show.scenes);
const executorsIn = (show: ShowDocument): Executor[] => listOf<Executor>(show.executors);
const sameTarget = (a: unknown, b: unknown): boolean => JSON.stringify(a) === JSON.stringify(b);

/** A scene's look as a copy of the programmer: values, effects and its matrix look when there is one. */
export function lookOf(p: ProgrammerLook): Pick<Scene, 'values' | 'effects' | 'matrix'> {
  const look: Pick<Scene, 'values' | 'effects' | 'matrix'> = { values: { ...p.values }, effects: structuredClone([...p.effects]) };
  if (p.matrix) look.matrix = structuredClone(p.matrix);
  return look;
}

/** The programmer recorded as a new scene, or into the scene it replaces; appended to exec's cues when given. */
export function recordScene(show: ShowDocument, p: ProgrammerLook, o: RecordOptions): { show: ShowDocument; id: number } {
  const look = lookOf(p);
  const list = scenesIn(show);
  const old = o.replace != null ? list.find((s) => s.id === o.replace) : undefined;
  let id: number;
  let scenes: Scene[];
  if (old) {
    id = old.id;
    const s: Scene = { ...old, name: o.name, fade: o.fade, ...look };
    if (!p.matrix) delete s.matrix;
    scenes = list.map((x) => (x.id === id ? s : x));
  } else {
    id = maxId(list) + 1;
    scenes = [...list, { id, name: o.name, fade: o.fade, ...look }];
  }
  let doc: ShowDocument = { ...show, scenes };
  if (o.exec != null) doc = updateExecutor(doc, o.exec, (e) => ({ ...e, cues: [...listOf<number>(e.cues), id] }));
  return { show: doc, id };
}

/** The scene takes the changes; a field given as undefined is removed. */
export function updateScene(show: ShowDocument, id: number, changes: Partial<Scene>): ShowDocument | null {
  const list = scenesIn(show);
  if (!list.some((s) => s.id === id)) return null;
  const scenes = list.map((s) => {
    if (s.id !== id) return s;
    const out = { ...s, ...changes, id } as Scene;
    const rec = out as unknown as Record<string, unknown>;
    for (const k of Object.keys(rec)) if (rec[k] === undefined) delete rec[k];
    return out;
  });
  return { ...show, scenes };
}

/** The scene goes, and leaves every cue list. */
export function deleteScene(show: ShowDocument, id: number): ShowDocument | null {
  if (!scenesIn(show).some((s) => s.id === id)) return null;
  const doc: ShowDocument = { ...show, scenes: scenesIn(show).filter((s) => s.id !== id) };
  if (Array.isArray(show.executors)) doc.executors = executorsIn(show).map((e) => ({ ...e, cues: listOf<number>(e.cues).filter((c) => c !== id) }));
  return doc;
}

export function duplicateScene(show: ShowDocument, id: number): { show: ShowDocument; id: number } | null {
  const s = scenesIn(show).find((x) => x.id === id);
  if (!s) return null;
  const nid = maxId(scenesIn(show)) + 1;
  return { show: { ...show, scenes: [...scenesIn(show), { ...structuredClone(s), id: nid, name: `${s.name} (copie)` }] }, id: nid };
}

/** The scene appended to the executor's cues (the executor made when missing); returns its index. */
export function addToExec(show: ShowDocument, execId: number, sceneId: number): { show: ShowDocument; index: number } {
  let index = 0;
  const doc = updateExecutor(show, execId, (e) => {
    const cues = [...listOf<number>(e.cues), sceneId];
    index = cues.length - 1;
    return { ...e, cues };
  });
  return { show: doc, index };
}

export function removeFromExec(show: ShowDocument, execId: number, index: number): ShowDocument | null {
  const ex = executorsIn(show).find((e) => e.id === execId);
  if (!ex || index < 0 || index >= listOf(ex.cues).length) return null;
  return updateExecutor(show, execId, (e) => ({ ...e, cues: listOf<number>(e.cues).filter((_, i) => i !== index) }));
}

export function moveInExec(show: ShowDocument, execId: number, index: number, delta: number): ShowDocument | null {
  const ex = executorsIn(show).find((e) => e.id === execId);
  if (!ex) return null;
  const cues = [...listOf<number>(ex.cues)];
  const j = index + delta;
  if (index >= 0 && index < cues.length && j >= 0 && j < cues.length) [cues[index], cues[j]] = [cues[j], cues[index]];
  return updateExecutor(show, execId, (e) => ({ ...e, cues }));
}

export function swapExecutors(show: ShowDocument, a: number, b: number): ShowDocument {
  const list = executorsIn(show)
    .map((e) => (e.id === a ? { ...e, id: b } : e.id === b ? { ...e, id: a } : e))
    .sort((x, y) => x.id - y.id);
  return { ...show, executors: list, execCount: Math.max(show.execCount ?? DEFAULT_EXEC_COUNT, a, b) };
}

export const setExecPriority = (show: ShowDocument, id: number, priority: number): ShowDocument =>
  updateExecutor(show, id, (e) => ({ ...e, priority }));

export function setExecLive(show: ShowDocument, id: number, kind: string | undefined): ShowDocument {
  return updateExecutor(show, id, (e) => {
    const out = { ...e, live: kind };
    if (kind === undefined) delete out.live;
    return out;
  });
}

export const renameExecutor = (show: ShowDocument, id: number, name: string): ShowDocument =>
  updateExecutor(show, id, (e) => ({ ...e, name, named: name.trim() !== '' }) as Executor);

export const clearExec = (show: ShowDocument, id: number): ShowDocument => updateExecutor(show, id, (e) => ({ ...e, name: '', cues: [] }));

export function addExecutor(show: ShowDocument): { show: ShowDocument; id: number } {
  const n = (show.execCount ?? DEFAULT_EXEC_COUNT) + 1;
  return { show: { ...show, execCount: n }, id: n };
}

/** The last executor goes when it holds no cue and is not the only one. */
export function removeLastExecutor(show: ShowDocument): ShowDocument | null {
  const n = show.execCount ?? DEFAULT_EXEC_COUNT;
  const last = executorsIn(show).find((e) => e.id === n);
  if (n <= 1 || (last && listOf(last.cues).length > 0)) return null;
  return { ...show, execCount: n - 1, executors: executorsIn(show).filter((e) => e.id !== n) };
}

/** Every executor goes, with the generated scenes; hand-made scenes stay. */
export const clearAllExecutors = (show: ShowDocument): ShowDocument => ({
  ...show,
  executors: [],
  execCount: DEFAULT_EXEC_COUNT,
  scenes: scenesIn(show).filter((s) => s.auto !== true),
});

/** The first executor from 1 up to the count with no cue; past them all, a new one. */
export function freeExecutor(show: ShowDocument): { id: number; count: number } {
  const count = show.execCount ?? DEFAULT_EXEC_COUNT;
  const used = new Map(executorsIn(show).map((e) => [e.id, e]));
  for (let i = 1; i <= count; i++) {
    const e = used.get(i);
    if (!e || !listOf(e.cues).length) return { id: i, count };
  }
  return { id: count + 1, count: count + 1 };
}

/** One scene per pool item on the targets, held by a free executor; null when nothing was made. */
export function buildExecutor(
  show: ShowDocument,
  targetsGiven: readonly FixtureEntry[],
  programmer: Values,
  { kind, items, title, group }: BuildExecutorOptions,
): { show: ShowDocument; exec: number; count: number } | null {
  const targets = [...targetsGiven].sort(byXThenId);
  if (!targets.length || !items.length) return null;
  const ids = new Set(targets.map((t) => t.id));
  const skip = kind === 'color' ? new Set(colorAttrs) : kind === 'position' ? new Set(['pan', 'tilt', 'aim']) : new Set<string>();
  const base: Values = {};
  for (const [k, v] of Object.entries(programmer)) if (ids.has(idOfKey(k)) && !skip.has(attrOfKey(k))) base[k] = v;
  const list = [...scenesIn(show)];
  let next = maxId(list) + 1;
  const made: number[] = [];
  const positions = listOf<PositionSlot | null>(show.positions);
  for (const item of items) {
    const values: Values = { ...base };
    const effects: EffectSpec[] = [];
    if (kind === 'color' && item.hex) {
      for (const t of targets) {
        const c = colorValuesFor(getProfile(t.profile), item.hex);
        if (c) for (const [a, v] of Object.entries(c)) values[valueKey(t.id, a)] = v;
      }
    } else if (kind === 'position' && item.slot !== undefined) {
      const rec = positions[item.slot];
      if (rec) {
        // As a recall: only targets stored in the slot that have pan and tilt.
        const pts = positionRecall(rec, targets.map((t) => t.id), new Map(targets.map((t) => [t.id, t])));
        for (const [id, pt] of Object.entries(pts)) {
          values[valueKey(Number(id), 'pan')] = pt.pan;
          values[valueKey(Number(id), 'tilt')] = pt.tilt;
        }
      }
    } else if (kind === 'effect' && item.effect) {
      effects.push(newEffect(item.effect, targets.map((t) => t.id), targets[0]));
    }
    if (!Object.keys(values).length && !effects.length) continue;
    const id = next++;
    list.push({ id, name: `${item.name} · ${group}`, fade: 0, values, effects });
    made.push(id);
  }
  if (!made.length) return null;
  const free = freeExecutor(show);
  let doc: ShowDocument = { ...show, scenes: list };
  if (free.count !== (show.execCount ?? DEFAULT_EXEC_COUNT)) doc.execCount = free.count;
  doc = updateExecutor(doc, free.id, (e) => ({ ...e, name: `${title} · ${group}`, named: true, cues: made }));
  return { show: doc, exec: free.id, count: made.length };
}

// ---- position pool ----

/** The targets' pan and tilt stored in the slot; null when none of them has pan and tilt of its own. */
export function recordPosition(show: ShowDocument, targets: readonly FixtureEntry[], values: Values, slot: number): ShowDocument | null {
  const rec = positionSlotFrom(targets, values, slot);
  if (!rec) return null;
  const positions = [...listOf<PositionSlot | null>(show.positions)];
  while (positions.length < slot) positions.push(null);
  positions[slot] = rec;
  return { ...show, positions };
}

/** The pan and tilt a slot gives the ids (every fixture it holds when ids is empty). */
export function positionValues(show: ShowDocument, slot: number, ids: readonly number[]): Record<number, Record<string, number>> | null {
  const rec = listOf<PositionSlot | null>(show.positions)[slot];
  if (!rec) return null;
  const byId = new Map(expandFixtures(show).map((e) => [e.id, e]));
  return positionRecall(rec, ids.length ? ids : Object.keys(rec.values).map(Number), byId);
}

export function deletePosition(show: ShowDocument, slot: number): ShowDocument | null {
  const positions = [...listOf<PositionSlot | null>(show.positions)];
  if (slot < 0 || slot >= positions.length) return null;
  positions[slot] = null;
  return { ...show, positions };
}

// ---- user shortcuts ----

/** The key takes the target, which leaves any other key; an empty target frees the key. */
export function setShortcut(show: ShowDocument, key: string, target: unknown): ShowDocument {
  const out: Record<string, unknown> = {};
  for (const [k, t] of Object.entries(show.shortcuts ?? {})) {
    if (k === key || (target != null && sameTarget(t, target))) continue;
    out[k] = t;
  }
  if (target != null && target !== '') out[key] = target;
  return { ...show, shortcuts: out };
}

export function clearShortcutOf(show: ShowDocument, target: unknown): ShowDocument {
  const out: Record<string, unknown> = {};
  for (const [k, t] of Object.entries(show.shortcuts ?? {})) if (!sameTarget(t, target)) out[k] = t;
  return { ...show, shortcuts: out };
}

export const clearShortcuts = (show: ShowDocument): ShowDocument => ({ ...show, shortcuts: {} });
