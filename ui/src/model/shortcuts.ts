// User keyboard shortcuts: which key a key event is, how a key and a target
// read on screen. Pure: the listeners and what a key performs live with the view.
import { cuesOf, executorsOf, scenesOf, type ShowDocument } from './show';

export type ShortcutTarget = string;

/** Keys that keep their own roles and are never assigned (Space is GO). */
const reservedKeys: readonly string[] = [' ', 'Escape', 'Tab', 'Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'Backspace', 'Delete', 'Dead'];

interface KeyLike { key: string; code?: string; ctrlKey?: boolean; metaKey?: boolean; altKey?: boolean; shiftKey?: boolean }

/** The name a key is stored under, or null for a reserved key or a Ctrl, Cmd or Alt combination. */
export function keyName(e: KeyLike): string | null {
  if (e.ctrlKey || e.metaKey || e.altKey) return null;
  if (reservedKeys.includes(e.key) || e.key === 'Spacebar' || e.code === 'Space') return null;
  const code = e.code ?? '';
  if (code.startsWith('Numpad')) return `Pavé ${[...e.key].length === 1 ? e.key : code.slice('Numpad'.length)}`;
  if ([...e.key].length === 1) return e.key.toUpperCase();
  return e.shiftKey ? `Maj+${e.key}` : e.key;
}

const keyGlyphs: Readonly<Record<string, string>> = {
  ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→', Enter: 'Entrée', PageUp: 'Pg↑', PageDown: 'Pg↓', Home: 'Début', End: 'Fin',
};

export const displayKey = (name: string): string => keyGlyphs[name] ?? name;

const poolWords: Readonly<Record<string, string>> = { color: 'Couleur', group: 'Groupe', position: 'Position', effect: 'Effet' };
const fixedTargets: Readonly<Record<string, string>> = {
  'master:go': 'Grand GO', 'master:back': 'Retour', 'master:release': 'Couper', 'master:pause': 'Pause', tap: 'TAP (tempo)', blackout: 'Blackout',
};

/** The executor's name, else "Exécuteur {id}". */
function executorLabel(show: ShowDocument, id: number): string {
  const e = executorsOf(show).find((x) => x.id === id);
  return typeof e?.name === 'string' && e.name.trim() ? e.name : `Exécuteur ${id}`;
}

/** The scenes an executor plays, in cue order, cues naming no scene left out (the engine's cue order). */
export function executorScenes(show: ShowDocument, id: number) {
  const e = executorsOf(show).find((x) => x.id === id);
  const byId = new Map(scenesOf(show).map((s) => [s.id, s]));
  return e ? cuesOf(e).map((c) => byId.get(c)).filter((s): s is NonNullable<typeof s> => !!s) : [];
}

/** What a target presses, as the bar and the toasts say it. */
export function describeTarget(show: ShowDocument, target: ShortcutTarget): string {
  if (fixedTargets[target]) return fixedTargets[target];
  const parts = target.split(':');
  if (parts[0] === 'cue' && parts.length === 3) {
    const exec = Number(parts[1]);
    const i = Number(parts[2]);
    const scene = executorScenes(show, exec)[i];
    return `${executorLabel(show, exec)} › ${scene?.name ?? `scène ${i + 1}`}`;
  }
  if (parts[0] === 'exec' && parts.length === 3) {
    const what = parts[2] === 'go' ? 'GO' : parts[2] === 'stop' ? 'couper' : 'flash (stop s\'il joue)';
    return `${executorLabel(show, Number(parts[1]))} · ${what}`;
  }
  if (parts[0] === 'pool' && parts.length >= 3) {
    const x = parts.slice(2).join(':');
    return `${poolWords[parts[1]] ?? parts[1]} ${/^\d+$/.test(x) ? Number(x) + 1 : x}`;
  }
  return target;
}

/** The key that holds a target, if any. */
export function keyOfTarget(show: ShowDocument, target: ShortcutTarget | null): string | undefined {
  if (target === null) return undefined;
  return Object.entries(show.shortcuts ?? {}).find(([, t]) => t === target)?.[0];
}
