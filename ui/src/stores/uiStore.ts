// The view's own state, neither document nor engine: mode, panels, dialogs,
// messages. Only the left panel's view survives a restart.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { storedAs } from './browserStorage';

export type Mode = 'prog' | 'live';
export type PanelTab = 'programmer' | 'scenes' | 'matrix';
export type LeftView = 'sky' | 'leds' | '3d';
export type ShowDialog = 'template' | 'backups' | 'info';
export type InfoBox = 'about' | 'shortcuts';
export type ViewKey = 'pools' | 'side' | 'execs';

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

/** The stored left view: "leds" or "3d", anything else (missing, unreadable) is the sky view. */
export const readLeftView = (text: string | null): LeftView => (text === 'leds' || text === '3d' ? text : 'sky');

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
    addOpen: false,
    patchOpen: false,
    tubesOpen: false,
    artnetOpen: false,
    recordOpen: false,
    scenesOpen: false,
    calibOpen: false,
    planOpen: false,
    autoOpen: false,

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
