// The host's window and application calls; in a plain browser there are none.
import { hostInternals } from '../api/host';

const label = 'main';

function invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const h = hostInternals();
  if (!h) return Promise.reject(new Error('pas dans l\'application'));
  return h.invoke(command, args);
}

export const isFullscreen = (): Promise<boolean> => invoke('plugin:window|is_fullscreen', { label }).then((v) => v === true);
export const setFullscreen = (value: boolean): Promise<unknown> => invoke('plugin:window|set_fullscreen', { label, value });
export const setWindowTitle = (value: string): Promise<unknown> => invoke('plugin:window|set_title', { label, value });
export const appVersion = (): Promise<string> => invoke('plugin:app|version').then((v) => String(v));

type Unlisten = () => void;

/** Listens to a host event; the promise gives the function that stops listening. */
export function listenHost(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  const h = hostInternals() as (ReturnType<typeof hostInternals> & { listen?: unknown }) | null;
  if (!h || typeof h.listen !== 'function') return Promise.resolve(() => {});
  const listen = h.listen as (e: string, f: (m: { payload: unknown }) => void) => Promise<() => unknown>;
  return listen(event, (m) => handler(m?.payload)).then((stop) => () => {
    Promise.resolve(stop()).catch(() => {});
  });
}
