// Small readers that keep a malformed document from breaking the page.

/** The list itself, or an empty list for anything that is not one. */
export function listOf<T = unknown>(v: unknown): T[] {
  return Array.isArray(v) ? (v as T[]) : [];
}

export function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/** An own property of a plain record (never one inherited from Object). */
export function ownValue(obj: unknown, key: string): unknown {
  if (!isRecord(obj)) return undefined;
  return Object.prototype.hasOwnProperty.call(obj, key) ? obj[key] : undefined;
}

export function ownNumber(obj: unknown, key: string): number | undefined {
  const v = ownValue(obj, key);
  return typeof v === 'number' ? v : undefined;
}

export function finiteOr(v: unknown, fallback: number): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

export function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

export function clamp01(v: number): number {
  return Number.isFinite(v) ? clamp(v, 0, 1) : 0;
}

/** Nearest multiple of step, halves upward. */
export function roundStep(v: number, step: number): number {
  return Math.floor(v / step + 0.5) * step;
}

/** Nearest whole number, halves upward. */
export function roundHalfUp(v: number): number {
  return Math.floor(v + 0.5);
}
