// The view's own state, neither document nor engine: mode, panels, dialogs,
// messages, the executors the operator chose for the big GO, what the record
// and calibration dialogs were last set to. Only the left panel's view
// survives a restart.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import type { WindowScope, ZoneFilter } from '../model/calibration';
import { storedAs } from './browserStorage';

type Mode = 'prog' | 'live';
type PanelTab = 'programmer' | 'scenes' | 'matrix';
export type LeftView = 'sky' | 'leds' | '3d';
type ShowDialog = 'template' | 'backups' | 'info';
type InfoBox = 'about' | 'shortcuts';
type ViewKey = 'pools' | 'side' | 'execs';

interface ConfirmRequest { text: string; ok: string; danger?: boolean; action: () => void }
interface Toast { text: string; id: number; /** How long it stays, when not the usual time. */ ms?: number }
/**
 * A show file asked in the page itself, where the host has no file dialog:
 * to save (the show's name proposes the file) or to open, what the chosen
 * path is used for, and the prefix of that use's error.
 */
export interface PathRequest { save: boolean; name: string | null; failure: string; use(path: string): Promise<unknown> }
/** What the record dialog was last set to, for its next opening. */
interface RecordMemory { exec: number | null; fade: number; clear: boolean }

const LEFT_VIEW_KEY = 'brivane-left';

/** The dialogs of the page, by their word; at most one is open, one more may open over it. */
const dialogWords = ['add', 'patch', 'tubes', 'artnet', 'record', 'scenes', 'calib', 'plan', 'auto'] as const;
type DialogWord = (typeof dialogWords)[number];

interface UiState {
  mode: Mode;
  panelTab: PanelTab;
  toast: Toast | null;
  info: InfoBox | null;
  confirm: ConfirmRequest | null;
  view: Record<ViewKey, boolean>;
  posMode: 'same' | 'formation';
  leftView: LeftView;
  scEdit: boolean;
  scSel: unknown;
  showDialog: ShowDialog | null;
  /** The page's own file chooser, while open. */
  pathAsk: PathRequest | null;
  /** A menu of the menu bar is open: the keyboard commands stand back then. */
  menuOpen: boolean;
  /** The dialog on top, or null. */
  dialog: DialogWord | null;
  /** The dialog left open beneath it (the tubes dialog under the outputs dialog it opened), or null. */
  under: DialogWord | null;
  /** The executor the executors dialog shows first and the big GO plays when it is the one chosen. */
  mainExec: number;
  /** The executors the big GO plays, in the order chosen. */
  execSel: number[];
  recordMemory: RecordMemory;
  /** The calibration's window scope and zone filter, kept from one opening to the next. */
  calibScope: WindowScope;
  calibFilter: ZoneFilter;
  setCalibScope(scope: WindowScope): void;
  setCalibFilter(filter: ZoneFilter): void;

  setMode(mode: Mode): void;
  setPanelTab(tab: PanelTab): void;
  setPosMode(mode: 'same' | 'formation'): void;
  setScSel(target: unknown): void;
  setShowDialog(name: ShowDialog | null): void;
  askPath(request: PathRequest | null): void;
  setInfo(value: InfoBox | null): void;
  setMenuOpen(open: boolean): void;
  /** Opens that dialog and closes any other; any other name closes them all. */
  open(name: string | null): void;
  /** Opens that dialog over the open one, which stays beneath until it closes. */
  openOver(name: DialogWord): void;
  /** Closes that dialog when it is open (the one beneath, if any, comes back on top). */
  close(name: DialogWord): void;
  setScEdit(on: boolean): void;
  setLeftView(view: LeftView): void;
  toggleView(key: ViewKey): void;
  showToast(text: string, ms?: number): void;
  ask(request: ConfirmRequest): void;
  closeConfirm(): void;
  /** That executor alone is chosen for the big GO. */
  setMainExec(id: number): void;
  focusExecutor(id: number): void;
  /** Adds the executor to the big GO's choice, or takes it out. */
  toggleExecSel(id: number): void;
  /** Two executors changed places: the choice follows them. */
  swapExecChoice(a: number, b: number): void;
  rememberRecord(changes: Partial<RecordMemory>): void;
}

/** The stored left view: "leds" or "3d", anything else (missing, unreadable) is the sky view. */
const readLeftView = (text: string | null): LeftView => (text === 'leds' || text === '3d' ? text : 'sky');

export const useUiStore = create<UiState>()(persist((set, get) => {
  return {
    mode: 'prog',
    panelTab: 'programmer',
    toast: null,
    info: null,
    confirm: null,
    view: { pools: true, side: true, execs: true },
    posMode: 'same',
    leftView: 'sky',
    scEdit: false,
    scSel: null,
    showDialog: null,
    pathAsk: null,
    menuOpen: false,
    dialog: null,
    under: null,
    mainExec: 1,
    execSel: [1],
    recordMemory: { exec: null, fade: 2, clear: true },
    calibScope: 'selection',
    calibFilter: 'all',
    setCalibScope: (calibScope) => set({ calibScope }),
    setCalibFilter: (calibFilter) => set({ calibFilter }),

    // ---- views, dialogs, messages ----

    setMode: (mode) => set({ mode }),
    setPanelTab: (panelTab) => set({ panelTab }),
    setPosMode: (posMode) => set({ posMode }),
    setScSel: (scSel) => set({ scSel }),
    setShowDialog: (showDialog) => set({ showDialog }),
    askPath: (pathAsk) => set({ pathAsk }),
    setInfo: (info) => set({ info }),
    setMenuOpen: (menuOpen) => set({ menuOpen }),

    open(name) {
      const word = dialogWords.find((w) => w === name) ?? null;
      set({ dialog: word, under: null });
    },

    openOver(name) {
      const { dialog } = get();
      if (dialog === name) return;
      set({ dialog: name, under: dialog });
    },

    close(name) {
      const { dialog, under } = get();
      if (dialog === name) set({ dialog: under, under: null });
      else if (under === name) set({ under: null });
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

    showToast(text, ms) {
      // The same text raised twice in one millisecond still shows twice.
      const last = get().toast?.id ?? 0;
      set({ toast: { text, id: Math.max(Date.now(), last + 1), ...(ms === undefined ? {} : { ms }) } });
    },

    ask(request) {
      set({ confirm: request });
    },

    closeConfirm() {
      set({ confirm: null });
    },

    // ---- the executors chosen for the big GO ----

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

    swapExecChoice(a, b) {
      const flip = (id: number) => (id === a ? b : id === b ? a : id);
      set({ execSel: get().execSel.map(flip), mainExec: flip(get().mainExec) });
    },

    rememberRecord(changes) {
      set({ recordMemory: { ...get().recordMemory, ...changes } });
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


/** True while any dialog, show dialog, file chooser, information box or confirmation is open. */
export function anyDialogOpen(s: UiState = useUiStore.getState()): boolean {
  return s.dialog !== null || s.showDialog !== null || s.pathAsk !== null || s.info !== null || s.confirm !== null;
}

/** Which boxes are open, as one text that changes whenever one opens or closes (empty when none is). */
export function openDialogsKey(s: UiState = useUiStore.getState()): string {
  return anyDialogOpen(s) ? [s.dialog, s.under, s.showDialog, s.pathAsk ? 'path' : '', s.info, s.confirm ? 'confirm' : ''].join('|') : '';
}

/** True while that dialog is shown, on top or beneath another. */
export const dialogShown = (s: UiState, name: DialogWord): boolean => s.dialog === name || s.under === name;
