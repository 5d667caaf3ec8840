// The vertical fader of the executor strips and of the grand master.
import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from 'react';
import { faderKey, faderValueAt, faderWheel } from '../../model/executors';

interface FaderProps {
  value: number;
  onChange: (value: number) => void;
  label: string;
  height?: number;
  master?: boolean;
  lit?: boolean;
  meter?: number;
}

export function Fader({ value, onChange, label, height = 96, master = false, lit = false, meter }: FaderProps) {
  const track = useRef<HTMLDivElement>(null);
  const hit = useRef<HTMLDivElement>(null);
  const dragging = useRef<number | null>(null);
  const latest = useRef({ value, onChange });
  latest.current = { value, onChange };

  // Wheel listeners must not be passive, so that the page does not scroll.
  useEffect(() => {
    const el = hit.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (e.deltaY === 0) return;
      e.preventDefault();
      latest.current.onChange(faderWheel(latest.current.value, e.deltaY));
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  const at = (clientY: number) => {
    const r = track.current!.getBoundingClientRect();
    onChange(faderValueAt(clientY, r.top, r.height));
  };
  const down = (e: ReactPointerEvent) => {
    // Only the primary button, a touch or a pen contact moves it: the
    // secondary button opens the strip's menu and must change nothing live.
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    dragging.current = e.pointerId;
    at(e.clientY);
  };
  const move = (e: ReactPointerEvent) => {
    if (dragging.current === e.pointerId) at(e.clientY);
  };
  const up = (e: ReactPointerEvent) => {
    if (dragging.current === e.pointerId) dragging.current = null;
  };

  const shown = lit ? 1 : value;
  const fill = (meter ?? shown) * 100;
  return (
    <div
      ref={hit}
      className={`fader-hit${master ? ' fader-hit--master' : ''}`}
      style={master ? { minHeight: height } : { height }}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      onLostPointerCapture={up}
    >
      <div
        ref={track}
        className={`fader${master ? ' fader--master' : ''}${lit ? ' fader--lit' : ''}`}
        role="slider"
        tabIndex={0}
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(value * 100)}
        onKeyDown={(e) => {
          const v = faderKey(value, e.key, e.shiftKey);
          if (v === null) return;
          e.preventDefault();
          e.stopPropagation();
          onChange(v);
        }}
      >
        <div className="fader__fill" style={{ height: `${fill}%` }} />
        <div className="fader__knob" style={{ bottom: `calc(${shown * 100}% - 6px)` }} />
      </div>
    </div>
  );
}
