// The plan editor's rules that do not need the page: metre fields, library
// hints, rotation steps, element drags and zone bands. Pure functions.
import { defaultItemSize, formatLength, type PlanItem, type Point } from './plan';
import { roundStep } from './util';

/** What the plan editor has chosen: an element, a top-level fixture or a zone (zone mode), or nothing. */
export type PlanSelection = { kind: 'item' | 'fixture' | 'zone'; id: number } | null;

/** A press that moves less than this (metres) is a click, not a drag. */
export const DRAG_THRESHOLD_M = 0.08;
/** Element drags land on this grid (metres) unless Alt is held. */
const ITEM_GRID_M = 0.5;

/** A metre field's value: rounded to hundredths, then kept within its bounds. */
export function clampField(v: number, min: number, max: number): number {
  const r = Math.round(v * 100) / 100;
  return Math.min(max, Math.max(min, r));
}

/**
 * The number typed in a metre field: the first comma reads as a decimal
 * point and the text is read from its start, trailing characters ignored.
 * Nothing when no number starts the text.
 */
export function parseFieldText(text: string): number | null {
  const v = Number.parseFloat(text.replace(',', '.'));
  return Number.isFinite(v) ? v : null;
}

/** The default-size hint under a library button. */
export function libraryHint(kind: string, shape = 'line'): string {
  const { w, d, h } = defaultItemSize(kind, shape);
  const L = formatLength;
  switch (kind) {
    case 'truss': {
      const size = shape === 'circle' ? `Ø ${L(w)} m` : shape === 't' ? `${L(w)} + ${L(d)} m` : shape === 'grid' ? `${L(w)} × ${L(d)} m` : `${L(w)} m`;
      return `${size}, à ${L(h)} m`;
    }
    case 'totem': return `${L(h)} m de haut`;
    case 'floor': return `${L(w)} × ${L(d)} m`;
    default: return `${L(w)} × ${L(d)} m, ${L(h)} m`;
  }
}

/** A rotation turned by `step` degrees, kept within (−180, 180]. */
export function stepRotation(rot: number, step: number): number {
  let r = (((rot + step) % 360) + 360) % 360;
  if (r > 180) r -= 360;
  return r;
}

/**
 * Where a dragged element's centre goes: its start centre plus the pointer's
 * offset, on the half-metre grid unless `free`, within the room.
 */
export function draggedCentre(start: Point, offset: Point, free: boolean, w: number, d: number): Point {
  const snap = (v: number) => (free ? v : roundStep(v, ITEM_GRID_M));
  return {
    x: Math.min(w, Math.max(0, snap(start.x + offset.x))),
    y: Math.min(d, Math.max(0, snap(start.y + offset.y))),
  };
}

/** A drop point from the library: within the room, then on the half-metre grid. */
export function dropPoint(p: Point, w: number, d: number): Point {
  return {
    x: roundStep(Math.min(w, Math.max(0, p.x)), ITEM_GRID_M),
    y: roundStep(Math.min(d, Math.max(0, p.y)), ITEM_GRID_M),
  };
}

export interface Band { x0: number; y0: number; x1: number; y1: number }

/** The ids whose room points lie inside the band, edges included. */
export function idsInBand(band: Band, points: { id: number; x: number; y: number }[]): number[] {
  const [xa, xb] = band.x0 < band.x1 ? [band.x0, band.x1] : [band.x1, band.x0];
  const [ya, yb] = band.y0 < band.y1 ? [band.y0, band.y1] : [band.y1, band.y0];
  return points.filter((p) => p.x >= xa && p.x <= xb && p.y >= ya && p.y <= yb).map((p) => p.id);
}

/** The move an arrow key asks for, Up being towards the back of the room. */
export function arrowDirection(key: string): Point | null {
  switch (key) {
    case 'ArrowLeft': return { x: -1, y: 0 };
    case 'ArrowRight': return { x: 1, y: 0 };
    case 'ArrowUp': return { x: 0, y: -1 };
    case 'ArrowDown': return { x: 0, y: 1 };
    default: return null;
  }
}

/** Size fields of an element's inspector: label, minimum, and what a value writes. */
interface SizeField { label: string; min: number; read: (e: PlanItem) => number; write: (v: number) => Partial<PlanItem> }

export function sizeFields(e: PlanItem): SizeField[] {
  const width: SizeField = { label: 'Largeur', min: 0.5, read: (i) => i.w, write: (w) => ({ w }) };
  const depth: SizeField = { label: 'Profondeur', min: 0.5, read: (i) => i.d, write: (d) => ({ d }) };
  if (e.kind === 'totem') return [];
  if (e.kind !== 'truss') return [width, depth];
  switch (e.shape ?? 'line') {
    case 'grid': return [width, depth];
    case 'circle': return [{ label: 'Diamètre', min: 1, read: (i) => i.w, write: (v) => ({ w: v, d: v }) }];
    case 't': return [
      { label: 'Barre', min: 1, read: (i) => i.w, write: (w) => ({ w }) },
      { label: 'Pied', min: 0.5, read: (i) => i.d, write: (d) => ({ d }) },
    ];
    default: return [{ label: 'Longueur', min: 0.5, read: (i) => i.w, write: (w) => ({ w, d: 0.3 }) }];
  }
}

/** The height field of an element: label and step; a floor has none. */
export function heightField(kind: string): { label: string; step: number } | null {
  switch (kind) {
    case 'stage': return { label: 'Hauteur du plateau', step: 0.1 };
    case 'truss': return { label: 'Hauteur de la structure', step: 0.5 };
    case 'totem': return { label: 'Hauteur du totem', step: 0.5 };
    case 'booth': return { label: 'Hauteur de la régie', step: 0.1 };
    default: return null;
  }
}
