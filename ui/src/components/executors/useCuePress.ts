// The cue button of a strip. A click puts the next scene en cue; a long press
// opens the strip's cue list, and the release over one of its rows puts that
// row en cue.
//
//   idle ──primary down──▶ waiting ──350 ms, or a move past 8 px──▶ listing
//   waiting ──up──▶ idle (the click that follows steps to the next cue)
//   listing ──up──▶ idle (over a row: that row en cue; the click that follows is ignored)
//   any ──cancel──▶ idle, the list closed without a choice
import { useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { useEngineStore } from '../../stores/engineStore';
import { useUiStore } from '../../stores/uiStore';
import { hasMod } from '../playback';

const LONG_PRESS_MS = 350;
const OPEN_MOVE_PX = 8;

/** Where the open list stands and the row under the pointer. */
export interface CueListState { left: number; bottom: number; over: number | null }

type CuePress =
  | { phase: 'idle' }
  | { phase: 'waiting'; pointer: number; x: number; y: number; timer: ReturnType<typeof setTimeout> }
  | { phase: 'listing'; pointer: number };

const idle: CuePress = { phase: 'idle' };

/** The cue row of this executor under a point, found through the rows' data-exec and data-cue. */
function rowAt(id: number, x: number, y: number): number | null {
  const el = document.elementFromPoint(x, y)?.closest('[data-cue]') as HTMLElement | null;
  if (!el || el.dataset.exec !== String(id)) return null;
  return Number(el.dataset.cue);
}

/**
 * The gesture of executor id's cue button, holding cueCount cues with the one
 * at cueIndex en cue (null when none is): the button's ref and handlers, and
 * the list to draw while it is open.
 */
export function useCuePress(id: number, cueCount: number, cueIndex: number | null) {
  const button = useRef<HTMLButtonElement>(null);
  const press = useRef<CuePress>(idle);
  const [list, setList] = useState<CueListState | null>(null);
  const listRef = useRef<CueListState | null>(null);
  listRef.current = list;
  // Set from a release that chose in the list until the next tick, so that
  // the click the browser delivers after it does nothing.
  const swallowClick = useRef(false);

  const openList = (pointer: number) => {
    const b = button.current;
    if (!b) return;
    press.current = { phase: 'listing', pointer };
    const r = b.getBoundingClientRect();
    setList({ left: Math.min(r.left, window.innerWidth - 250), bottom: window.innerHeight - r.top + 4, over: null });
  };
  const toIdle = () => {
    if (press.current.phase === 'waiting') clearTimeout(press.current.timer);
    press.current = idle;
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0 || hasMod(e) || !cueCount) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    toIdle();
    const pointer = e.pointerId;
    press.current = { phase: 'waiting', pointer, x: e.clientX, y: e.clientY, timer: setTimeout(() => openList(pointer), LONG_PRESS_MS) };
  };
  const onPointerMove = (e: ReactPointerEvent) => {
    const p = press.current;
    if (p.phase === 'idle' || p.pointer !== e.pointerId) return;
    if (p.phase === 'waiting') {
      if (Math.hypot(e.clientX - p.x, e.clientY - p.y) > OPEN_MOVE_PX) {
        clearTimeout(p.timer);
        openList(p.pointer);
      }
      return;
    }
    const shown = listRef.current;
    const over = rowAt(id, e.clientX, e.clientY);
    if (shown && over !== shown.over) setList({ ...shown, over });
  };
  const onPointerUp = (e: ReactPointerEvent) => {
    const p = press.current;
    if (p.phase === 'idle' || p.pointer !== e.pointerId) return;
    toIdle();
    if (p.phase === 'waiting') return;
    const row = rowAt(id, e.clientX, e.clientY);
    setList(null);
    swallowClick.current = true;
    setTimeout(() => (swallowClick.current = false), 0);
    if (row !== null) useEngineStore.getState().execCue(id, row);
  };
  const onPointerCancel = () => {
    toIdle();
    setList(null);
  };
  const onClick = (e: ReactMouseEvent) => {
    if (swallowClick.current) return;
    const s = useEngineStore.getState();
    if (hasMod(e)) {
      useUiStore.getState().toggleExecSel(id);
      return;
    }
    if (cueIndex !== null) s.execCue(id, (cueIndex + 1) % cueCount);
  };

  return { button, list, handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onClick } };
}
