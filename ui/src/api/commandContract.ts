// The command table that the backend registers its commands from
// (src/app/command_table.json): which keys each command reads, of which type,
// and which may be null or left out. The page's tests check every call of
// the command client against it, as JSON carries the call to the backend.

interface ArgSpec { key: string; type: string; null?: boolean }
interface CommandSpec {
  name: string;
  args: ArgSpec[];
  reply: string;
  state: boolean;
  thread: 'main' | 'task';
  stateAfter?: string;
}
export interface CommandTable { records: string[]; words: Record<string, string[]>; commands: CommandSpec[] }

/** The command client's method for a command: set_bpm → setBpm. */
export const methodName = (command: string): string => command.replace(/_([a-z])/g, (_, c: string) => c.toUpperCase());

const widths: Record<string, number> = { u8: 255, u16: 65535, u32: 4294967295, u64: Number.MAX_SAFE_INTEGER };

/** Why `value` is not of the table's `type`, or null when it is. */
function typeFault(table: CommandTable, type: string, value: unknown): string | null {
  const list = /^list<(.+)>$/.exec(type);
  if (list) {
    if (!Array.isArray(value)) return 'liste attendue';
    for (let i = 0; i < value.length; i++) {
      const f = typeFault(table, list[1], value[i]);
      if (f) return `[${i}] ${f}`;
    }
    return null;
  }
  if (type in widths) {
    return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= widths[type]
      ? null
      : `entier ${type} attendu`;
  }
  switch (type) {
    case 'f32':
      return typeof value === 'number' && Number.isFinite(value) ? null : 'nombre attendu';
    case 'bool':
      return typeof value === 'boolean' ? null : 'booléen attendu';
    case 'text':
      return typeof value === 'string' ? null : 'texte attendu';
    case 'json':
      return null;
    case 'object':
      return value !== null && typeof value === 'object' && !Array.isArray(value) ? null : 'objet attendu';
  }
  const words = table.words[type];
  if (words) return typeof value === 'string' && words.includes(value) ? null : `un mot de ${words.join(', ')} attendu`;
  if (table.records.includes(type)) {
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? null : `objet ${type} attendu`;
  }
  return `type ${type} inconnu de la table`;
}

/**
 * What the backend would refuse or ignore in this call: an unknown command,
 * a key the command does not read, a missing key, a null where none is
 * allowed, a value of the wrong type. Empty when the call is sound.
 */
export function contractFaults(table: CommandTable, command: string, args: Record<string, unknown> | undefined): string[] {
  const spec = table.commands.find((c) => c.name === command);
  if (!spec) return [`${command} : commande inconnue de la table`];
  // What the backend receives: JSON drops undefined members.
  const sent = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
  const faults: string[] = [];
  for (const key of Object.keys(sent)) {
    if (!spec.args.some((a) => a.key === key)) faults.push(`${command} : clé « ${key} » que la commande ne lit pas`);
  }
  for (const a of spec.args) {
    const v = sent[a.key];
    if (v === undefined || v === null) {
      if (!a.null) faults.push(`${command} : « ${a.key} » ${v === null ? 'nul' : 'manquant'}`);
      continue;
    }
    const f = typeFault(table, a.type, v);
    if (f) faults.push(`${command} : « ${a.key} » ${f}`);
  }
  return faults;
}
