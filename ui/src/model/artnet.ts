// Rules of the output settings as the outputs dialog edits them: the words
// shown, Art-Net universe numbers, IPv4 addresses and networks, the address
// to suggest, and the edits that build new settings.
import type {
  ArtNetConfig, ArtNode, NetworkInterface, NodeConfig, NodeStatus, OutputState, TestPattern, UsbConfig, UsbKind, UsbStatus,
} from '../api/types';

export const testPatterns: readonly { key: TestPattern; label: string }[] = [
  { key: 'rainbow', label: 'Arc-en-ciel' },
  { key: 'white', label: 'Blanc 50 %' },
  { key: 'rgb', label: 'Rouge / vert / bleu' },
  { key: 'chase', label: 'Chenillard' },
];
export const usbKindChoices: readonly { key: UsbKind; label: string }[] = [
  { key: 'auto', label: 'Automatique' },
  { key: 'openDmx', label: 'Open DMX' },
  { key: 'pro', label: 'Enttec Pro' },
];
const usbKindListNames: ReadonlyMap<string, string> = new Map([
  ['auto', 'détection'],
  ['openDmx', 'Open DMX'],
  ['pro', 'Enttec Pro'],
]);
export const outputStateTexts: ReadonlyMap<string, string> = new Map([
  ['off', 'Désactivé'],
  ['unconfigured', 'À configurer'],
  ['sending', 'Envoi en cours'],
  ['error', 'Erreur'],
]);
export const frameRates: readonly number[] = [25, 30, 40, 44];

const defaultUsb: Readonly<UsbConfig> = Object.freeze({ enabled: true, port: '', kind: 'auto', universe: 1 });
export const usbOf = (c: ArtNetConfig): UsbConfig => ({ ...defaultUsb, ...(c.usb ?? {}) });

// ---- Art-Net universes ----

function splitArtnetUniverse(n: number): { net: number; sub: number; uni: number } {
  return { net: (n >> 8) & 127, sub: (n >> 4) & 15, uni: n & 15 };
}

export function artnetUniverseText(n: number): string {
  const s = splitArtnetUniverse(n);
  return `${n} (Net ${s.net} · Sub-Net ${s.sub} · Univ. ${s.uni})`;
}

// ---- IPv4 ----

/** The 32-bit number of a dotted address, or null. An empty part reads 0. */
export function readIpv4(text: string): number | null {
  const parts = String(text ?? '').trim().split('.');
  if (parts.length !== 4) return null;
  let v = 0;
  for (const p of parts) {
    if (p !== '' && !/^[0-9]+$/.test(p)) return null;
    const b = p === '' ? 0 : Number(p);
    if (b > 255) return null;
    v = v * 256 + b;
  }
  return v;
}

const and32 = (a: number, b: number): number => (a & b) >>> 0;

/** The first interface whose network holds the address. */
function interfaceOf(ip: string, interfaces: readonly NetworkInterface[]): NetworkInterface | undefined {
  const a = readIpv4(ip);
  if (a === null) return undefined;
  return interfaces.find((i) => {
    const own = readIpv4(i.ip);
    const mask = readIpv4(i.netmask);
    return own !== null && mask !== null && and32(own, mask) === and32(a, mask);
  });
}

export const isReachable = (ip: string, interfaces: readonly NetworkInterface[]): boolean =>
  String(ip ?? '').trim().startsWith('127.') || interfaceOf(ip, interfaces) !== undefined;

/** The IP field is marked when it holds text that is not four groups of one to three digits. */
export const ipFieldBad = (ip: string): boolean => {
  const t = String(ip ?? '').trim();
  return t !== '' && !/^[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$/.test(t);
};

const hostChoices = [20, 21, 22, 30, 40, 99, 200];

/** An address for the computer in the node's network, with its mask. */
export function suggestAddress(ip: string, taken: readonly string[]): { ip: string; mask: string } {
  const parts = String(ip ?? '').trim().split('.');
  const big = parts[0] === '2' || parts[0] === '10';
  const prefix = big ? `${parts[0]}.0.0.` : `${parts.slice(0, 3).join('.')}.`;
  const host = hostChoices.find((h) => `${prefix}${h}` !== ip.trim() && !taken.includes(`${prefix}${h}`)) ?? 20;
  return { ip: `${prefix}${host}`, mask: big ? '255.0.0.0' : '255.255.255.0' };
}

/** Whether the advice on the computer's address applies to a unicast IP. */
export const needsRouteAdvice = (ip: string, interfaces: readonly NetworkInterface[]): boolean =>
  readIpv4(ip) !== null && !isReachable(ip, interfaces);

// ---- what the lists show ----

export function nodeAddressLine(n: NodeConfig): string {
  const where = n.mode === 'broadcast' ? 'diffusion' : n.ip.trim() ? n.ip.trim() : 'pas d\'adresse';
  const range = n.universeCount > 1 ? `${n.universeStart}–${n.universeStart + n.universeCount - 1}` : `${n.universeStart}`;
  return `${where} · univers ${range}`;
}

export function usbListLine(usb: UsbConfig, status: UsbStatus | undefined): string {
  if (!usb.enabled) return 'désactivé';
  if (status?.state === 'sending') return `${usbKindListNames.get(status.kind ?? '') ?? 'détection'} · univers ${usb.universe}`;
  if (status?.state === 'error') return 'erreur';
  return 'pas branché';
}

/** The dot of the USB entry: off while unconfigured or unknown. */
export const usbDotState = (status: UsbStatus | undefined): OutputState =>
  !status?.state || status.state === 'unconfigured' ? 'off' : status.state;

export const foundNodeName = (n: ArtNode): string => n.shortName || n.longName || 'Boîtier Art-Net';

export const foundOutputsText = (n: ArtNode): string =>
  Array.isArray(n.outputs) && n.outputs.length ? `sorties Art-Net ${n.outputs.join(', ')}` : 'aucune sortie annoncée';

export const statusOf = (statuses: readonly NodeStatus[] | undefined, id: string): NodeStatus | undefined =>
  (statuses ?? []).find((s) => s.id === id);

export const runningTest = (tests: readonly [string, TestPattern][] | undefined, id: string): TestPattern | null =>
  (tests ?? []).find((t) => t[0] === id)?.[1] ?? null;

// ---- edits ----

/** The last universe any node sends, 0 without nodes. */
const lastUniverse = (nodes: readonly NodeConfig[]): number => Math.max(0, ...nodes.map((n) => n.universeStart + n.universeCount - 1));

export function newNode(nodes: readonly NodeConfig[], now: number): NodeConfig {
  return {
    id: `boitier-${now}`,
    name: 'Nouveau boîtier',
    enabled: true,
    mode: 'unicast',
    ip: '',
    broadcast: '',
    universeStart: Math.min(64, lastUniverse(nodes) + 1),
    universeCount: 1,
    artnetStart: 0,
    port: 6454,
  };
}

export function toBroadcast(n: NodeConfig, interfaces: readonly NetworkInterface[]): Partial<NodeConfig> {
  return { mode: 'broadcast', broadcast: n.broadcast || interfaces[0]?.broadcast || '' };
}

export function fromFoundNode(found: ArtNode): Partial<NodeConfig> {
  const outs = Array.isArray(found.outputs) ? found.outputs : [];
  return { mode: 'unicast', ip: found.ip, ...(outs.length ? { artnetStart: Math.min(...outs) } : {}) };
}

/** The node the form shows: the selected one, else the first, none while USB is selected. */
export function shownNode(config: ArtNetConfig | null, selection: string | null): NodeConfig | undefined {
  if (!config || selection === 'usb') return undefined;
  return config.nodes.find((n) => n.id === selection) ?? config.nodes[0];
}

/** The selection kept when the settings arrive: USB or an existing node, else the first node. */
export function keptSelection(config: ArtNetConfig, selection: string | null): string | null {
  if (selection === 'usb' || config.nodes.some((n) => n.id === selection)) return selection;
  return config.nodes[0]?.id ?? null;
}

export function withNode(config: ArtNetConfig, id: string, changes: Partial<NodeConfig>): ArtNetConfig {
  return { ...config, nodes: config.nodes.map((n) => (n.id === id ? { ...n, ...changes } : n)) };
}
