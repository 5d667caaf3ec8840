// The show document and the programmer. Every document change stores a new
// document and schedules its sync; every programmer change sends its engine
// command at once.
import { create } from 'zustand';
import type { EffectSpec, MatrixLook, ValueChange } from '../api/types';
import { api } from './client';
import {
  carryPoint, clamp01, colorAttrs, colorValuesFor, compactRecord, defaultItemSize, defaultShow, newShowDocument,
  dimmerEffectKinds, effectKinds, effectPalette, expandFixtures, findControl, fixtureAndPartIds, fixtureRoomPoint,
  fixturesOnItem, getProfile, hexDistance, homePointOf, isBuiltinProfile, isShowDocument, isTubeId, listOf, modeHas,
  newItemName, newZoneName, nextItemId, normaliseAutoUse, normaliseShow, parentFixtureId, placeFixtureOnPlan, planOf,
  pointsOf, programmerValue, registerProfiles, resolveFollow, updateExecutor, withMount, zoneColors,
  type Calibration, type Entry, type Executor, type Fixture, type FixtureMount, type Plan, type PlanItem,
  type PositionSlot, type Profile, type SavedPlan, type Scene, type ShowDocument, type ShowPoint, type Zone,
} from './deps';
import { positionRecall, positionSlotFrom } from '../model/pools';
import { cueValues, getTubeCount, setTubeCountValue, validFixtureIds } from './engineRecords';
import { bindSyncSource, cancelShowSync, scheduleShowSync, sendAimPoints, sendShow } from './showSync';

export type Values = Record<string, number>;
export type SelectMode = 'set' | 'add' | 'toggle' | string;

export interface RecordSceneOptions { name: string; fade: number; exec: number | null; replace?: number | null; clear?: boolean }
export interface PoolItem { name: string; hex?: string; slot?: number; effect?: string }
export interface BuildExecutorOptions { kind: 'color' | 'position' | 'effect'; items: PoolItem[]; title: string; group: string }

export interface ShowState {
  show: ShowDocument;
  loaded: boolean;
  selected: number[];
  values: Values;
  effects: EffectSpec[];
  matrix: MatrixLook | null;
  editing: number | null;

  load(): Promise<void>;
  loadFrom(doc: unknown): Promise<ShowDocument>;
  flush(): Promise<void>;
  setShowInfo(info: { name?: string; notes?: string }): void;
  newShow(): void;
  setTubeCount(n: number): void;

  addFixtures(fixtures: Omit<Fixture, 'id'>[], profile?: Profile): number[];
  updateFixture(id: number, changes: Partial<Fixture>): void;
  moveFixtures(moves: Record<number, { x: number; y: number }>): void;
  removeFixtures(ids: number[]): void;
  setAutoUse(ids: number[], families: string[] | undefined): void;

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
  toggleEffect(kind: string): 'on' | 'off' | 'none';
  updateEffect(index: number, changes: Partial<EffectSpec>): void;
  removeEffect(index: number): void;

  recordPosition(slot: number): boolean;
  applyPosition(slot: number): void;
  deletePosition(slot: number): void;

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
  buildExecutor(o: BuildExecutorOptions): { exec: number; count: number } | null;

  setShortcut(key: string, target: unknown): void;
  clearShortcutOf(target: unknown): void;
  clearShortcuts(): void;

  movePoint(id: number, x: number, y: number, commit: boolean): void;
  moveZone(id: number, x: number, y: number, commit: boolean): void;
  addPoint(name: string): number;
  renamePoint(id: number, name: string): void;
  deletePoint(id: number): void;
  aimAt(pointId: number): void;
  addZone(at?: { x: number; y: number }): number;
  updateZone(id: number, changes: Partial<Zone>): void;
  removeZone(id: number): void;
  setZoneOf(ids: number[], zoneId: number): void;
  setRoom(w: number, d: number): void;
  addItem(kind: string, shape?: string, at?: { x: number; y: number }): number;
  updateItem(id: number, changes: Partial<PlanItem>, carried?: number[]): void;
  removeItem(id: number): void;
  duplicateItem(id: number, mirror?: boolean): number;
  placeFixture(id: number, x: number, y: number, free: boolean): void;
  setMount(id: number, changes: Partial<FixtureMount>): void;
  applyPlan(plan: Plan, placements?: Record<number, { x: number; y: number; mount?: FixtureMount }>, centre?: { x: number; y: number }): void;
  recallPlan(saved: SavedPlan): void;
  calibrateCenter(ids: number[]): number;
  setCalib(ids: number[], changes: Partial<Calibration>): void;
  clearCalib(ids: number[]): void;
}

export const NOT_A_SHOW = 'Ce fichier n\'est pas un show Brivane DMX.';

const clamp16 = (v: number): number => Math.min(65535, Math.max(0, Math.floor(v + 0.5)));
const keyOf = (id: number, attr: string): string => `${id}.${attr}`;
const idOfKey = (key: string): number => Number(key.slice(0, key.indexOf('.')));
const deepCopy = <T>(v: T): T => (v === undefined ? v : (JSON.parse(JSON.stringify(v)) as T));
const send = (p: Promise<unknown>): void => {
  p.catch(() => {});
};
const maxId = (list: { id: number }[]): number => Math.max(0, ...list.map((x) => (typeof x?.id === 'number' ? x.id : 0)));
const sameTarget = (a: unknown, b: unknown): boolean => JSON.stringify(a) === JSON.stringify(b);

function byXThenId(a: Entry, b: Entry): number {
  return a.x - b.x || a.id - b.id;
}

/** Wheel values of the six effect colours, when the profile's colour control is a wheel with colours. */
function wheelColors(profile: Profile | undefined): number[] | undefined {
  const c = findControl(profile, 'color');
  if (!c || c.type !== 'wheel' || !c.slots.some((s) => s.hex)) return undefined;
  return effectPalette.map((hex) => {
    let best = -1;
    let bestD = Infinity;
    c.slots.forEach((s, i) => {
      if (!s.hex) return;
      const d = hexDistance(s.hex, hex);
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    });
    return 256 * c.slots[best].value;
  });
}

function effectFamily(kind: string): string {
  if (dimmerEffectKinds.includes(kind)) return 'dimmer';
  if (kind === 'colors') return 'colors';
  return 'position';
}

function newEffect(kind: string, fixtures: number[], first: Entry | undefined): EffectSpec {
  const k = effectKinds.find((e) => e.kind === kind);
  const e: EffectSpec = { kind, fixtures, beats: k?.beats ?? 4, size: k?.size ?? 1 } as EffectSpec;
  if (kind === 'colors') {
    const colors = wheelColors(getProfile(first?.profile));
    if (colors) e.colors = colors;
  }
  return e;
}

export const useShowStore = create<ShowState>()((set, get) => {
  /** Stores the document and schedules its sync. */
  const commit = (show: ShowDocument, extra: Partial<ShowState> = {}): void => {
    set({ ...extra, show });
    scheduleShowSync(show);
  };
  const entries = (): Entry[] => expandFixtures(get().show);
  const entryMap = (): Map<number, Entry> => new Map(entries().map((e) => [e.id, e]));
  const fixtures = (): Fixture[] => listOf<Fixture>(get().show.fixtures);
  const scenes = (): Scene[] => listOf<Scene>(get().show.scenes);
  const executors = (): Executor[] => listOf<Executor>(get().show.executors);
  const mapFixtures = (ids: Iterable<number>, change: (f: Fixture) => Fixture): Fixture[] => {
    const set = new Set([...ids].map(parentFixtureId));
    return fixtures().map((f) => (set.has(f.id) ? change(f) : f));
  };
  const sendEffects = (effects: EffectSpec[]): void => send(api.setEffects(effects));
  const sendMatrix = (look: MatrixLook | null): void =>
    send(api.setMatrix(look ? resolveFollow(look, get().show) : null));

  const takeDocument = (doc: ShowDocument, extra: Partial<ShowState>): void => set({ ...extra, show: doc, loaded: true });

  return {
    show: defaultShow,
    loaded: false,
    selected: [],
    values: {},
    effects: [],
    matrix: null,
    editing: null,

    // ---- life cycle ----

    async load() {
      // A backend that cannot answer may still hold the working show: sending
      // the default show over it would lose it, so the load fails instead.
      const answer = await api.getShow();
      const doc = normaliseShow(isShowDocument(answer) ? answer : defaultShow);
      takeDocument(doc, {});
      await sendShow(doc);
    },

    async loadFrom(value) {
      if (!isShowDocument(value)) throw new Error(NOT_A_SHOW);
      const doc = normaliseShow(value);
      cancelShowSync();
      send(api.clearValues(null));
      send(api.setMatrix(null));
      takeDocument(doc, { selected: [], values: {}, effects: [], matrix: null, editing: null });
      await sendShow(doc);
      return doc;
    },

    async flush() {
      if (!get().loaded) return;
      cancelShowSync();
      await sendShow(get().show);
    },

    setShowInfo(info) {
      const show: ShowDocument = { ...get().show };
      if (info.name !== undefined) show.name = info.name.trim() || 'Sans nom';
      if (info.notes !== undefined) show.notes = info.notes;
      if (!show.notes) delete show.notes;
      commit(show);
    },

    newShow() {
      send(api.clearValues(null));
      commit(newShowDocument(), { selected: [], values: {}, effects: [], editing: null });
    },

    setTubeCount(n) {
      if (n === getTubeCount()) return;
      setTubeCountValue(n);
      if (get().loaded) scheduleShowSync(get().show);
    },

    // ---- patch ----

    addFixtures(list, profile) {
      const show = get().show;
      let next = maxId(fixtures()) + 1;
      const added: Fixture[] = list.map((f) => ({ ...f, id: next++ }) as Fixture);
      const doc: ShowDocument = { ...show, fixtures: [...fixtures(), ...added] };
      if (profile && !isBuiltinProfile(profile.id)) {
        registerProfiles([profile]);
        const profiles = listOf<Profile>(show.profiles);
        if (!profiles.some((p) => p.id === profile.id)) doc.profiles = [...profiles, profile];
      }
      const ids = added.map((f) => f.id);
      commit(doc, { selected: ids.flatMap((id) => fixtureAndPartIds(doc, id)) });
      return ids;
    },

    updateFixture(id, changes) {
      if (!fixtures().some((f) => f.id === id)) return;
      commit({ ...get().show, fixtures: fixtures().map((f) => (f.id === id ? { ...f, ...changes, id } : f)) });
    },

    moveFixtures(moves) {
      const show = get().show;
      const plan = planOf(show);
      const byId = entryMap();
      const own = new Map(fixtures().map((f) => [f.id, f]));
      const targets = new Map<number, { x: number; y: number }>();
      const ids = Object.keys(moves).map(Number).sort((a, b) => a - b);
      for (const id of ids) {
        const p = moves[id];
        if (own.has(id)) targets.set(id, p);
      }
      for (const id of ids) {
        if (own.has(id)) continue;
        const part = byId.get(id);
        const parent = own.get(parentFixtureId(id));
        if (!part || !parent || targets.has(parent.id)) continue;
        const p = moves[id];
        targets.set(parent.id, { x: parent.x + (p.x - part.x), y: parent.y + (p.y - part.y) });
      }
      if (!targets.size) return;
      const list = fixtures().map((f) => {
        const t = targets.get(f.id);
        return t ? placeFixtureOnPlan(plan, f, t.x * plan.w, t.y * plan.d, false) : f;
      });
      commit({ ...show, fixtures: list });
    },

    removeFixtures(ids) {
      const show = get().show;
      const gone = new Set(ids.map(parentFixtureId));
      const removed = fixtures().filter((f) => gone.has(f.id));
      if (!removed.length) return;
      const goneIds = new Set(removed.flatMap((f) => fixtureAndPartIds(show, f.id)));
      for (const f of removed) goneIds.add(f.id);
      const kept = fixtures().filter((f) => !gone.has(f.id));
      const doc: ShowDocument = { ...show, fixtures: kept };
      if (Array.isArray(show.profiles)) {
        const used = new Set(kept.map((f) => f.profile));
        const profiles = show.profiles.filter((p) => used.has(p.id));
        if (profiles.length) doc.profiles = profiles;
        else delete doc.profiles;
      }
      if (Array.isArray(show.zones)) {
        doc.zones = show.zones.map((z) => ({ ...z, fixtures: listOf<number>(z.fixtures).filter((id) => !gone.has(id)) }));
      }
      const values: Values = {};
      for (const [k, v] of Object.entries(get().values)) if (!goneIds.has(idOfKey(k))) values[k] = v;
      // The engine keeps programmer values by fixture id: left there, they
      // would light the next fixture that takes the same id.
      send(api.clearValues([...goneIds]));
      commit(doc, { values, selected: get().selected.filter((id) => !goneIds.has(id)) });
    },

    setAutoUse(ids, families) {
      const norm = normaliseAutoUse(families);
      commit({
        ...get().show,
        fixtures: mapFixtures(ids, (f) => {
          const out = { ...f };
          if (norm === undefined) delete out.autoUse;
          else out.autoUse = norm;
          return out;
        }),
      });
    },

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

    // ---- programmer ----

    setValue(attr, value, ids) {
      const byId = entryMap();
      const channel = attr === 'aim' ? 'pan' : attr;
      const targets = (ids ?? get().selected).filter((id) => {
        const e = byId.get(id);
        return !!e && !isTubeId(id) && modeHas(getProfile(e.profile), e.mode, channel);
      });
      if (!targets.length) return;
      const v = clamp16(value);
      const values = { ...get().values };
      const changes: ValueChange[] = [];
      const drop = (id: number, a: string) => {
        const k = keyOf(id, a);
        if (k in values) {
          delete values[k];
          changes.push({ fixture: id, attr: a, value: null });
        }
      };
      for (const id of targets) {
        values[keyOf(id, attr)] = v;
        changes.push({ fixture: id, attr, value: v });
        if (attr === 'aim') {
          drop(id, 'pan');
          drop(id, 'tilt');
        } else if (attr === 'pan' || attr === 'tilt') drop(id, 'aim');
      }
      // Sent first: the command leaves before the views re-render.
      send(api.setValues(changes));
      set({ values });
    },

    setValues(map) {
      const values = { ...get().values };
      const changes: ValueChange[] = [];
      for (const [idText, attrs] of Object.entries(map)) {
        const id = Number(idText);
        for (const [attr, raw] of Object.entries(attrs)) {
          const v = clamp16(raw);
          values[keyOf(id, attr)] = v;
          changes.push({ fixture: id, attr, value: v });
        }
        if (('pan' in attrs || 'tilt' in attrs) && keyOf(id, 'aim') in values) {
          delete values[keyOf(id, 'aim')];
          changes.push({ fixture: id, attr: 'aim', value: null });
        }
      }
      send(api.setValues(changes));
      set({ values });
    },

    releaseAttrs(attrs) {
      const values = { ...get().values };
      const changes: ValueChange[] = [];
      for (const id of get().selected) {
        for (const attr of attrs) {
          const k = keyOf(id, attr);
          if (k in values) {
            delete values[k];
            changes.push({ fixture: id, attr, value: null });
          }
        }
      }
      if (!changes.length) return;
      set({ values });
      send(api.setValues(changes));
    },

    clearProgrammer(selectedOnly = false) {
      if (!selectedOnly) {
        set({ values: {}, effects: [], matrix: null, editing: null });
        send(api.clearValues(null));
        send(api.setMatrix(null));
        return;
      }
      const sel = get().selected;
      const picked = new Set(sel);
      const values: Values = {};
      for (const [k, v] of Object.entries(get().values)) if (!picked.has(idOfKey(k))) values[k] = v;
      const effects = get()
        .effects.map((e) => ({ ...e, fixtures: e.fixtures.filter((id) => !picked.has(id)) }))
        .filter((e) => e.fixtures.length > 0);
      set({ values, effects });
      send(api.clearValues([...sel]));
    },

    setMatrix(look) {
      set({ matrix: look });
      sendMatrix(look);
    },

    pulse(attr, value, ms) {
      const sel = get().selected;
      if (!sel.length) return;
      send(api.pulseAttr([...sel], attr, value, ms));
    },

    applyColor(hex) {
      const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.replace('#', '').slice(i, i + 2), 16) || 0);
      const byId = entryMap();
      const map: Record<number, Record<string, number>> = {};
      let n = 0;
      for (const id of get().selected) {
        if (isTubeId(id)) {
          map[id] = { red: r * 257, green: g * 257, blue: b * 257, mix: 65535 };
          n++;
          continue;
        }
        const e = byId.get(id);
        if (!e) continue;
        const v = colorValuesFor(getProfile(e.profile), hex);
        if (v && Object.keys(v).length) {
          map[id] = v;
          n++;
        }
      }
      if (n > 0) get().setValues(map);
      return n;
    },

    toggleEffect(kind) {
      const byId = entryMap();
      const targets = get()
        .selected.map((id) => byId.get(id))
        .filter((e): e is Entry => !!e)
        .sort(byXThenId);
      if (!targets.length) return 'none';
      const ids = targets.map((e) => e.id);
      const idSet = new Set(ids);
      const matches = (e: EffectSpec) =>
        e.kind === kind && e.fixtures.length === idSet.size && new Set(e.fixtures).size === idSet.size && e.fixtures.every((id) => idSet.has(id));
      let effects = get().effects;
      let result: 'on' | 'off';
      if (effects.some(matches)) {
        effects = effects.filter((e) => !matches(e));
        result = 'off';
      } else {
        const fam = effectFamily(kind);
        effects = effects
          .map((e) => (effectFamily(e.kind) === fam ? { ...e, fixtures: e.fixtures.filter((id) => !idSet.has(id)) } : e))
          .filter((e) => e.fixtures.length > 0);
        effects = [...effects, newEffect(kind, ids, targets[0])];
        result = 'on';
      }
      set({ effects });
      sendEffects(effects);
      return result;
    },

    updateEffect(index, changes) {
      const effects = get().effects.map((e, i) => (i === index ? { ...e, ...changes } : e));
      set({ effects });
      sendEffects(effects);
    },

    removeEffect(index) {
      const effects = get().effects.filter((_, i) => i !== index);
      set({ effects });
      sendEffects(effects);
    },

    // ---- position pool ----

    recordPosition(slot) {
      const byId = entryMap();
      const targets = get()
        .selected.map((id) => byId.get(id))
        .filter((e): e is Entry => !!e);
      // Only fixtures with pan and tilt of their own take part in a position.
      const rec = positionSlotFrom(targets, get().values, slot);
      if (!rec) return false;
      const positions = [...listOf<PositionSlot | null>(get().show.positions)];
      while (positions.length < slot) positions.push(null);
      positions[slot] = rec;
      commit({ ...get().show, positions });
      return true;
    },

    applyPosition(slot) {
      const rec = listOf<PositionSlot | null>(get().show.positions)[slot];
      if (!rec) return;
      const sel = get().selected;
      const ids = sel.length ? sel : Object.keys(rec.values).map(Number);
      get().setValues(positionRecall(rec, ids, entryMap()));
    },

    deletePosition(slot) {
      const positions = [...listOf<PositionSlot | null>(get().show.positions)];
      if (slot < 0 || slot >= positions.length) return;
      positions[slot] = null;
      commit({ ...get().show, positions });
    },

    // ---- scenes ----

    recordScene({ name, fade, exec, replace, clear }) {
      const { values, effects, matrix } = get();
      const look: Pick<Scene, 'values' | 'effects' | 'matrix'> = { values: { ...values }, effects: deepCopy(effects) };
      if (matrix) look.matrix = deepCopy(matrix);
      const list = scenes();
      let id: number;
      let nextScenes: Scene[];
      const old = replace != null ? list.find((s) => s.id === replace) : undefined;
      if (old) {
        id = old.id;
        const s: Scene = { ...old, name, fade, ...look };
        if (!matrix) delete s.matrix;
        nextScenes = list.map((x) => (x.id === id ? s : x));
      } else {
        id = maxId(list) + 1;
        nextScenes = [...list, { id, name, fade, ...look }];
      }
      let show: ShowDocument = { ...get().show, scenes: nextScenes };
      if (exec != null) show = updateExecutor(show, exec, (e) => ({ ...e, cues: [...listOf<number>(e.cues), id] }));
      commit(show, { editing: null });
      if (clear) get().clearProgrammer();
      return id;
    },

    updateScene(id, changes) {
      if (!scenes().some((s) => s.id === id)) return;
      const next = scenes().map((s) => {
        if (s.id !== id) return s;
        const out = { ...s, ...changes, id } as Scene;
        const rec = out as unknown as Record<string, unknown>;
        for (const k of Object.keys(rec)) if (rec[k] === undefined) delete rec[k];
        return out;
      });
      commit({ ...get().show, scenes: next });
    },

    updateSceneFromProgrammer(id) {
      const { values, effects, matrix } = get();
      get().updateScene(id, { values: { ...values }, effects: deepCopy(effects), matrix: matrix ? deepCopy(matrix) : undefined });
    },

    deleteScene(id) {
      if (!scenes().some((s) => s.id === id)) return;
      const show = get().show;
      const doc: ShowDocument = { ...show, scenes: scenes().filter((s) => s.id !== id) };
      if (Array.isArray(show.executors)) doc.executors = executors().map((e) => ({ ...e, cues: listOf<number>(e.cues).filter((c) => c !== id) }));
      commit(doc);
    },

    duplicateScene(id) {
      const s = scenes().find((x) => x.id === id);
      if (!s) return -1;
      const nid = maxId(scenes()) + 1;
      commit({ ...get().show, scenes: [...scenes(), { ...deepCopy(s), id: nid, name: `${s.name} (copie)` }] });
      return nid;
    },

    loadScene(id) {
      const s = scenes().find((x) => x.id === id);
      if (!s) return;
      const values: Values = { ...(s.values ?? {}) };
      const effects: EffectSpec[] = deepCopy(listOf<EffectSpec>(s.effects));
      const matrix = s.matrix ? deepCopy(s.matrix) : null;
      set({ values, effects, matrix, editing: id });
      send(api.clearValues(null));
      sendMatrix(matrix);
      // One bad value in a file must not make the engine refuse the whole
      // scene: values go out as the sync sends cues, rounded and clamped.
      const changes: ValueChange[] = cueValues(values, validFixtureIds(get().show));
      send(api.setValues(changes));
      sendEffects(effects);
    },

    // ---- executors of the document ----

    addToExec(execId, sceneId) {
      let index = 0;
      const show = updateExecutor(get().show, execId, (e) => {
        const cues = [...listOf<number>(e.cues), sceneId];
        index = cues.length - 1;
        return { ...e, cues };
      });
      commit(show);
      return index;
    },

    removeFromExec(execId, index) {
      const ex = executors().find((e) => e.id === execId);
      if (!ex || index < 0 || index >= listOf(ex.cues).length) return;
      commit(updateExecutor(get().show, execId, (e) => ({ ...e, cues: listOf<number>(e.cues).filter((_, i) => i !== index) })));
    },

    moveInExec(execId, index, delta) {
      const ex = executors().find((e) => e.id === execId);
      if (!ex) return;
      const cues = [...listOf<number>(ex.cues)];
      const j = index + delta;
      if (index >= 0 && index < cues.length && j >= 0 && j < cues.length) [cues[index], cues[j]] = [cues[j], cues[index]];
      commit(updateExecutor(get().show, execId, (e) => ({ ...e, cues })));
    },

    swapExecutors(a, b) {
      const show = get().show;
      const list = executors()
        .map((e) => (e.id === a ? { ...e, id: b } : e.id === b ? { ...e, id: a } : e))
        .sort((x, y) => x.id - y.id);
      commit({ ...show, executors: list, execCount: Math.max(show.execCount ?? 10, a, b) });
    },

    setExecPriority(id, priority) {
      commit(updateExecutor(get().show, id, (e) => ({ ...e, priority })));
    },

    setExecLive(id, kind) {
      commit(updateExecutor(get().show, id, (e) => {
        const out = { ...e, live: kind };
        if (kind === undefined) delete out.live;
        return out;
      }));
    },

    renameExecutor(id, name) {
      commit(updateExecutor(get().show, id, (e) => ({ ...e, name, named: name.trim() !== '' }) as Executor));
    },

    clearExec(id) {
      commit(updateExecutor(get().show, id, (e) => ({ ...e, name: '', cues: [] })));
    },

    addExecutor() {
      const n = (get().show.execCount ?? 10) + 1;
      commit({ ...get().show, execCount: n });
      return n;
    },

    removeLastExecutor() {
      const n = get().show.execCount ?? 10;
      const last = executors().find((e) => e.id === n);
      if (n <= 1 || (last && listOf(last.cues).length > 0)) return false;
      commit({ ...get().show, execCount: n - 1, executors: executors().filter((e) => e.id !== n) });
      return true;
    },

    clearAllExecutors() {
      commit({ ...get().show, executors: [], execCount: 10, scenes: scenes().filter((s) => s.auto !== true) });
    },

    buildExecutor({ kind, items, title, group }) {
      const byId = entryMap();
      const targets = get()
        .selected.map((id) => byId.get(id))
        .filter((e): e is Entry => !!e)
        .sort(byXThenId);
      if (!targets.length || !items.length) return null;
      const show = get().show;
      const programmer = get().values;
      const ids = new Set(targets.map((t) => t.id));
      const skip = kind === 'color' ? new Set(colorAttrs) : kind === 'position' ? new Set(['pan', 'tilt', 'aim']) : new Set<string>();
      const base: Values = {};
      for (const [k, v] of Object.entries(programmer)) {
        if (ids.has(idOfKey(k)) && !skip.has(k.slice(k.indexOf('.') + 1))) base[k] = v;
      }
      const list = [...scenes()];
      let next = maxId(list) + 1;
      const made: number[] = [];
      const positions = listOf<PositionSlot | null>(show.positions);
      for (const item of items) {
        const values: Values = { ...base };
        const effects: EffectSpec[] = [];
        if (kind === 'color' && item.hex) {
          for (const t of targets) {
            const c = colorValuesFor(getProfile(t.profile), item.hex);
            if (c) for (const [a, v] of Object.entries(c)) values[keyOf(t.id, a)] = v;
          }
        } else if (kind === 'position' && item.slot !== undefined) {
          const rec = positions[item.slot];
          if (rec) {
            for (const t of targets) {
              const pt = rec.values[t.id];
              if (pt) {
                values[keyOf(t.id, 'pan')] = pt.pan;
                values[keyOf(t.id, 'tilt')] = pt.tilt;
              }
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
      let count = show.execCount ?? 10;
      const used = new Map(executors().map((e) => [e.id, e]));
      let exec = 0;
      for (let i = 1; i <= count; i++) {
        const e = used.get(i);
        if (!e || !listOf(e.cues).length) {
          exec = i;
          break;
        }
      }
      if (!exec) {
        exec = count + 1;
        count = exec;
      }
      let doc: ShowDocument = { ...show, scenes: list };
      if (count !== (show.execCount ?? 10)) doc.execCount = count;
      doc = updateExecutor(doc, exec, (e) => ({ ...e, name: `${title} · ${group}`, named: true, cues: made }));
      commit(doc);
      return { exec, count: made.length };
    },

    // ---- shortcuts ----

    setShortcut(key, target) {
      const out: Record<string, unknown> = {};
      for (const [k, t] of Object.entries(get().show.shortcuts ?? {})) {
        if (k === key || (target != null && sameTarget(t, target))) continue;
        out[k] = t;
      }
      if (target != null && target !== '') out[key] = target;
      commit({ ...get().show, shortcuts: out });
    },

    clearShortcutOf(target) {
      const out: Record<string, unknown> = {};
      for (const [k, t] of Object.entries(get().show.shortcuts ?? {})) if (!sameTarget(t, target)) out[k] = t;
      commit({ ...get().show, shortcuts: out });
    },

    clearShortcuts() {
      commit({ ...get().show, shortcuts: {} });
    },

    // ---- room ----

    movePoint(id, x, y, commitNow) {
      const pts = pointsOf(get().show);
      if (!pts.some((p) => p.id === id)) return;
      const show = { ...get().show, points: pts.map((p) => (p.id === id ? { ...p, x: clamp01(x), y: clamp01(y) } : p)) };
      set({ show });
      sendAimPoints(show);
      if (commitNow) scheduleShowSync(show);
    },

    moveZone(id, x, y, commitNow) {
      const zones = listOf<Zone>(get().show.zones);
      if (!zones.some((z) => z.id === id)) return;
      const show = { ...get().show, zones: zones.map((z) => (z.id === id ? { ...z, x: clamp01(x), y: clamp01(y) } : z)) };
      set({ show });
      sendAimPoints(show);
      if (commitNow) scheduleShowSync(show);
    },

    addPoint(name) {
      const pts = pointsOf(get().show);
      const id = maxId(pts) + 1;
      const p: ShowPoint = { id, name, x: Math.min(0.95, pts[0].x + 0.12), y: pts[0].y };
      commit({ ...get().show, points: [...pts, p] });
      return id;
    },

    renamePoint(id, name) {
      const pts = pointsOf(get().show);
      if (!pts.some((p) => p.id === id)) return;
      commit({ ...get().show, points: pts.map((p) => (p.id === id ? { ...p, name } : p)) });
    },

    deletePoint(id) {
      if (id === 1) return;
      const pts = pointsOf(get().show);
      if (!pts.some((p) => p.id === id)) return;
      commit({ ...get().show, points: pts.filter((p) => p.id !== id) });
    },

    aimAt(pointId) {
      get().setValue('aim', pointId);
    },

    addZone(at) {
      const zones = listOf<Zone>(get().show.zones);
      const id = maxId(zones) + 1;
      const used = new Set(zones.map((z) => String(z.color).toUpperCase()));
      const color = zoneColors.find((c) => !used.has(c)) ?? zoneColors[zones.length % 8];
      const z: Zone = {
        id,
        name: newZoneName(get().show),
        color,
        x: clamp01(at?.x ?? 0.5 + 0.08 * (zones.length % 4) - 0.12),
        y: clamp01(at?.y ?? 0.62),
        fixtures: [],
      };
      commit({ ...get().show, zones: [...zones, z] });
      return id;
    },

    updateZone(id, changes) {
      const zones = listOf<Zone>(get().show.zones);
      if (!zones.some((z) => z.id === id)) return;
      commit({ ...get().show, zones: zones.map((z) => (z.id === id ? { ...z, ...changes, id } : z)) });
    },

    removeZone(id) {
      const zones = listOf<Zone>(get().show.zones).filter((z) => z.id !== id);
      const show: ShowDocument = { ...get().show, zones };
      if (!zones.length) delete show.zones;
      commit(show);
    },

    setZoneOf(ids, zoneId) {
      const moved = [...new Set(ids.map(parentFixtureId))];
      const set = new Set(moved);
      const zones = listOf<Zone>(get().show.zones).map((z) => {
        const kept = listOf<number>(z.fixtures).filter((id) => !set.has(id));
        return { ...z, fixtures: z.id === zoneId ? [...kept, ...moved] : kept };
      });
      commit({ ...get().show, zones });
    },

    setRoom(w, d) {
      const show = get().show;
      const plan = planOf(show);
      const nw = Math.min(200, Math.max(3, w));
      const nd = Math.min(200, Math.max(3, d));
      const fx = plan.w / nw;
      const fy = plan.d / nd;
      const scale = <T extends { x: number; y: number }>(p: T): T => ({ ...p, x: clamp01(p.x * fx), y: clamp01(p.y * fy) });
      const doc: ShowDocument = {
        ...show,
        plan: { ...plan, w: nw, d: nd },
        fixtures: fixtures().map(scale),
        points: pointsOf(show).map(scale),
      };
      if (Array.isArray(show.zones)) doc.zones = show.zones.map(scale);
      if (show.calibration) {
        const cal: Record<string, Calibration> = {};
        for (const [k, c] of Object.entries(show.calibration as Record<string, Calibration>)) {
          cal[k] = typeof c.calX === 'number' && typeof c.calY === 'number' ? { ...c, calX: c.calX * fx, calY: c.calY * fy } : c;
        }
        doc.calibration = cal;
      }
      commit(doc);
    },

    addItem(kind, shape, at) {
      const plan = planOf(get().show);
      const id = nextItemId(plan);
      const half = (v: number) => Math.floor(v / 0.5 + 0.5) * 0.5;
      const sh = kind === 'truss' ? shape ?? 'line' : undefined;
      const item: PlanItem = {
        id,
        kind,
        ...(sh ? { shape: sh } : {}),
        name: newItemName(plan, kind),
        x: half(at?.x ?? plan.w / 2),
        y: half(at?.y ?? plan.d / 2),
        ...defaultItemSize(kind, sh),
        rot: 0,
      };
      commit({ ...get().show, plan: { ...plan, items: [...listOf<PlanItem>(plan.items), item] } });
      return id;
    },

    updateItem(id, changes, carried) {
      const show = get().show;
      const plan = planOf(show);
      const old = listOf<PlanItem>(plan.items).find((i) => i.id === id);
      if (!old) return;
      const item = { ...old, ...changes, id };
      const carriedIds = new Set(carried ?? fixturesOnItem(plan, fixtures(), id).map((f) => f.id));
      const newPlan: Plan = { ...plan, items: listOf<PlanItem>(plan.items).map((i) => (i.id === id ? item : i)) };
      const list = fixtures().map((f) => {
        if (!carriedIds.has(f.id)) return f;
        const p = carryPoint(old, item, fixtureRoomPoint(plan, f));
        return { ...f, x: clamp01(p.x / newPlan.w), y: clamp01(p.y / newPlan.d) };
      });
      commit({ ...show, plan: newPlan, fixtures: list });
    },

    removeItem(id) {
      const show = get().show;
      const plan = planOf(show);
      const list = fixtures().map((f) => (f.mount?.on === id ? withMount(f, { ...f.mount, on: undefined }) : f));
      commit({ ...show, plan: { ...plan, items: listOf<PlanItem>(plan.items).filter((i) => i.id !== id) }, fixtures: list });
    },

    duplicateItem(id, mirror = false) {
      const plan = planOf(get().show);
      const it = listOf<PlanItem>(plan.items).find((i) => i.id === id);
      if (!it) return 0;
      let x = mirror ? plan.w - it.x : it.x + 1;
      if (mirror && Math.abs(x - it.x) < 0.3) x = it.x + 1;
      const nid = nextItemId(plan);
      const copy: PlanItem = { ...it, id: nid, name: newItemName(plan, it.kind), x: Math.min(plan.w, x), rot: mirror ? -it.rot : it.rot };
      commit({ ...get().show, plan: { ...plan, items: [...listOf<PlanItem>(plan.items), copy] } });
      return nid;
    },

    placeFixture(id, x, y, free) {
      const plan = planOf(get().show);
      if (!fixtures().some((f) => f.id === id)) return;
      commit({ ...get().show, fixtures: fixtures().map((f) => (f.id === id ? placeFixtureOnPlan(plan, f, x, y, free) : f)) });
    },

    setMount(id, changes) {
      if (!fixtures().some((f) => f.id === id)) return;
      commit({ ...get().show, fixtures: fixtures().map((f) => (f.id === id ? withMount(f, { ...(f.mount ?? {}), ...changes }) : f)) });
    },

    applyPlan(plan, placements, centre) {
      const show = get().show;
      const list = fixtures().map((f) => {
        const p = placements?.[f.id];
        return p ? withMount({ ...f, x: p.x, y: p.y }, p.mount) : f;
      });
      const doc: ShowDocument = { ...show, plan, fixtures: list };
      if (centre) doc.points = pointsOf(show).map((p) => (p.id === 1 ? { ...p, x: centre.x, y: centre.y } : p));
      commit(doc);
    },

    recallPlan(saved) {
      const show = get().show;
      const byName = new Map<string, SavedPlan['fixtures'][number]>();
      for (const f of listOf<SavedPlan['fixtures'][number]>(saved.fixtures)) byName.set(f.name, f);
      const list = fixtures().map((f) => {
        const s = byName.get(f.name);
        return s ? withMount({ ...f, x: s.x, y: s.y }, s.mount) : f;
      });
      const savedPts = listOf<ShowPoint>(saved.points);
      const cur = pointsOf(show);
      const curIds = new Set(cur.map((p) => p.id));
      const points = [...cur.map((p) => savedPts.find((s) => s.id === p.id) ?? p), ...savedPts.filter((s) => !curIds.has(s.id))];
      const doc: ShowDocument = { ...show, fixtures: list, points, plan: deepCopy(saved.plan) };
      if (Array.isArray(saved.zones)) {
        const idOfName = new Map<string, number>();
        for (const f of list) idOfName.set(f.name, f.id);
        const zones = saved.zones.map((z) => ({
          ...z,
          fixtures: [...new Set(listOf<string>(z.fixtures).map((n) => idOfName.get(n)).filter((v): v is number => v !== undefined))],
        }));
        if (zones.length) doc.zones = zones;
        else delete doc.zones;
      }
      commit(doc);
    },

    calibrateCenter(ids) {
      const show = get().show;
      const byId = entryMap();
      const values = get().values;
      const cal = { ...((show.calibration ?? {}) as Record<string, Calibration>) };
      let n = 0;
      for (const id of ids) {
        const e = byId.get(id);
        if (!e) continue;
        const home = homePointOf(show, id);
        cal[id] = { ...(cal[id] ?? {}), panC: programmerValue(values, e, 'pan'), tiltC: programmerValue(values, e, 'tilt'), calX: home.x, calY: home.y };
        n++;
      }
      commit({ ...show, calibration: cal });
      return n;
    },

    setCalib(ids, changes) {
      const cal = { ...((get().show.calibration ?? {}) as Record<string, Calibration>) };
      for (const id of ids) {
        const c: Calibration = { ...(cal[id] ?? {}), ...changes };
        cal[id] = compactRecord(c) ?? {};
      }
      commit({ ...get().show, calibration: cal });
    },

    clearCalib(ids) {
      const cal = { ...((get().show.calibration ?? {}) as Record<string, Calibration>) };
      for (const id of ids) {
        const w = cal[id]?.window;
        cal[id] = w ? { window: w } : {};
      }
      commit({ ...get().show, calibration: cal });
    },
  };
});

export const showStore = useShowStore;

bindSyncSource({ loaded: () => useShowStore.getState().loaded, matrix: () => useShowStore.getState().matrix });
