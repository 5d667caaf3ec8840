// The LED tubes dialog's rules: choices and labels, table edits, the test
// toggles and whether the table's Art-Net range fits the tube node.
import type { ArtNetConfig, ColorOrder, Generator, NodeConfig, Rgb, Status, Tube, TubeCheck, TubeDir, TubesConfig, TubeTest } from '../api/types';

export const colorOrders: readonly ColorOrder[] = ['RGB', 'RBG', 'GRB', 'GBR', 'BRG', 'BGR'];
const gammaChoices: readonly number[] = [1, 1.4, 1.8, 2.2, 2.6];

/** The gamma choices, with the value in force added when it is not one of them. */
export const gammaList = (gamma: number): number[] =>
  gammaChoices.includes(gamma) ? [...gammaChoices] : [...gammaChoices, gamma].sort((a, b) => a - b);

export const decimalComma = (n: number): string => String(n).replace('.', ',');

export const generatorOrders: readonly { key: Generator['order']; label: string }[] = [
  { key: 'leftToRight', label: '1er tube à gauche' },
  { key: 'rightToLeft', label: '1er tube à droite' },
];
export const generatorDirs: readonly { key: Generator['dir']; label: string }[] = [
  { key: 'up', label: 'LED 1 en bas' },
  { key: 'down', label: 'LED 1 en haut' },
  { key: 'serpentine', label: 'Serpentin (bas, haut, bas…)' },
];
export const extraDirs: readonly { key: TubeDir; label: string }[] = [
  { key: 'up', label: 'LED 1 à gauche' },
  { key: 'down', label: 'LED 1 à droite' },
];
export const addressings: readonly { key: Generator['addressing']; label: string }[] = [
  { key: 'continuous', label: 'À la suite' },
  { key: 'onePerUniverse', label: 'Un tube par univers' },
];
export const zoneLabels: readonly { key: Tube['zone']; label: string }[] = [
  { key: 'matrix', label: 'Rangée' },
  { key: 'apart', label: 'À part' },
];

/** Which end holds LED 1, in the words of the tube's zone. */
export function tubeDirLabel(zone: Tube['zone'], dir: TubeDir): string {
  if (zone === 'apart') return dir === 'up' ? '1re à gauche' : '1re à droite';
  return dir === 'up' ? '1re en bas' : '1re en haut';
}

export const colorTests: readonly { label: string; rgb: Rgb }[] = [
  { label: 'Blanc 20 %', rgb: [51, 51, 51] },
  { label: 'Rouge', rgb: [255, 0, 0] },
  { label: 'Vert', rgb: [0, 255, 0] },
  { label: 'Bleu', rgb: [0, 0, 255] },
];

// Keys in the backend's order, so that a test compares equal to the one the status reports.
export const identifyTest = (tube: number): TubeTest => ({ type: 'identify', tube });
export const colorTest = (rgb: Rgb): TubeTest => ({ type: 'color', rgb: [rgb[0], rgb[1], rgb[2]] });

export const sameTest = (a: TubeTest | null | undefined, b: TubeTest | null | undefined): boolean =>
  JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

/** What a toggling test button sends: null when that test is the one running. */
export const toggledTest = (running: TubeTest | null | undefined, test: TubeTest): TubeTest | null =>
  sameTest(running, test) ? null : test;

/** The tube under an identify test of the status, else null. */
export function identifiedTube(status: Pick<Status, 'tubeTest'> | null | undefined): number | null {
  const t = status?.tubeTest;
  return t && t.type === 'identify' ? t.tube : null;
}

/** The row appended by "+ Ajouter un tube". */
export function newTube(tubes: readonly Tube[]): Tube {
  const m = tubes.filter((t) => t.zone === 'matrix').length;
  const last = tubes[tubes.length - 1];
  return {
    name: `Tube ${m + 1}`,
    zone: 'matrix',
    pos: m + 1,
    led: last ? last.led : 120,
    dir: last ? last.dir : 'up',
    universe: last ? last.universe + 1 : 0,
    address: 1,
  };
}

/** The tube chosen for tests once the table holds `count` tubes. */
export const keptTestTube = (index: number, count: number): number => Math.max(0, Math.min(index, count - 1));

export const withTube = (tubes: readonly Tube[], index: number, changes: Partial<Tube>): Tube[] =>
  tubes.map((t, i) => (i === index ? { ...t, ...changes } : t));

export const withoutTube = (tubes: readonly Tube[], index: number): Tube[] => tubes.filter((_, i) => i !== index);

export const nodeOf = (artnet: ArtNetConfig | null | undefined, id: string): NodeConfig | undefined =>
  artnet?.nodes.find((n) => n.id === id);

/** Whether the node sends every Art-Net universe of the range (true without range or node). */
export function rangeFits(range: TubeCheck['universes'] | undefined, node: NodeConfig | undefined): boolean {
  if (!range || !node) return true;
  return range[0] >= node.artnetStart && range[1] <= node.artnetStart + node.universeCount - 1;
}

/** The output settings with the node moved to send exactly the range; null when no node has the id. */
export function withRangeFix(artnet: ArtNetConfig, nodeId: string, [lo, hi]: [number, number]): ArtNetConfig | null {
  if (!artnet.nodes.some((n) => n.id === nodeId)) return null;
  return { ...artnet, nodes: artnet.nodes.map((n) => (n.id === nodeId ? { ...n, artnetStart: lo, universeCount: hi - lo + 1 } : n)) };
}

/** "{tubes} tubes · {leds} LED", with the range when there is one. */
export function checkSummary(check: TubeCheck): string {
  const head = `${check.tubes} tubes · ${check.leds} LED`;
  return check.universes ? `${head} · univers ${check.universes[0]} à ${check.universes[1]}` : head;
}

export const rangeWarning = (node: NodeConfig): string =>
  `Le boîtier « ${node.name} » n'envoie que les univers Art-Net ${node.artnetStart} à ${node.artnetStart + node.universeCount - 1}.`;

export const rangeFixedToast = (node: NodeConfig, [lo, hi]: [number, number]): string =>
  `« ${node.name} » envoie maintenant les univers Art-Net ${lo} à ${hi}.`;

/** The node's address beside the selector. */
export function tubeNodeAddress(node: NodeConfig): string {
  if (node.mode === 'broadcast') return `diffusion ${node.broadcast}`;
  return node.ip.trim() ? node.ip.trim() : 'IP à renseigner';
}

export const tubeChoiceLabel = (t: Tube): string => `${t.name} (univ. ${t.universe})`;

export const isTubesConfig = (c: unknown): c is TubesConfig =>
  typeof c === 'object' && c !== null && Array.isArray((c as TubesConfig).tubes) && typeof (c as TubesConfig).generator === 'object';
