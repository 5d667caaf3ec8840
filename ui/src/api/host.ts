// The host's page-side script defines this global before the page's own
// script runs; its presence is what tells the desktop program from a browser.
// Its name is the one the host's script uses (context/internals_name.txt),
// given to the page by the build.
declare const __HOST_INTERNALS_NAME__: string;
export const HOST_INTERNALS: string = __HOST_INTERNALS_NAME__;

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
