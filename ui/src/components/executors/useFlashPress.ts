// The "FL" button of a strip: the flash is on while a pointer or a key holds it.
//
//   free ──primary down──▶ held by that pointer ──up, cancel, lost capture or
//                                                 leaving the button──▶ free
//   Space or Enter down ──▶ held by the key ──key up or focus lost──▶ free
//
// Both holders go through flashHold, which also lets every holder go when the
// window loses focus or the page is hidden; a strip that goes away lets go of its own.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { useEngineStore } from '../../stores/engineStore';
import { holdFlash, letGoFlash } from '../flashHold';
import { hasMod } from '../playback';

const KEY_HOLDER = 'key:strip';
const pointerHolder = (pointer: number) => `pointer:${pointer}`;

/** The gesture of executor id's flash button: its ref and handlers. */
export function useFlashPress(id: number) {
  const button = useRef<HTMLButtonElement>(null);
  // The pointer that holds the flash, or null while none does.
  const holder = useRef<number | null>(null);

  const onPointerDown = (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0 || hasMod(e)) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    holder.current = e.pointerId;
    holdFlash(id, pointerHolder(e.pointerId));
  };
  const letGo = (e: { pointerId: number }) => {
    if (holder.current !== e.pointerId) return;
    holder.current = null;
    letGoFlash(id, pointerHolder(e.pointerId));
  };
  const onPointerMove = (e: ReactPointerEvent) => {
    if (holder.current !== e.pointerId || !button.current) return;
    const r = button.current.getBoundingClientRect();
    if (e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom) letGo(e);
  };
  const key = (e: ReactKeyboardEvent, down: boolean) => {
    if (e.key !== ' ' && e.key !== 'Enter') return;
    e.preventDefault();
    e.stopPropagation();
    if (down && !e.repeat) holdFlash(id, KEY_HOLDER);
    if (!down) letGoFlash(id, KEY_HOLDER);
  };
  useEffect(
    () => () => {
      if (holder.current !== null) letGoFlash(id, pointerHolder(holder.current));
      letGoFlash(id, KEY_HOLDER);
    },
    [id],
  );

  return {
    button,
    handlers: {
      onPointerDown,
      onPointerMove,
      onPointerUp: letGo,
      onPointerCancel: letGo,
      onLostPointerCapture: letGo,
      onKeyDown: (e: ReactKeyboardEvent) => key(e, true),
      onKeyUp: (e: ReactKeyboardEvent) => key(e, false),
      onBlur: () => letGoFlash(id, KEY_HOLDER),
    },
  };
}

/**
 * Just after a flash ends the held status still shows the scene: "FL" stays
 * in place of the stop button until two newer polls answer, so that a quick
 * second press never lands on stop. True while it stays.
 */
export function useFlashAfterglow(flash: boolean): boolean {
  const [keep, setKeep] = useState(false);
  const was = useRef(flash);
  useEffect(() => {
    if (was.current && !flash) setKeep(true);
    was.current = flash;
  }, [flash]);
  useEffect(() => {
    if (!keep) return;
    let polls = 0;
    return useEngineStore.getState().onStatusAnswer(() => {
      if (++polls >= 2) setKeep(false);
    });
  }, [keep]);
  return keep;
}
