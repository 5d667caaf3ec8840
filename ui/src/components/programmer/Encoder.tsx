// A rotary encoder: drag up or down, turn the wheel, or use the arrow keys.
import { useEffect, useRef } from 'react';
import { encoderDrag, encoderKey, encoderKnob, encoderPosition, encoderWheel, type EncoderSpec } from '../../model/programmer';

export type { EncoderSpec };

export function Encoder({ spec }: { spec: EncoderSpec | null }) {
  const drag = useRef<{ y: number; p: number } | null>(null);
  const knob = useRef<HTMLDivElement>(null);
  const latest = useRef(spec);
  latest.current = spec;
  // A wheel turn moves the encoder, not the panel: React's wheel listeners
  // are passive and cannot keep the panel from scrolling.
  useEffect(() => {
    const el = knob.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const s = latest.current;
      if (!s || e.deltaY === 0) return;
      e.preventDefault();
      s.set(encoderWheel(s.value, e.deltaY, s.steps));
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [spec === null]);
  if (!spec) {
    return (
      <div className="enc enc--off" aria-hidden="true">
        <div className="enc__knob" />
        <div className="enc__label">—</div>
      </div>
    );
  }
  const { label, value, steps, text } = spec;
  const put = (p: number) => spec.set(encoderPosition(p, steps));
  return (
    <div
      ref={knob}
      className="enc"
      role="slider"
      tabIndex={0}
      aria-label={label}
      aria-valuetext={text}
      aria-valuemin={0}
      aria-valuemax={1}
      aria-valuenow={value}
      title="Glisser vers le haut ou le bas, ou molette (Maj = fin)"
      onPointerDown={(e) => {
        e.currentTarget.setPointerCapture(e.pointerId);
        drag.current = { y: e.clientY, p: value };
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (d) spec.set(encoderDrag(d.p, d.y, e.clientY, e.shiftKey, steps));
      }}
      onPointerUp={() => (drag.current = null)}
      onPointerCancel={() => (drag.current = null)}
      onKeyDown={(e) => {
        const p = encoderKey(value, e.key, e.shiftKey, steps);
        if (p === null) return;
        e.preventDefault();
        put(p);
      }}
    >
      <div className="enc__knob" style={{ background: encoderKnob(value) }}>
        <div className="enc__cap" style={{ transform: `rotate(${-135 + value * 270}deg)` }}>
          <span className="enc__tick" />
        </div>
      </div>
      <div className="enc__label">{label}</div>
      <div className="enc__val">{text}</div>
    </div>
  );
}

export function EncoderRow({ specs }: { specs: readonly (EncoderSpec | null)[] }) {
  return (
    <div className="p1enc">
      {specs.map((s, i) => (
        <Encoder key={i} spec={s} />
      ))}
    </div>
  );
}
