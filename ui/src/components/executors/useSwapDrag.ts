// The swap drag of the bar, started by Ctrl (Cmd on a Mac) + a primary press on a strip.
//
//   pressed ──a move of 6 px or more──▶ dragging (target: the strip under the pointer)
//   pressed ──up or cancel──▶ over, nothing done (the strip's own Ctrl + click runs)
//   dragging ──up or cancel──▶ over: the click that follows is swallowed, and a
//                              target other than the dragged strip swaps with it
//
// Near either end of the list the drag scrolls it. The listeners live on the
// window from the press to the release.
import { useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { useEngineStore } from '../../stores/engineStore';
import { useUiStore } from '../../stores/uiStore';

const BEGIN_PX = 6;
const EDGE_PX = 40;
const SCROLL_STEP_PX = 14;

interface SwapDrag { from: number; target: number | null; x: number; y: number }

/** The drag under way (null when none is) and the press that starts one, stable for the strips. */
export function useSwapDrag(list: RefObject<HTMLDivElement>) {
  const [drag, setDrag] = useState<SwapDrag | null>(null);
  const start = useRef((from: number, e: ReactPointerEvent) => {
    const origin = { x: e.clientX, y: e.clientY };
    let began = false;
    let state: SwapDrag | null = null;
    const move = (ev: PointerEvent) => {
      if (!began && Math.hypot(ev.clientX - origin.x, ev.clientY - origin.y) < BEGIN_PX) return;
      began = true;
      const el = document.elementFromPoint(ev.clientX, ev.clientY)?.closest('.exec[data-exec]') as HTMLElement | null;
      const strips = list.current;
      if (strips) {
        const r = strips.getBoundingClientRect();
        if (ev.clientX - r.left < EDGE_PX) strips.scrollLeft -= SCROLL_STEP_PX;
        else if (r.right - ev.clientX < EDGE_PX) strips.scrollLeft += SCROLL_STEP_PX;
      }
      state = { from, target: el ? Number(el.dataset.exec) : null, x: ev.clientX, y: ev.clientY };
      setDrag(state);
    };
    const end = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      if (!began) return;
      const swallow = (ev: MouseEvent) => {
        ev.stopPropagation();
        ev.preventDefault();
      };
      window.addEventListener('click', swallow, { capture: true, once: true });
      setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
      setDrag(null);
      const target = state?.target ?? null;
      if (target !== null && target !== from) {
        useEngineStore.getState().swapExecs(from, target);
        useUiStore.getState().showToast(`Exécuteurs ${from} et ${target} échangés.`);
      }
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  }).current;
  return { drag, start };
}
