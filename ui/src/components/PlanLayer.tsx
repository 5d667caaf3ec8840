// The room plan's elements as one SVG group at 100 units per metre, shared by
// the sky view ("sky": quiet, ignores the pointer) and the plan editor
// ("edit": labelled with sizes, elements catch the pointer).
import { memo, type PointerEvent as ReactPointerEvent } from 'react';
import { itemSizeText, trussSegments, type Plan, type PlanItem } from '../model/plan';
import { firstFreePlace, textBox, type Box } from '../model/labels';
import { textWidth } from './textWidth';
import '../styles/plan.css';

type PlanLayerMode = 'sky' | 'edit';

const KIND_ORDER = ['floor', 'stage', 'booth', 'totem', 'truss'];
const CHORD = 12;

/** Items in drawing order: by kind, the plan's order kept within a kind. */
export function itemsInDrawingOrder(items: PlanItem[]): PlanItem[] {
  const rank = (k: string) => {
    const i = KIND_ORDER.indexOf(k);
    return i < 0 ? KIND_ORDER.length : i;
  };
  return items.map((it, i) => ({ it, i })).sort((a, b) => rank(a.it.kind) - rank(b.it.kind) || a.i - b.i).map((e) => e.it);
}

/** The zigzag web of a truss segment, offset ±12 units along its normal. */
export function zigzagPath(x1: number, y1: number, x2: number, y2: number): string {
  const dx = x2 - x1;
  const dy = y2 - y1;
  const len = Math.hypot(dx, dy);
  if (len < 1) return '';
  const m = Math.max(1, Math.round(len / 30));
  const nx = -dy / len;
  const ny = dx / len;
  let out = '';
  for (let k = 0; k <= m; k++) {
    const off = k % 2 === 0 ? -CHORD : CHORD;
    const px = x1 + (dx * k) / m + nx * off;
    const py = y1 + (dy * k) / m + ny * off;
    out += `${k === 0 ? 'M' : 'L'}${px.toFixed(1)} ${py.toFixed(1)}`;
  }
  return out;
}

function TrussShape({ it }: { it: PlanItem }) {
  const cx = it.x * 100;
  const cy = it.y * 100;
  if ((it.shape ?? 'line') === 'circle') {
    const r = (it.w * 100) / 2;
    const n = Math.max(8, Math.round((2 * Math.PI * r) / 30));
    let web = '';
    for (let k = 0; k <= n; k++) {
      const a = (2 * Math.PI * k) / n;
      const rr = k % 2 === 1 ? r + CHORD : r - CHORD;
      web += `${k === 0 ? 'M' : 'L'}${(cx + Math.cos(a) * rr).toFixed(1)} ${(cy + Math.sin(a) * rr).toFixed(1)}`;
    }
    return (
      <g>
        <circle className="pl__hit" cx={cx} cy={cy} r={r} />
        <circle className="pl__chord" cx={cx} cy={cy} r={Math.max(0, r - CHORD)} />
        <circle className="pl__chord" cx={cx} cy={cy} r={r + CHORD} />
        <path className="pl__web" d={web} />
      </g>
    );
  }
  const segs = trussSegments(it); // metres from the centre, before the rotation
  return (
    <g>
      {segs.map(([a, b, c, d], i) => {
        const x1 = cx + a * 100, y1 = cy + b * 100, x2 = cx + c * 100, y2 = cy + d * 100;
        const len = Math.hypot(x2 - x1, y2 - y1) || 1;
        const nx = (-(y2 - y1) / len) * CHORD;
        const ny = ((x2 - x1) / len) * CHORD;
        return (
          <g key={i}>
            <line className="pl__hit" x1={x1} y1={y1} x2={x2} y2={y2} />
            <line className="pl__chord" x1={x1 + nx} y1={y1 + ny} x2={x2 + nx} y2={y2 + ny} />
            <line className="pl__chord" x1={x1 - nx} y1={y1 - ny} x2={x2 - nx} y2={y2 - ny} />
            <path className="pl__web" d={zigzagPath(x1, y1, x2, y2)} />
          </g>
        );
      })}
    </g>
  );
}

function PlanItemShape({ it }: { it: PlanItem }) {
  const w = it.w * 100;
  const d = it.d * 100;
  const left = it.x * 100 - w / 2;
  const top = it.y * 100 - d / 2;
  switch (it.kind) {
    case 'truss':
      return <TrussShape it={it} />;
    case 'totem':
      return (
        <g>
          <rect className="pl__totem" x={left} y={top} width={w} height={d} />
          <path className="pl__web" d={`M${left} ${top}L${left + w} ${top + d}M${left + w} ${top}L${left} ${top + d}`} />
        </g>
      );
    default: {
      const radius = it.kind === 'floor' ? 20 : it.kind === 'stage' ? 15 : 10;
      return <rect className={`pl__${it.kind === 'floor' || it.kind === 'stage' ? it.kind : 'booth'}`} x={left} y={top} width={w} height={d} rx={radius} />;
    }
  }
}

interface LabelText {
  x: number;
  y: number;
  size: number;
  spacing?: number;
  anchor?: 'start' | 'middle' | 'end';
  className?: string;
  text: string;
  /** A second run in the same line, smaller (an element's size after its name). */
  sub?: { text: string; size: number };
}

interface PlacedLabels { texts: LabelText[]; faded: boolean }

function PlanText({ t, faded }: { t: LabelText; faded: boolean }) {
  const cls = `${t.className ?? 'pl__txt'}${faded ? ' pl__txt--faded' : ''}`;
  return (
    <text x={t.x} y={t.y} textAnchor={t.anchor ?? 'middle'} className={cls} fontSize={t.size} letterSpacing={t.spacing ?? 0}>
      {t.sub ? (
        <>
          <tspan className="pl__txt--name">{t.text}</tspan>
          <tspan className="pl__txt--size" fontSize={t.sub.size}>{t.sub.text}</tspan>
        </>
      ) : (
        t.text
      )}
    </text>
  );
}

const labelWidth = (t: LabelText): number =>
  textWidth(t.text, t.size, t.sub || (t.className ?? '').includes('--name') ? 600 : 400, t.spacing ?? 0) + (t.sub ? textWidth(t.sub.text, t.sub.size) : 0);
const labelBox = (t: LabelText): Box => textBox(t.x, t.y, labelWidth(t), t.size, t.anchor ?? 'middle');

/** An element's labels, in the places they may take, the usual place first. */
function labelPlaces(it: PlanItem, mode: PlanLayerMode, least: number): LabelText[][] {
  const cx = it.x * 100;
  const cy = it.y * 100;
  const left = cx - (it.w * 100) / 2;
  const right = cx + (it.w * 100) / 2;
  const top = cy - (it.d * 100) / 2;
  const bottom = cy + (it.d * 100) / 2;
  if (mode === 'sky') {
    const size = Math.max(20, least);
    if (it.kind === 'stage') {
      const t = { size, spacing: 6, text: it.name.toUpperCase() };
      return [
        [{ ...t, x: left + 25, y: top + 40, anchor: 'start' }],
        [{ ...t, x: right - 25, y: top + 40, anchor: 'end' }],
        [{ ...t, x: left + 25, y: bottom - 20, anchor: 'start' }],
        [{ ...t, x: right - 25, y: bottom - 20, anchor: 'end' }],
      ];
    }
    if (it.kind === 'booth') {
      const t = { size, spacing: 4, text: 'DJ' };
      return [
        [{ ...t, x: cx, y: cy + 7 }],
        [{ ...t, x: left + 10, y: cy + 7, anchor: 'start' }],
        [{ ...t, x: right - 10, y: cy + 7, anchor: 'end' }],
        [{ ...t, x: cx, y: top - 10 }],
        [{ ...t, x: cx, y: bottom + 24 }],
      ];
    }
    if (it.kind === 'floor') {
      const t = { size, spacing: 10, text: it.name.toUpperCase() };
      return [
        [{ ...t, x: cx, y: bottom - 30 }],
        [{ ...t, x: cx, y: top + 40 }],
        [{ ...t, x: left + 30, y: bottom - 30, anchor: 'start' }],
        [{ ...t, x: right - 30, y: bottom - 30, anchor: 'end' }],
      ];
    }
    return [];
  }
  if (it.kind === 'truss' || it.kind === 'totem') {
    const line = it.kind === 'truss' && (it.shape ?? 'line') === 'line';
    const t = line ? cy - 35 : top;
    const b = line ? cy + 35 : bottom;
    const label = { x: cx, size: 24, text: it.name, sub: { text: '  ·  ' + itemSizeText(it), size: 19 } };
    return [[{ ...label, y: t - 20 }], [{ ...label, y: b + 40 }], [{ ...label, y: t - 50 }]];
  }
  const name = { className: 'pl__txt pl__txt--name', text: it.name };
  if (it.kind === 'booth' || it.d < 1.2) {
    const t = { ...name, x: cx, size: 24 };
    return [[{ ...t, y: cy + 9 }], [{ ...t, y: top - 12 }], [{ ...t, y: bottom + 30 }]];
  }
  const size = { className: 'pl__txt pl__txt--size', text: itemSizeText(it), size: 20 };
  const pair = (x: number, y: number, anchor: 'start' | 'end'): LabelText[] => [
    { ...name, x, y, size: 26, anchor },
    { ...size, x, y: y + 30, anchor },
  ];
  return [pair(left + 20, top + 38, 'start'), pair(right - 20, top + 38, 'end'), pair(left + 20, bottom - 44, 'start'), pair(right - 20, bottom - 44, 'end')];
}

/** The box an element covers on the plan, turned with it. */
function itemBox(it: PlanItem): Box {
  const a = ((it.rot ?? 0) * Math.PI) / 180;
  const hw = (it.w * 100) / 2;
  const hd = (it.d * 100) / 2;
  const ex = Math.abs(hw * Math.cos(a)) + Math.abs(hd * Math.sin(a));
  const ey = Math.abs(hw * Math.sin(a)) + Math.abs(hd * Math.cos(a));
  return { x0: it.x * 100 - ex, y0: it.y * 100 - ey, x1: it.x * 100 + ex, y1: it.y * 100 + ey };
}

/**
 * Every element's labels in drawing order, each in its first place clear of
 * `avoid` (what is drawn over the plan), of the labels placed before it and,
 * in the sky view, of the trusses and totems (drawn over what lies under
 * them); with no such place, in its usual place, faded. A turned element
 * keeps its usual place. `least` is the smallest size a sky label may take
 * (in the plan's units), so that it stays readable on the screen.
 */
export function placePlanLabels(items: readonly PlanItem[], mode: PlanLayerMode, avoid: readonly Box[], least = 0): Map<number, PlacedLabels> {
  const taken = [...avoid];
  if (mode === 'sky') for (const it of items) if (it.kind === 'truss' || it.kind === 'totem') taken.push(itemBox(it));
  const out = new Map<number, PlacedLabels>();
  for (const it of items) {
    const places = labelPlaces(it, mode, least);
    if (!places.length) continue;
    if (it.rot) {
      out.set(it.id, { texts: places[0], faded: false });
      continue;
    }
    const boxes = places.map((texts) => texts.map(labelBox));
    const i = firstFreePlace(boxes, taken);
    out.set(it.id, { texts: places[Math.max(0, i)], faded: i < 0 });
    taken.push(...boxes[Math.max(0, i)]);
  }
  return out;
}

const NO_BOXES: readonly Box[] = [];

export const PlanLayer = memo(function PlanLayer({ plan, mode, selected = null, onItemDown, avoid = NO_BOXES, least = 0 }: {
  plan: Plan;
  mode: PlanLayerMode;
  selected?: number | null;
  onItemDown?: (e: ReactPointerEvent<SVGGElement>, it: PlanItem) => void;
  /** What is drawn over the plan (names, marks), in its units: the labels keep clear of it. */
  avoid?: readonly Box[];
  /** The smallest size of a sky label, in the plan's units. */
  least?: number;
}) {
  const items = itemsInDrawingOrder(plan.items);
  const labels = placePlanLabels(items, mode, avoid, least);
  return (
    <g className={`pl pl--${mode}`}>
      {items.map((it) => (
        <g
          key={it.id}
          className={`pl__item pl__item--${it.kind}${it.id === selected ? ' pl__item--sel' : ''}`}
          data-item={it.id}
          transform={it.rot ? `rotate(${it.rot} ${it.x * 100} ${it.y * 100})` : undefined}
          onPointerDown={onItemDown ? (e) => onItemDown(e, it) : undefined}
        >
          <PlanItemShape it={it} />
          {labels.get(it.id)?.texts.map((t, i) => <PlanText key={i} t={t} faded={labels.get(it.id)!.faded} />)}
        </g>
      ))}
    </g>
  );
});
