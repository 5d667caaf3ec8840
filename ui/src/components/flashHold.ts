// Flashes held by a pointer or a key. A flash is on while at least one holder
// holds it; every holder lets go on its release, and all of them let go when
// the release can no longer arrive: the window loses focus or the page is
// hidden (a pointer's own cancel and lost capture are handled where it is held).
import { useEngineStore } from '../stores/engineStore';

const held = new Map<number, Set<string>>();
let guarded = false;

function guard(): void {
  if (guarded || typeof window === 'undefined') return;
  guarded = true;
  window.addEventListener('blur', releaseHeldFlashes);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') releaseHeldFlashes();
  });
}

/** Holds the flash of an executor for one holder ("pointer:3", "key:KeyA"). */
export function holdFlash(id: number, holder: string): void {
  guard();
  const set = held.get(id) ?? new Set<string>();
  const first = set.size === 0;
  set.add(holder);
  held.set(id, set);
  if (first) useEngineStore.getState().setExecFlash(id, true);
}

/** Lets go of a holder's flash; true when that holder held it. */
export function letGoFlash(id: number, holder: string): boolean {
  const set = held.get(id);
  if (!set || !set.delete(holder)) return false;
  if (set.size === 0) {
    held.delete(id);
    useEngineStore.getState().setExecFlash(id, false);
  }
  return true;
}

export const isFlashHeld = (id: number, holder?: string): boolean =>
  holder === undefined ? (held.get(id)?.size ?? 0) > 0 : !!held.get(id)?.has(holder);

export function releaseHeldFlashes(): void {
  const ids = [...held.keys()];
  held.clear();
  for (const id of ids) useEngineStore.getState().setExecFlash(id, false);
}
