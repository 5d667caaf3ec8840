// The host's page-side script defines this global before the page's own
// script runs; its presence is what tells the desktop program from a browser.
export const HOST_INTERNALS = '__BRIVANE_INTERNALS__';

export interface HostInternals {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  [key: string]: unknown;
}

export function hostInternals(): HostInternals | null {
  if (typeof window === 'undefined') return null;
  const v = (window as unknown as Record<string, unknown>)[HOST_INTERNALS];
  if (v && typeof v === 'object' && typeof (v as HostInternals).invoke === 'function') return v as HostInternals;
  return null;
}
