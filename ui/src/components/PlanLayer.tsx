// The room plan's elements as one SVG group at 100 units per metre, shared by
// the sky view ("sky": quiet, ignores the pointer) and the plan editor
// ("edit": labelled with sizes, elements catch the pointer).
import { memo, type PointerEvent as ReactPointerEvent } from 'react';
import { itemSizeText, trussSegments, type Plan, type PlanItem } from '../model/plan';
import '../styles/plan.css';

export type PlanLayerMode = 'sky' | 'edit';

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

function PlanText({ x, y, size, spacing = 0, anchor = 'middle', className = 'pl__txt', children }: {
  x: number; y: number; size: number; spacing?: number; anchor?: 'start' | 'middle'; className?: string; children: React.ReactNode;
}) {
  return (
    <text x={x} y={y} textAnchor={anchor} className={className} fontSize={size} letterSpacing={spacing}>
      {children}
    </text>
  );
}

function ItemLabels({ it, mode }: { it: PlanItem; mode: PlanLayerMode }) {
  const cx = it.x * 100;
  const cy = it.y * 100;
  const left = cx - (it.w * 100) / 2;
  const top = cy - (it.d * 100) / 2;
  const bottom = cy + (it.d * 100) / 2;
  if (mode === 'sky') {
    if (it.kind === 'stage') return <PlanText x={left + 25} y={top + 40} size={20} spacing={6} anchor="start">{it.name.toUpperCase()}</PlanText>;
    if (it.kind === 'booth') return <PlanText x={cx} y={cy + 7} size={20} spacing={4}>DJ</PlanText>;
    if (it.kind === 'floor') return <PlanText x={cx} y={bottom - 30} size={20} spacing={10}>{it.name.toUpperCase()}</PlanText>;
    return null;
  }
  if (it.kind === 'truss' || it.kind === 'totem') {
    const t = it.kind === 'truss' && (it.shape ?? 'line') === 'line' ? cy - 35 : top;
    return (
      <PlanText x={cx} y={t - 20} size={24}>
        <tspan className="pl__txt--name">{it.name}</tspan>
        <tspan className="pl__txt--size" fontSize={19}>{'  ·  ' + itemSizeText(it)}</tspan>
      </PlanText>
    );
  }
  if (it.kind === 'booth' || it.d < 1.2)
    return <PlanText x={cx} y={cy + 9} size={24} className="pl__txt pl__txt--name">{it.name}</PlanText>;
  return (
    <>
      <PlanText x={left + 20} y={top + 38} size={26} anchor="start" className="pl__txt pl__txt--name">{it.name}</PlanText>
      <PlanText x={left + 20} y={top + 68} size={20} anchor="start" className="pl__txt pl__txt--size">{itemSizeText(it)}</PlanText>
    </>
  );
}

export const PlanLayer = memo(function PlanLayer({ plan, mode, selected = null, onItemDown }: {
  plan: Plan;
  mode: PlanLayerMode;
  selected?: number | null;
  onItemDown?: (e: ReactPointerEvent<SVGGElement>, it: PlanItem) => void;
}) {
  return (
    <g className={`pl pl--${mode}`}>
      {itemsInDrawingOrder(plan.items).map((it) => (
        <g
          key={it.id}
          className={`pl__item pl__item--${it.kind}${it.id === selected ? ' pl__item--sel' : ''}`}
          data-item={it.id}
          transform={it.rot ? `rotate(${it.rot} ${it.x * 100} ${it.y * 100})` : undefined}
          onPointerDown={onItemDown ? (e) => onItemDown(e, it) : undefined}
        >
          <PlanItemShape it={it} />
          <ItemLabels it={it} mode={mode} />
        </g>
      ))}
    </g>
  );
});
