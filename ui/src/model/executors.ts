// What the executor bar shows: the display rules of a strip (from what the
// operator set and what the engine reports), priorities, names, the big GO
// target line and the executor menu.
import type { ExecutorStatus } from '../api/types';
import { cuesOf, executorsOf, scenesOf, type Executor, type Scene, type ShowDocument } from './show';

/** The engine addresses executors by 8-bit ids. */
export const MAX_EXECUTOR_ID = 255;
const DELETED_SCENE = 'scène supprimée';

interface PriorityLevel { value: number; label: string; mark: string }

export const priorityLevels: readonly PriorityLevel[] = [
  { value: -1, label: 'Basse', mark: '↓' },
  { value: 0, label: 'Normale', mark: '' },
  { value: 1, label: 'Haute', mark: '↑' },
  { value: 2, label: 'Maximale', mark: '↑↑' },
];

/** The row of an executor's priority: none reads 0, a value outside the table reads "Normale". */
export function priorityLevel(priority: unknown): PriorityLevel {
  const v = typeof priority === 'number' ? priority : 0;
  return priorityLevels.find((p) => p.value === v) ?? priorityLevels[1];
}

export const chipLabel = (p: PriorityLevel): string => (p.mark ? `${p.mark} ${p.label}` : p.label);

export function execCountOf(show: ShowDocument): number {
  const n = show.execCount;
  return typeof n === 'number' && Number.isInteger(n) && n > 0 ? n : 10;
}

export const executorOf = (show: ShowDocument, id: number): Executor | undefined => executorsOf(show).find((e) => e.id === id);

export type SceneNames = ReadonlyMap<number, string>;
export const sceneNames = (show: ShowDocument): SceneNames => new Map(scenesOf(show).map((s: Scene) => [s.id, s.name]));
export const sceneNameOf = (names: SceneNames, id: number): string => names.get(id) ?? DELETED_SCENE;

/** The name a strip shows: its own, unless it only repeats the name of one of its scenes. */
export function shownExecutorName(ex: Executor | undefined, names: SceneNames): string {
  if (!ex || typeof ex.name !== 'string' || !ex.name) return '';
  if (ex.named === true) return ex.name;
  return cuesOf(ex).some((id) => names.get(id) === ex.name) ? '' : ex.name;
}

/** The engine's report for one strip, as plain values so that equal reports compare equal. */
export interface StripStatus { current: number | null; next: number | null; progress: number; active: boolean; out: number }

export function stripStatusOf(executors: readonly ExecutorStatus[] | undefined, id: number): StripStatus | null {
  const e = executors?.find((x) => x.id === id);
  if (!e) return null;
  return {
    current: typeof e.current === 'number' ? e.current : null,
    next: typeof e.next === 'number' ? e.next : null,
    progress: typeof e.progress === 'number' ? e.progress : 1,
    active: e.active === true,
    out: typeof e.out === 'number' ? e.out : 0,
  };
}

/** Index of the scene en cue: min(next, or 0, count − 1); null without cues. */
function cueIndexOf(st: StripStatus | null, count: number): number | null {
  if (count <= 0) return null;
  return Math.max(0, Math.min(st?.next ?? 0, count - 1));
}

interface StripView {
  /** Knob position, 0..1. */
  knob: number;
  /** Fill of the fader, 0..1, or null for an empty fill. */
  meter: number | null;
  percent: string;
  live: boolean;
  /** Index of the scene playing, or null. */
  playing: number | null;
  /** Index of the scene en cue, or null without cues. */
  cue: number | null;
  /** Width of the fade bar, 0..1. */
  fade: number;
  /** The stop button takes the place of "FL". */
  stop: boolean;
}

export function stripView(cueCount: number, ui: { level: number; flash: boolean }, st: StripStatus | null): StripView {
  const shown = ui.flash ? 1 : ui.level;
  const active = st?.active === true;
  const current = st?.current ?? null;
  return {
    knob: shown,
    meter: active ? st!.out : null,
    percent: `${Math.round(shown * 100)} %`,
    live: active,
    playing: current !== null && current >= 0 && current < cueCount ? current : null,
    cue: cueIndexOf(st, cueCount),
    fade: active && st!.progress < 1 ? Math.max(0, st!.progress) : 0,
    stop: (active || current !== null) && !ui.flash,
  };
}

/** Playing or holding a scene: what "Couper" acts on. Before any status, it counts as playing. */
export const canRelease = (st: StripStatus | null): boolean => !st || st.active || st.current !== null;

interface GoTarget { text: string; title: string }

/** The line above the big GO, for the executors chosen for it. */
export function bigGoTarget(show: ShowDocument, execSel: readonly number[], statusOf: (id: number) => StripStatus | null, mod: string): GoTarget {
  if (!execSel.length) return { text: `aucun exécuteur choisi (${mod} + clic)`, title: '' };
  const names = sceneNames(show);
  const enCue = (id: number): string | null => {
    const cues = cuesOf(executorOf(show, id) ?? { id, name: '', cues: [] });
    const i = cueIndexOf(statusOf(id), cues.length);
    if (i === null) return null;
    return names.get(cues[i]) ?? null;
  };
  const title = execSel.map((id) => `EXÉ ${id} : ${enCue(id) ?? 'vide'}`).join('\n');
  if (execSel.length === 1) {
    const id = execSel[0];
    const name = enCue(id);
    return { text: name === null ? `EXÉ ${id} · vide` : `EXÉ ${id} · en cue : ${name}`, title };
  }
  const k = execSel.filter((id) => cuesOf(executorOf(show, id) ?? { id, name: '', cues: [] }).length > 0).length;
  return { text: `EXÉ ${execSel.join(' + ')} · ${k} cue${k > 1 ? 's' : ''}`, title };
}

interface MenuRow { index: number; name: string; active: boolean; enCue: boolean }
interface ExecutorMenuModel {
  title: string;
  empty: boolean;
  rows: MenuRow[];
  priority: number;
  canCut: boolean;
  canClear: boolean;
  canDelete: boolean;
}

export function executorMenuModel(show: ShowDocument, id: number, st: StripStatus | null): ExecutorMenuModel {
  const ex = executorOf(show, id);
  const cues = ex ? cuesOf(ex) : [];
  const names = sceneNames(show);
  const n = cues.length;
  const cue = cueIndexOf(st, n);
  return {
    title: n ? `EXÉ ${id} · ${n} scène${n > 1 ? 's' : ''} · clic : mettre en cue` : `EXÉ ${id} · vide`,
    empty: n === 0,
    rows: cues.map((sid, index) => ({ index, name: sceneNameOf(names, sid), active: st?.current === index, enCue: cue === index })),
    priority: priorityLevel(ex?.priority).value,
    canCut: canRelease(st),
    canClear: n > 0,
    canDelete: id === execCountOf(show) && id > 1 && n === 0,
  };
}

/** The beat dot: its period and how long it stays lit, in ms. */
export function beatTiming(bpm: number): { period: number; lit: number } {
  const period = 60000 / bpm;
  return { period, lit: Math.min(120, period / 3) };
}

export const formatBpm = (bpm: number): string => (Math.round(bpm * 10) / 10).toFixed(1);

/** Fader position from a pointer y over a track. */
export const faderValueAt = (y: number, top: number, height: number): number =>
  Math.min(1, Math.max(0, 1 - (y - top) / height));

/** A fader's answer to a key, or null for keys it lets pass. */
export function faderKey(value: number, key: string, shift: boolean): number | null {
  const step = shift ? 0.1 : 0.01;
  if (key === 'ArrowUp') return Math.min(1, value + step);
  if (key === 'ArrowDown') return Math.max(0, value - step);
  if (key === 'Home') return 1;
  if (key === 'End') return 0;
  return null;
}

export const faderWheel = (value: number, deltaY: number): number => Math.min(1, Math.max(0, value - Math.sign(deltaY) * 0.05));
