// The host's page-side script defines this global before the page's own
// script runs; its presence is what tells the desktop program from a browser.
// Its name is the one the host's script uses (src/context/internals_name.txt),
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

/**
 * The page is shown in the program's own window, which has native file
 * dialogs and a full screen of its own; false in a browser tab, with or
 * without the program behind it.
 */
export function inNativeWindow(host: HostInternals | null = hostInternals()): boolean {
  return host?.nativeWindow === true;
}

/** Why the host gives this page no session: its address was used, not of this run, or missing. */
export type SessionProblem = 'used' | 'refused' | 'none';

/** The host's word on this page's session: null when it is open (or no host can tell). */
export function sessionProblem(host: HostInternals | null = hostInternals()): Promise<SessionProblem | null> {
  const ask = host?.sessionProblem;
  if (typeof ask !== 'function') return Promise.resolve(null);
  return Promise.resolve((ask as () => unknown)()).then(
    (p) => (p === 'used' || p === 'refused' || p === 'none' ? p : null),
    () => null,
  );
}

interface HostEvent<T> { event: string; id: number; payload: T }
type Unlisten = () => Promise<unknown> | void;

function windowLabel(h: HostInternals): string {
  const meta = h.metadata as { currentWindow?: { label?: unknown } } | undefined;
  return typeof meta?.currentWindow?.label === 'string' ? meta.currentWindow.label : 'main';
}

/**
 * The host's window, application and event calls. Only the desktop program
 * has them: without the host every call is refused.
 */
export function createHostWindow(host: HostInternals | null) {
  const need = (): HostInternals => {
    if (!host) throw new Error('Pas de fenêtre hôte dans le navigateur.');
    return host;
  };
  const call = <T>(cmd: string, args: (label: string) => Record<string, unknown>): Promise<T> => {
    try {
      const h = need();
      return h.invoke(cmd, args(windowLabel(h))) as Promise<T>;
    } catch (e) {
      return Promise.reject(e);
    }
  };
  return {
    isFullscreen: (): Promise<boolean> => call('plugin:window|is_fullscreen', (label) => ({ label })),
    setFullscreen: (value: boolean): Promise<void> => call('plugin:window|set_fullscreen', (label) => ({ label, value })),
    setTitle: (value: string): Promise<void> => call('plugin:window|set_title', (label) => ({ label, value })),
    appVersion: (): Promise<string> => call('plugin:app|version', () => ({})),
    /** Subscribes to a backend event ("update-progress"); resolves with the function that unsubscribes. */
    listen<T>(event: string, handler: (e: HostEvent<T>) => void): Promise<Unlisten> {
      try {
        const h = need();
        const listen = h.listen as ((event: string, handler: (e: HostEvent<T>) => void) => Promise<Unlisten>) | undefined;
        if (typeof listen !== 'function') return Promise.reject(new Error("L'hôte ne transmet pas d'événements."));
        return listen(event, handler);
      } catch (e) {
        return Promise.reject(e);
      }
    },
    /**
     * Calls fn each time the page socket closes, so that events sent
     * meanwhile count as lost; returns the function that ends it. Nothing
     * without a host, or in the window, whose channel does not drop.
     */
    onConnectionLost(fn: () => void): () => void {
      const watch = host?.onConnectionLost as ((fn: () => void) => () => void) | undefined;
      if (typeof watch !== 'function') return () => {};
      const stop = watch(fn);
      return typeof stop === 'function' ? stop : () => {};
    },
  };
}

export const hostWindow = createHostWindow(hostInternals());
