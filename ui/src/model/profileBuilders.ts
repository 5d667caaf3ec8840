// Conversions and control builders used to write profiles by hand.
import type { FaderControl, ModesControl, ValueRange } from './profileTypes';

export const to16 = (d: number): number => d * 256;
export const to8 = (v: number): number => v >> 8;

export function spinRanges(cw: [number, number], stop: number, ccw: [number, number]): ValueRange[] {
  return [
    { label: 'Rotation ↻', from: cw[0], to: cw[1] },
    { label: 'Arrêt', from: stop, to: stop },
    { label: 'Rotation ↺', from: ccw[0], to: ccw[1] },
  ];
}

export function toggleControl(attr: string, label: string, on = 200): ModesControl {
  return { type: 'modes', attr, label, modes: [{ label: 'Sans', from: 0, to: 0 }, { label: 'Avec', from: on, to: on }] };
}

export function percentFader(attr: string, label: string): FaderControl {
  return { type: 'fader', attr, label, display: 'percent' };
}

export function rawFader(attr: string, label: string): FaderControl {
  return { type: 'fader', attr, label, display: 'raw' };
}
