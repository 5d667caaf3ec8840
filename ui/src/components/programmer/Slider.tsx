// A range input outside React's change events: the browser moves it, a
// native listener writes the value, and the store's value is put back only
// when it differs. React's onChange would redraw the whole tree synchronously
// inside every input event, before the command it sends has left the page.
import { useEffect, useLayoutEffect, useRef } from 'react';

export function Slider({
  value, min = 0, max = 1000, onValue, label, attr,
}: { value: number; min?: number; max?: number; onValue: (v: number) => void; label: string; attr?: string }) {
  const ref = useRef<HTMLInputElement>(null);
  const handler = useRef(onValue);
  handler.current = onValue;
  useLayoutEffect(() => {
    const el = ref.current;
    if (el && Number(el.value) !== value) el.value = String(value);
  }, [value]);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const onInput = () => handler.current(Number(el.value));
    el.addEventListener('input', onInput);
    return () => el.removeEventListener('input', onInput);
  }, []);
  return <input ref={ref} type="range" min={min} max={max} defaultValue={value} aria-label={label} data-attr={attr} />;
}
