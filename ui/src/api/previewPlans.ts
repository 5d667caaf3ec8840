// Saved plans of a page without the host: the preview backend keeps them in
// browser storage under "brivane-plans", as the JSON list itself. Storage
// that cannot be read gives no plans; a write that fails is dropped.
export const PLANS_KEY = 'brivane-plans';

const storage = (): Storage | undefined => (globalThis as { localStorage?: Storage }).localStorage;

// The text last read or written: the same list is not written twice.
let last: string | null = null;

/** The list as stored now (another window may have written it since): not a list reads as an empty one. */
export function readSavedPlans(): unknown[] {
  let text: string | null = null;
  try {
    text = storage()?.getItem(PLANS_KEY) ?? null;
  } catch {
    text = null;
  }
  last = text;
  try {
    const v: unknown = text === null ? [] : JSON.parse(text);
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

export function writeSavedPlans(plans: unknown[]): void {
  const text = JSON.stringify(plans);
  if (text === last) return;
  try {
    storage()?.setItem(PLANS_KEY, text);
    last = text;
  } catch {
    // a full or blocked storage drops the write
  }
}
