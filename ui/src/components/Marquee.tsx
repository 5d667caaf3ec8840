// A one-line text that slides back and forth when it does not fit.
import { useEffect, useLayoutEffect, useRef, type ReactNode } from 'react';

export function marqueeTiming(overflow: number): { run: boolean; shift: string; dur: string } {
  const o = Math.ceil(overflow);
  return { run: o > 1, shift: `${-o}px`, dur: `${Math.max(4, o / 15 + 3).toFixed(1)}s` };
}

// Of each direction's cycle: the first hold, the slide, and the hold at either
// end (the end of one pass and the start of the next).
const FIRST_HOLD = 0.18;
const SLIDE = 0.64;
const END_HOLD = 0.36;

// Slides run only while they can be seen: the page shown and its window
// focused. Between two slides nothing animates, so a holding marquee costs no
// frame; a stopped one rests at its start.
let inFront = true;
const watchers = new Set<() => void>();
let watching = false;

function watchFront(): void {
  if (watching || typeof document === 'undefined') return;
  watching = true;
  let focused = document.hasFocus();
  const update = () => {
    const now = focused && document.visibilityState === 'visible';
    if (now === inFront) return;
    inFront = now;
    for (const w of [...watchers]) w();
  };
  window.addEventListener('focus', () => {
    focused = true;
    update();
  });
  window.addEventListener('blur', () => {
    focused = false;
    update();
  });
  document.addEventListener('visibilitychange', update);
  inFront = focused && document.visibilityState === 'visible';
}

// Starts the slides of one marquee; returns the stop.
function slideBackAndForth(inner: HTMLElement, shift: string, seconds: number): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let current: Animation | undefined;
  let out = true;
  const slide = () => {
    timer = undefined;
    const next = inner.animate([{ transform: 'translateX(0)' }, { transform: `translateX(${shift})` }], {
      duration: SLIDE * seconds * 1000,
      easing: 'ease-in-out',
      fill: 'forwards',
      direction: out ? 'normal' : 'reverse',
    });
    current?.cancel();
    current = next;
    out = !out;
    next.onfinish = () => {
      timer = setTimeout(slide, END_HOLD * seconds * 1000);
    };
  };
  timer = setTimeout(slide, FIRST_HOLD * seconds * 1000);
  return () => {
    clearTimeout(timer);
    current?.cancel();
  };
}

export function Marquee({ children, className, title }: { children: ReactNode; className?: string; title?: string }) {
  const outer = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLSpanElement>(null);
  // What runs now: the shift and duration it slides by, and its stop.
  const running = useRef<{ shift: string; dur: string; stop: () => void } | null>(null);
  const wanted = useRef<{ shift: string; dur: string } | null>(null);

  const follow = () => {
    watchFront();
    const want = inFront ? wanted.current : null;
    const now = running.current;
    if (now && want && now.shift === want.shift && now.dur === want.dur) return;
    now?.stop();
    running.current = null;
    const i = inner.current;
    if (!want || !i || typeof i.animate !== 'function') return;
    running.current = { ...want, stop: slideBackAndForth(i, want.shift, parseFloat(want.dur)) };
  };

  useEffect(() => {
    watchers.add(follow);
    return () => {
      watchers.delete(follow);
      running.current?.stop();
      running.current = null;
    };
  }, []);

  useLayoutEffect(() => {
    const o = outer.current;
    const i = inner.current;
    if (!o || !i) return;
    const measure = () => {
      const t = marqueeTiming(i.scrollWidth - o.clientWidth);
      o.classList.toggle('marquee--run', t.run);
      if (t.run) {
        i.style.setProperty('--shift', t.shift);
        i.style.setProperty('--dur', t.dur);
      } else {
        i.style.removeProperty('--shift');
        i.style.removeProperty('--dur');
      }
      wanted.current = t.run ? { shift: t.shift, dur: t.dur } : null;
      follow();
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(measure);
    ro.observe(o);
    return () => ro.disconnect();
  });
  return (
    <div ref={outer} className={`marquee${className ? ` ${className}` : ''}`} title={title}>
      <span ref={inner} className="marquee__in">
        {children}
      </span>
    </div>
  );
}
