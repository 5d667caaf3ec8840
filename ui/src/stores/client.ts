// The command client the stores call. Tests put a recording stand-in here.
import { commandClient, errorText, type CommandClient } from '../api/commandClient';

export let api: CommandClient = commandClient;

export function setApi(client: CommandClient): void {
  api = client;
}

/** The backend's name of a client method: setValues → set_values. */
export const commandName = (method: string): string => method.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);

// The last error logged per command: a poll or a held key that keeps failing
// the same way logs it once, and again after the command has worked.
const lastLogged = new Map<string, string>();

/** Logs a rejection the page goes on without, once per command and message. */
export function logIgnored(command: string, error: unknown): void {
  const text = errorText(error);
  if (lastLogged.get(command) === text) return;
  lastLogged.set(command, text);
  console.error(`[${command}]`, error);
}

/** Marks a command as working again, so its next failure is logged. */
export function commandWorked(command: string): void {
  lastLogged.delete(command);
}

/** Waits for nothing: the call's failure is only logged. */
function sendQuietly(command: string, call: Promise<unknown>): void {
  call.then(
    () => commandWorked(command),
    (e) => logIgnored(command, e),
  );
}

type Quiet<C> = { [K in keyof C]: C[K] extends (...args: infer A) => unknown ? (...args: A) => void : never };

/**
 * The client for calls whose answer the page does not wait for (playback,
 * programmer, masters): same methods, no promise, failures logged.
 */
export const quiet: Quiet<CommandClient> = new Proxy({} as Quiet<CommandClient>, {
  get(_t, method: string) {
    return (...args: unknown[]) => {
      const command = commandName(method);
      let call: Promise<unknown>;
      try {
        call = Promise.resolve((api[method as keyof CommandClient] as (...a: unknown[]) => unknown)(...args));
      } catch (e) {
        call = Promise.reject(e);
      }
      sendQuietly(command, call);
    };
  },
});
