// Page-wide behaviours: dialogs dragged by their head, no context menu and
// no text selection outside fields.
import { isTyping } from './typing';

const controls = 'button, input, select, textarea, a, label';

interface Drag {
  dialog: HTMLElement;
  x: number;
  y: number;
  dx: number;
  dy: number;
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
  moved: boolean;
}

const offsetOf = (el: HTMLElement): [number, number] => [Number(el.dataset.dx ?? 0), Number(el.dataset.dy ?? 0)];
const clampTo = (v: number, a: number, b: number): number => Math.min(Math.max(v, Math.min(a, b)), Math.max(a, b));

export function installPageListeners(doc: Document = document): void {
  let drag: Drag | null = null;

  doc.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    const t = e.target as Element | null;
    const head = t?.closest?.('.dialog__head');
    if (!head || t!.closest(controls)) return;
    const dialog = head.closest('.dialog') as HTMLElement | null;
    if (!dialog) return;
    e.preventDefault();
    const [dx, dy] = offsetOf(dialog);
    const r = dialog.getBoundingClientRect();
    const L = r.left - dx;
    const T = r.top - dy;
    const W = window.innerWidth;
    const H = window.innerHeight;
    drag = {
      dialog, x: e.clientX, y: e.clientY, dx, dy,
      minX: -L, maxX: W - L - r.width, minY: -T, maxY: H - (head as HTMLElement).offsetHeight - T,
      moved: dialog.dataset.dx !== undefined,
    };
  });

  doc.addEventListener('pointermove', (e) => {
    if (!drag) return;
    const tx = e.clientX - drag.x;
    const ty = e.clientY - drag.y;
    if (!drag.moved && Math.hypot(tx, ty) < 3) return;
    drag.moved = true;
    const nx = clampTo(drag.dx + tx, drag.minX, drag.maxX);
    const ny = clampTo(drag.dy + ty, drag.minY, drag.maxY);
    drag.dialog.style.transform = `translate(${nx}px, ${ny}px)`;
    drag.dialog.dataset.dx = String(nx);
    drag.dialog.dataset.dy = String(ny);
    drag.dialog.parentElement?.classList.add('overlay--moved');
  });

  const end = () => {
    drag = null;
  };
  doc.addEventListener('pointerup', end);
  doc.addEventListener('pointercancel', end);

  doc.addEventListener('dblclick', (e) => {
    const t = e.target as Element | null;
    const head = t?.closest?.('.dialog__head');
    if (!head || t!.closest(controls)) return;
    const dialog = head.closest('.dialog') as HTMLElement | null;
    if (!dialog) return;
    dialog.style.transform = '';
    delete dialog.dataset.dx;
    delete dialog.dataset.dy;
    dialog.parentElement?.classList.remove('overlay--moved');
  });

  doc.addEventListener('contextmenu', (e) => {
    const el = e.target as Element | null;
    if (!el?.closest?.('input, textarea')) e.preventDefault();
  });
  doc.addEventListener('selectstart', (e) => {
    if (!isTyping(e.target)) e.preventDefault();
  });
}
