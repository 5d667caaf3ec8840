// Interface and playback state that is not part of the show: mode, panels,
// dialogs, the operator's playback controls, the last status, messages.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import type { Masters, Status, TubesConfig } from '../api/types';
import { storedAs } from './browserStorage';
import { api, commandWorked, logIgnored, quiet } from './client';
import { useShowStore } from './showStore';
import { flushPendingShowSync } from './showSync';

export type Mode = 'prog' | 'live';
export type PanelTab = 'programmer' | 'scenes' | 'matrix';
export type LeftView = 'sky' | 'leds' | '3d';
export type ShowDialog = 'template' | 'backups' | 'info';
export type InfoBox = 'about' | 'shortcuts';
export type ViewKey = 'pools' | 'side' | 'execs';

export interface ExecutorUi { id: number; name: string; level: number; flash: boolean }
export interface ConfirmRequest { text: string; ok: string; danger?: boolean; action: () => void }
export interface Toast { text: string; id: number }

export const LEFT_VIEW_KEY = 'brivane-left';

const dialogWords = ['add', 'patch', 'tubes', 'artnet', 'record', 'scenes', 'calib', 'plan', 'auto'] as const;
type DialogWord = (typeof dialogWords)[number];
const dialogFlag: Record<DialogWord, DialogFlag> = {
  add: 'addOpen',
  patch: 'patchOpen',
  tubes: 'tubesOpen',
  artnet: 'artnetOpen',
  record: 'recordOpen',
  scenes: 'scenesOpen',
  calib: 'calibOpen',
  plan: 'planOpen',
  auto: 'autoOpen',
};
export type DialogFlag =
  | 'addOpen' | 'patchOpen' | 'tubesOpen' | 'artnetOpen' | 'recordOpen' | 'scenesOpen' | 'calibOpen' | 'planOpen' | 'autoOpen';
const dialogFlags = Object.values(dialogFlag);

export interface UiState {
  mode: Mode;
  panelTab: PanelTab;
  master: number;
  blackout: boolean;
  bpm: number;
  taps: number[];
  executors: ExecutorUi[];
  masters: Masters;
  mainExec: number;
  execSel: number[];
  frozen: boolean;
  status: Status | null;
  tubes: TubesConfig | null;
  toast: Toast | null;
  info: InfoBox | null;
  confirm: ConfirmRequest | null;
  view: Record<ViewKey, boolean>;
  posMode: 'same' | 'formation';
  leftView: LeftView;
  scEdit: boolean;
  scSel: unknown;
  showDialog: ShowDialog | null;
  addOpen: boolean;
  patchOpen: boolean;
  tubesOpen: boolean;
  artnetOpen: boolean;
  recordOpen: boolean;
  scenesOpen: boolean;
  calibOpen: boolean;
  planOpen: boolean;
  autoOpen: boolean;

  setMaster(value: number): void;
  toggleBlackout(): void;
  tap(): void;
  setMasters(changes: Partial<Masters>): void;
  toggleFrozen(): void;
  setExecLevel(id: number, level: number): void;
  setExecFlash(id: number, on: boolean): void;
  execGo(id?: number): void;
  execBack(id?: number): void;
  execCue(id: number, index: number): void;
  execFire(id: number, index: number): void;
  execRelease(id: number): void;
  resetExecutors(): void;
  swapExecs(a: number, b: number): void;
  setMainExec(id: number): void;
  focusExecutor(id: number): void;
  toggleExecSel(id: number): void;

  setStatus(status: Status): void;
  /** Takes the playback the engine already runs (a reloaded page starts from defaults). */
  takeEnginePlayback(status: Status): void;
  setTubes(config: TubesConfig | null): void;

  setMode(mode: Mode): void;
  setPanelTab(tab: PanelTab): void;
  setPosMode(mode: 'same' | 'formation'): void;
  setScSel(target: unknown): void;
  setShowDialog(name: ShowDialog | null): void;
  setInfo(value: InfoBox | null): void;
  setAddOpen(on: boolean): void;
  setPatchOpen(on: boolean): void;
  setArtnetOpen(on: boolean): void;
  setTubesOpen(on: boolean): void;
  setRecordOpen(on: boolean): void;
  setScenesOpen(on: boolean): void;
  setCalibOpen(on: boolean): void;
  setPlanOpen(on: boolean): void;
  setAutoOpen(on: boolean): void;
  open(name: string | null): void;
  closeDialog(flag: DialogFlag): void;
  setScEdit(on: boolean): void;
  setLeftView(view: LeftView): void;
  toggleView(key: ViewKey): void;
  showToast(text: string): void;
  ask(request: ConfirmRequest): void;
  closeConfirm(): void;
}

const clamp01 = (v: number): number => Math.min(1, Math.max(0, v));
const fresh = (id: number): ExecutorUi => ({ id, name: '', level: 0, flash: false });
const tenExecutors = (): ExecutorUi[] => Array.from({ length: 10 }, (_, i) => fresh(i + 1));

/** The list padded with fresh entries up to id, so executors above 10 get one when first touched. */
export function padExecutorUi(list: ExecutorUi[], id: number): ExecutorUi[] {
  if (list.length >= id) return list;
  const out = [...list];
  while (out.length < id) out.push(fresh(out.length + 1));
  return out;
}

/** The stored left view: "leds" or "3d", anything else (missing, unreadable) is the sky view. */
export const readLeftView = (text: string | null): LeftView => (text === 'leds' || text === '3d' ? text : 'sky');

/** The page's monotonic clock in milliseconds. */
export let monoNow = (): number => (typeof performance !== 'undefined' ? performance.now() : Date.now());
export function setMonoClock(f: () => number): void {
  monoNow = f;
}

export const useUiStore = create<UiState>()(persist((set, get) => {
  const setEntry = (id: number, change: Partial<ExecutorUi>): void => {
    const list = padExecutorUi(get().executors, id).map((e) => (e.id === id ? { ...e, ...change } : e));
    set({ executors: list });
  };
  const goOne = (id: number): void => {
    flushPendingShowSync();
    api.execGo(id).then(
      (started) => {
        commandWorked('exec_go');
        if (started === true) setEntry(id, { level: 1 });
      },
      (e) => logIgnored('exec_go', e),
    );
  };
  const withStatusNext = (id: number, index: number): void => {
    const st = get().status;
    if (!st) return;
    set({ status: { ...st, executors: (st.executors ?? []).map((e) => (e.id === id ? { ...e, next: index } : e)) } });
  };

  return {
    mode: 'prog',
    panelTab: 'programmer',
    master: 1,
    blackout: false,
    bpm: 120,
    taps: [],
    executors: tenExecutors(),
    masters: { speed: 1, size: 1, phase: 0, fade: 0 },
    mainExec: 1,
    execSel: [1],
    frozen: false,
    status: null,
    tubes: null,
    toast: null,
    info: null,
    confirm: null,
    view: { pools: true, side: true, execs: true },
    posMode: 'same',
    leftView: 'sky',
    scEdit: false,
    scSel: null,
    showDialog: null,
    addOpen: false,
    patchOpen: false,
    tubesOpen: false,
    artnetOpen: false,
    recordOpen: false,
    scenesOpen: false,
    calibOpen: false,
    planOpen: false,
    autoOpen: false,

    // ---- playback and masters ----

    setMaster(value) {
      const v = clamp01(value);
      set({ master: v });
      quiet.setMaster(v);
    },

    toggleBlackout() {
      const on = !get().blackout;
      set({ blackout: on });
      quiet.setBlackout(on);
    },

    tap() {
      const t = monoNow();
      const prev = get().taps;
      const taps = prev.length && t - prev[prev.length - 1] > 2000 ? [t] : [...prev, t].slice(-6);
      if (taps.length < 2) {
        set({ taps });
        return;
      }
      const mean = (taps[taps.length - 1] - taps[0]) / (taps.length - 1);
      const bpm = Math.min(300, Math.max(30, Math.round((60000 / mean) * 10) / 10));
      set({ taps, bpm });
      quiet.setBpm(bpm);
    },

    setMasters(changes) {
      const masters = { ...get().masters, ...changes };
      set({ masters });
      quiet.setMasters(masters);
    },

    toggleFrozen() {
      const frozen = !get().frozen;
      set({ frozen });
      quiet.setFrozen(frozen);
    },

    setExecLevel(id, level) {
      const v = clamp01(level);
      setEntry(id, { level: v });
      flushPendingShowSync();
      quiet.execLevel(id, v);
    },

    setExecFlash(id, on) {
      setEntry(id, { flash: on });
      flushPendingShowSync();
      quiet.execFlash(id, on);
    },

    execGo(id) {
      for (const x of id === undefined ? [...get().execSel] : [id]) goOne(x);
    },

    execBack(id) {
      flushPendingShowSync();
      for (const x of id === undefined ? [...get().execSel] : [id]) quiet.execBack(x);
    },

    execCue(id, index) {
      withStatusNext(id, index);
      flushPendingShowSync();
      quiet.execCue(id, index);
    },

    execFire(id, index) {
      withStatusNext(id, index);
      flushPendingShowSync();
      api
        .execCue(id, index)
        .then(
          () => {
            commandWorked('exec_cue');
            goOne(id);
          },
          (e) => logIgnored('exec_cue', e),
        );
    },

    execRelease(id) {
      if (get().executors.some((e) => e.id === id)) {
        set({ executors: get().executors.map((e) => (e.id === id ? { ...e, level: 0, flash: false } : e)) });
      }
      quiet.execRelease(id);
    },

    resetExecutors() {
      for (const e of get().executors) if (e.level > 0 || e.flash) quiet.execRelease(e.id);
      set({ executors: tenExecutors(), mainExec: 1, execSel: [1] });
    },

    swapExecs(a, b) {
      if (a === b) return;
      flushPendingShowSync();
      quiet.execSwap(a, b);
      const list = padExecutorUi(padExecutorUi(get().executors, a), b);
      const ea = list.find((e) => e.id === a)!;
      const eb = list.find((e) => e.id === b)!;
      const swapped = list.map((e) => (e.id === a ? { ...eb, id: a } : e.id === b ? { ...ea, id: b } : e));
      const flip = (id: number) => (id === a ? b : id === b ? a : id);
      const st = get().status;
      set({
        executors: swapped,
        execSel: get().execSel.map(flip),
        mainExec: flip(get().mainExec),
        status: st ? { ...st, executors: (st.executors ?? []).map((e) => ({ ...e, id: flip(e.id) })) } : st,
      });
      useShowStore.getState().swapExecutors(a, b);
    },

    setMainExec(id) {
      set({ mainExec: id, execSel: [id] });
    },

    focusExecutor(id) {
      set({ mainExec: id });
    },

    toggleExecSel(id) {
      const sel = get().execSel;
      if (sel.includes(id)) {
        const rest = sel.filter((x) => x !== id);
        set({ execSel: rest, mainExec: get().mainExec === id && rest.length ? rest[rest.length - 1] : get().mainExec });
      } else {
        set({ execSel: [...sel, id], mainExec: id });
      }
    },

    // ---- status and settings ----

    setStatus(status) {
      set({ status });
    },

    takeEnginePlayback(status) {
      if (!status || typeof status !== 'object') return;
      // The engine outlives the page: after a reload its grand master,
      // blackout, freeze and faders still act on stage, so the controls must
      // show them, not the page's defaults.
      const change: Partial<UiState> = {};
      if (typeof status.master === 'number') change.master = clamp01(status.master);
      if (typeof status.blackout === 'boolean') change.blackout = status.blackout;
      if (typeof status.frozen === 'boolean') change.frozen = status.frozen;
      let list = get().executors;
      for (const e of Array.isArray(status.executors) ? status.executors : []) {
        if (!Number.isInteger(e?.id) || e.id < 1 || typeof e.level !== 'number') continue;
        const level = clamp01(e.level);
        list = padExecutorUi(list, e.id).map((x) => (x.id === e.id ? { ...x, level } : x));
      }
      change.executors = list;
      set(change);
    },

    setTubes(config) {
      set({ tubes: config });
      useShowStore.getState().setTubeCount(Array.isArray(config?.tubes) ? config!.tubes.length : 0);
    },

    // ---- views, dialogs, messages ----

    setMode: (mode) => set({ mode }),
    setPanelTab: (panelTab) => set({ panelTab }),
    setPosMode: (posMode) => set({ posMode }),
    setScSel: (scSel) => set({ scSel }),
    setShowDialog: (showDialog) => set({ showDialog }),
    setInfo: (info) => set({ info }),
    setAddOpen: (addOpen) => set({ addOpen }),
    setPatchOpen: (patchOpen) => set({ patchOpen }),
    setArtnetOpen: (artnetOpen) => set({ artnetOpen }),
    setTubesOpen: (tubesOpen) => set({ tubesOpen }),
    setRecordOpen: (recordOpen) => set({ recordOpen }),
    setScenesOpen: (scenesOpen) => set({ scenesOpen }),
    setCalibOpen: (calibOpen) => set({ calibOpen }),
    setPlanOpen: (planOpen) => set({ planOpen }),
    setAutoOpen: (autoOpen) => set({ autoOpen }),

    open(name) {
      const next: Partial<UiState> = {};
      for (const w of dialogWords) next[dialogFlag[w]] = w === name;
      set(next);
    },

    closeDialog(flag) {
      set({ [flag]: false } as Partial<UiState>);
    },

    setScEdit(on) {
      set({ scEdit: on, scSel: null });
    },

    setLeftView(view) {
      // persisted under "brivane-left"; a refused write leaves "sky" for next time
      set({ leftView: view });
    },

    toggleView(key) {
      set({ view: { ...get().view, [key]: !get().view[key] } });
    },

    showToast(text) {
      // The same text raised twice in one millisecond still shows twice.
      const last = get().toast?.id ?? 0;
      set({ toast: { text, id: Math.max(Date.now(), last + 1) } });
    },

    ask(request) {
      set({ confirm: request });
    },

    closeConfirm() {
      set({ confirm: null });
    },
  };
}, {
  name: LEFT_VIEW_KEY,
  storage: storedAs<Pick<UiState, 'leftView'>>({
    read: (text) => ({ leftView: readLeftView(text) }),
    write: (s) => s.leftView,
  }),
  partialize: (s) => ({ leftView: s.leftView }),
}));

export const uiStore = useUiStore;

/** True while any dialog, show dialog, information box or confirmation is open. */
export function anyDialogOpen(s: UiState = useUiStore.getState()): boolean {
  return dialogFlags.some((f) => s[f]) || s.showDialog !== null || s.info !== null || s.confirm !== null;
}

/** Tubes take part when there are some and their node is configured and not off. */
export function tubesActive(s: UiState = useUiStore.getState()): boolean {
  const t = s.tubes;
  if (!t || !Array.isArray(t.tubes) || !t.tubes.length) return false;
  return !!s.status?.nodes?.some((n) => n.id === t.nodeId && n.state !== 'off');
}
