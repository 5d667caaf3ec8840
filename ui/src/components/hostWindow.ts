// The host's window and application calls; in a plain browser they are refused.
import { hostWindow, inNativeWindow } from '../api/host';

/** Fixed once at load: the page is in the program's own window (native dialogs, its full screen). */
export const nativeWindow: boolean = inNativeWindow();

export const isFullscreen = (): Promise<boolean> => hostWindow.isFullscreen().then((v) => v === true);
export const setFullscreen = (value: boolean): Promise<void> => hostWindow.setFullscreen(value);
export const setWindowTitle = (value: string): Promise<void> => hostWindow.setTitle(value);
export const appVersion = (): Promise<string> => hostWindow.appVersion().then((v) => String(v));

/** Listens to a host event; the promise gives the function that stops listening. */
export function listenHost(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  return hostWindow.listen<unknown>(event, (e) => handler(e?.payload)).then(
    (stop) => () => {
      Promise.resolve(stop()).catch(() => {});
    },
    () => () => {},
  );
}
