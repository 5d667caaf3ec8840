// Two small controls shared by the plan editor's panels: a metre field and
// the pictogram of a plan element.
import { useState } from 'react';
import { formatLength } from '../../model/plan';
import { clampField, parseFieldText } from '../../model/planEditor';

export function NumberField({ label, value, step = 0.5, min = 0, max = 100, onChange }: {
  label: string;
  value: number;
  step?: number;
  min?: number;
  max?: number;
  onChange: (v: number) => void;
}) {
  // While typing, the field shows the text as typed; otherwise the value.
  const [text, setText] = useState<string | null>(null);
  const clamp = (v: number) => clampField(v, min, max);
  const commit = () => {
    if (text !== null) {
      const v = parseFieldText(text);
      if (v !== null) onChange(clamp(v));
    }
    setText(null);
  };
  return (
    <div className="pnum">
      <span className="pnum__lbl">{label}</span>
      <button type="button" className="btn btn--xs" aria-label={`${label} : moins`} onClick={() => onChange(clamp(value - step))}>
        −
      </button>
      <input
        className="field pnum__in"
        inputMode="decimal"
        aria-label={label}
        value={text ?? formatLength(value)}
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
        }}
      />
      <span className="pnum__unit">m</span>
      <button type="button" className="btn btn--xs" aria-label={`${label} : plus`} onClick={() => onChange(clamp(value + step))}>
        +
      </button>
    </div>
  );
}

const LIGHT = 'rgba(220,224,235,0.85)';
const GOLD = 'rgba(255,206,97,0.8)';

function IconShape({ kind, shape }: { kind: string; shape?: string }) {
  switch (kind) {
    case 'stage':
      return <rect x={3} y={4} width={26} height={14} rx={2} fill="rgba(255,206,97,0.12)" stroke={GOLD} />;
    case 'booth':
      return (
        <>
          <rect x={7} y={7} width={18} height={8} rx={1.5} fill="#22222c" stroke="rgba(255,255,255,0.5)" />
          <circle cx={12} cy={11} r={2} fill="none" stroke={LIGHT} />
          <circle cx={20} cy={11} r={2} fill="none" stroke={LIGHT} />
        </>
      );
    case 'totem':
      return (
        <>
          <rect x={12} y={7} width={8} height={8} fill="#22222c" stroke={LIGHT} />
          <path d="M12 7L20 15M20 7L12 15" stroke={LIGHT} strokeWidth={0.8} />
        </>
      );
    case 'floor':
      return <rect x={3} y={3} width={26} height={16} rx={2} fill="none" stroke={GOLD} strokeDasharray="3 2" />;
    default:
      switch (shape) {
        case 'grid': return <rect x={5} y={4} width={22} height={14} fill="none" stroke={LIGHT} strokeWidth={2} />;
        case 'circle': return <circle cx={16} cy={11} r={7.5} fill="none" stroke={LIGHT} strokeWidth={2} />;
        case 't': return <path d="M5 5L27 5M16 5L16 19" stroke={LIGHT} strokeWidth={2} />;
        default: return <path d="M3 9L29 9M3 11L29 11M3 13L29 13" stroke={LIGHT} strokeWidth={0.8} />;
      }
  }
}

export function ItemIcon({ kind, shape }: { kind: string; shape?: string }) {
  return (
    <svg className="plib__ico" width={32} height={22} viewBox="0 0 32 22" aria-hidden="true">
      <IconShape kind={kind} shape={shape} />
    </svg>
  );
}
