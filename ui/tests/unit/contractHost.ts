// A stand-in host that checks every call against the backend's command table
// and remembers what the table would not allow.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { contractFaults, type CommandTable } from '../../src/api/commandContract';
import type { HostInternals } from '../../src/api/host';

const tableFile = fileURLToPath(new URL('../../../src/app/command_table.json', import.meta.url));
export const commandTable: CommandTable = JSON.parse(readFileSync(tableFile, 'utf8'));

export function contractHost(answer: (cmd: string, args: Record<string, unknown>) => unknown = () => null) {
  const calls: [string, Record<string, unknown>][] = [];
  const faults: string[] = [];
  const host: HostInternals = {
    invoke(cmd, args) {
      calls.push([cmd, args]);
      faults.push(...contractFaults(commandTable, cmd, args));
      return Promise.resolve(answer(cmd, args));
    },
  };
  return { host, calls, faults };
}

/** Faults of every call the stores made through a recording client since the last take. */
const storeFaults: string[] = [];
export const noteStoreFaults = (f: string[]): void => {
  storeFaults.push(...f);
};
export const takeStoreFaults = (): string[] => storeFaults.splice(0);
