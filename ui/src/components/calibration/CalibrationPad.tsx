// The pan / tilt pad of the calibration: a press or a drag aims the fixtures;
// it shows the movement window, the one being replaced and the limits taken so far.
import { useRef, type PointerEvent as ReactPointerEvent } from 'react';
import type { WindowRect } from '../../model/calibration';

export function CalibrationPad({ pan, tilt, win, ghost, marks, label, onAim }: {
  pan: number;
  tilt: number;
  win?: WindowRect;
  ghost?: WindowRect;
  marks?: [number[], number[]];
  label: string;
  onAim: (pan: number, tilt: number) => void;
}) {
  const el = useRef<HTMLDivElement>(null);
  const aim = (e: ReactPointerEvent) => {
    const r = el.current!.getBoundingClientRect();
    const x = Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
    const y = Math.min(1, Math.max(0, (r.bottom - e.clientY) / r.height));
    onAim(x * 65535, y * 65535);
  };
  const rect = (w: WindowRect | undefined, cls: string) =>
    w && w[0] < w[1] ? (
      <div className={cls} style={{
        left: `${(w[0] / 65535) * 100}%`, width: `${((w[1] - w[0]) / 65535) * 100}%`,
        bottom: `${(w[2] / 65535) * 100}%`, height: `${((w[3] - w[2]) / 65535) * 100}%`,
      }} />
    ) : null;
  return (
    <div ref={el} className="cpad" role="slider" aria-label={label} aria-valuenow={Math.round(pan)} tabIndex={0}
      onPointerDown={(e) => {
        el.current?.setPointerCapture?.(e.pointerId);
        aim(e);
      }}
      onPointerMove={(e) => {
        if (el.current?.hasPointerCapture?.(e.pointerId)) aim(e);
      }}>
      <div className="xy__cross" />
      {rect(win, 'cpad__win')}
      {rect(ghost, 'cpad__win cpad__win--ghost')}
      {marks?.[0].map((v, i) => <div key={`x${i}`} className="cpad__mark--x" style={{ left: `${(v / 65535) * 100}%` }} />)}
      {marks?.[1].map((v, i) => <div key={`y${i}`} className="cpad__mark--y" style={{ bottom: `${(v / 65535) * 100}%` }} />)}
      <div className="xy__dot" style={{ left: `${(pan / 65535) * 100}%`, bottom: `${(tilt / 65535) * 100}%` }} />
      <span className="cpad__lbl cpad__lbl--pan">PAN</span>
      <span className="cpad__lbl cpad__lbl--tilt">TILT</span>
    </div>
  );
}
