// Reading of the whole-number fields: decimal digits only, within bounds.

/** The number a field's text stands for, or null when it is not allowed. */
export function readWholeNumber(text: string, min: number, max: number): number | null {
  if (!/^[0-9]+$/.test(text)) return null;
  const n = Number(text);
  return Number.isSafeInteger(n) && n >= min && n <= max ? n : null;
}
