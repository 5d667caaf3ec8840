// A one-line text that slides back and forth when it does not fit.
import { useLayoutEffect, useRef, type ReactNode } from 'react';

export function marqueeTiming(overflow: number): { run: boolean; shift: string; dur: string } {
  const o = Math.ceil(overflow);
  return { run: o > 1, shift: `${-o}px`, dur: `${Math.max(4, o / 15 + 3).toFixed(1)}s` };
}

export function Marquee({ children, className, title }: { children: ReactNode; className?: string; title?: string }) {
  const outer = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLSpanElement>(null);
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
