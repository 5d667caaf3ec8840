// A stand-in for the command client that records every call in order and
// answers from a table (a value, a function of the arguments, or an error).
// Every call is also made through the real client to a host that checks it
// against the backend's command table (see setup.ts).
import { createCommandClient, type CommandClient } from '../../src/api/commandClient';
import { contractHost, noteStoreFaults } from './contractHost';

export interface Call { name: string; args: unknown[] }
export type Answer = unknown | ((...args: unknown[]) => unknown);

export function recordingClient(answers: Record<string, Answer> = {}) {
  const calls: Call[] = [];
  const table: Record<string, Answer> = { ...answers };
  const checking = contractHost();
  const checked = createCommandClient(checking.host) as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
  const client = new Proxy({} as Record<string, unknown>, {
    get(_t, prop: string) {
      return (...args: unknown[]) => {
        calls.push({ name: prop, args });
        if (typeof checked[prop] === 'function') {
          checked[prop](...args).catch(() => {});
          noteStoreFaults(checking.faults.splice(0));
        } else {
          noteStoreFaults([`${prop} : pas de méthode de ce nom dans le client`]);
        }
        const a = table[prop];
        if (a instanceof Error) return Promise.reject(a);
        try {
          return Promise.resolve(typeof a === 'function' ? (a as (...x: unknown[]) => unknown)(...args) : a);
        } catch (e) {
          return Promise.reject(e);
        }
      };
    },
  }) as unknown as CommandClient;
  return {
    client,
    calls,
    answer(name: string, a: Answer) {
      table[name] = a;
    },
    names: () => calls.map((c) => c.name),
    of: (name: string) => calls.filter((c) => c.name === name),
    clear: () => {
      calls.length = 0;
    },
  };
}
