// A whole-number field: it keeps the operator's text, reports each allowed
// number at once, marks anything else without reporting it, and shows the
// last value again when it loses the focus.
import { useEffect, useState } from 'react';
import { readWholeNumber } from '../model/wholeNumber';

interface NumberInputProps {
  id?: string;
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
  width?: number;
  label?: string;
  className?: string;
  disabled?: boolean;
}

export function NumberInput({ id, value, min, max, onChange, width = 80, label, className, disabled }: NumberInputProps) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  const bad = readWholeNumber(text, min, max) === null;
  return (
    <input
      id={id}
      className={`field${bad ? ' input--bad' : ''}${className ? ` ${className}` : ''}`}
      style={{ width }}
      type="text"
      inputMode="numeric"
      aria-label={label}
      aria-invalid={bad || undefined}
      disabled={disabled}
      value={text}
      onChange={(e) => {
        const t = e.target.value;
        setText(t);
        const n = readWholeNumber(t, min, max);
        if (n !== null) onChange(n);
      }}
      onBlur={() => setText(String(value))}
    />
  );
}
