// Rules of the add dialog: type filters, search, the three source lists,
// the block check against the patch, the route warnings, the universe list
// and the new fixtures themselves.
import type { ArtNetConfig, LibraryHit } from '../api/types';
import { builtinProfileList, getProfile, kindLabel, modeChannelCount, type Profile } from './profiles';
import { channelRange, type Fixture } from './show';
import { isRecord, listOf } from './util';

interface TypeFilter { id: string; label: string; kinds: readonly string[] }

export const fixtureTypeFilters: readonly TypeFilter[] = [
  { id: 'all', label: 'Tous', kinds: [] },
  { id: 'movers', label: 'Lyres', kinds: ['beam', 'spot', 'wash'] },
  { id: 'pars', label: 'Projecteurs', kinds: ['par', 'dimmer'] },
  { id: 'bars', label: 'Barres', kinds: ['bar'] },
  { id: 'effects', label: 'Effets', kinds: ['effect', 'scanner'] },
  { id: 'lasers', label: 'Lasers', kinds: ['laser'] },
  { id: 'strobes', label: 'Strobes / blinders', kinds: ['strobe', 'blinder'] },
  { id: 'fog', label: 'Fumée', kinds: ['fog'] },
  { id: 'multi', label: 'Plusieurs en un', kinds: ['multi'] },
];

export const filterKinds = (id: string): readonly string[] => fixtureTypeFilters.find((f) => f.id === id)?.kinds ?? [];

/** The library lists at most this many hits. */
export const SEARCH_LIMIT = 150;

export const foldAccents = (text: string): string => text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();

const searchWords = (text: string): string[] => foldAccents(text).split(/\s+/).filter(Boolean);

const modesOf = (p: Profile) => (Array.isArray(p.modes) ? p.modes.filter(isRecord) : []);

const isMultiPart = (p: Profile): boolean => modesOf(p).some((m) => Array.isArray(m.parts) && m.parts.length > 1);

export function matchesSearch(p: Profile, words: readonly string[], kinds: readonly string[]): boolean {
  if (kinds.length > 0 && !kinds.some((k) => (k === 'multi' ? isMultiPart(p) : p.kind === k))) return false;
  const text = foldAccents(`${p.maker} ${p.model} ${p.short ?? ''} ${kindLabel(p.kind)}`);
  return words.every((w) => text.includes(w));
}

/** Maker or model reduced to lower-case letters and digits: the same model under two sources. */
export const modelKey = (text: string): string => String(text ?? '').toLowerCase().replace(/[^a-z0-9]+/g, '');
const pairKey = (maker: string, model: string): string => `${modelKey(maker)}\u0000${modelKey(model)}`;

interface AddLists { inShow: Profile[]; builtin: Profile[]; library: LibraryHit[] }

export function addLists(fixtures: readonly Fixture[], hits: readonly LibraryHit[], searchText: string, filter: string): AddLists {
  const words = searchWords(searchText);
  const kinds = filterKinds(filter);
  const showIds: string[] = [];
  for (const f of listOf<Fixture>(fixtures)) if (isRecord(f) && !showIds.includes(f.profile)) showIds.push(f.profile);
  const showProfiles = showIds.map(getProfile).filter((p): p is Profile => !!p);
  const inShow = showProfiles.filter((p) => matchesSearch(p, words, kinds));
  const taken = new Set(showProfiles.map((p) => p.id));
  const builtin = builtinProfileList.filter((p) => !taken.has(p.id) && matchesSearch(p, words, kinds));
  const listed = new Set([...inShow, ...builtin].map((p) => p.id));
  const pairs = new Set([...showProfiles, ...builtinProfileList].map((p) => pairKey(p.maker, p.model)));
  const library = listOf<LibraryHit>(hits).filter((h) => isRecord(h) && !listed.has(h.id) && !pairs.has(pairKey(h.maker, h.model)));
  return { inShow, builtin, library };
}

// ---- what an entry shows ----

export function profileLine(p: Profile): string {
  const counts = modesOf(p).map((m) => (Array.isArray(m.channels) ? m.channels.length : 0));
  return `${p.maker} · ${kindLabel(p.kind)} · ${counts.join(' / ')} canaux${isMultiPart(p) ? ' · plusieurs en un' : ''}`;
}

export function hitLine(h: LibraryHit, loading: boolean): string {
  const modes = String(h.modes ?? '').split('/').join(' / ');
  return `${h.maker} · ${kindLabel(h.kind)} · ${modes} canaux${h.parts ? ' · plusieurs en un' : ''}${loading ? ' · chargement…' : ''}`;
}

export const libraryHeading = (available: boolean, count: number): string =>
  available ? `BIBLIOTHÈQUE · ${count.toLocaleString('fr-FR')} APPAREILS` : 'BIBLIOTHÈQUE';

export const limitNote = (limit: number): string => `Les ${limit} premiers : précise la recherche pour voir les autres.`;

/** The name prefix a chosen profile proposes. */
export const namePrefixOf = (p: Profile): string => (p.short || p.model || '').slice(0, 24);

/** Whether an answer of library_profile can serve as a profile. */
export const isProfileLike = (v: unknown): v is Profile => isRecord(v) && typeof v.id === 'string' && Array.isArray(v.modes);

/** The profile's default mode when it has it, else its first mode. */
export function startMode(p: Profile): string {
  const modes = modesOf(p);
  return modes.some((m) => m.id === p.defaultMode) ? p.defaultMode : (modes[0]?.id ?? p.defaultMode);
}

// ---- the block of new fixtures ----

export interface Block { universe: number; first: number; channels: number; count: number }

export const blockLast = (b: Block): number => b.first + b.channels * b.count - 1;

/** Why the block cannot be added, or null. */
export function blockError(fixtures: readonly Fixture[], b: Block): string | null {
  const last = blockLast(b);
  if (last > 512) return `Le dernier appareil finirait au canal ${last} (maximum 512).`;
  const hit = listOf<Fixture>(fixtures).find((f) => {
    if (!isRecord(f) || f.universe !== b.universe) return false;
    const [a, z] = channelRange(f);
    return a <= last && b.first <= z;
  });
  return hit ? `Chevauche ${hit.name}.` : null;
}

/** The warnings on where the universe goes; the first also while the settings are unknown. */
export function routeWarnings(config: ArtNetConfig | null, universe: number): string[] {
  const covering = listOf<ArtNetConfig['nodes'][number]>(config?.nodes).filter(
    (n) => isRecord(n) && n.enabled && n.universeStart <= universe && universe < n.universeStart + n.universeCount,
  );
  if (!config || covering.length === 0) return [`Aucun boîtier Art-Net actif n'envoie l'univers ${universe} : vérifie la Sortie Art-Net.`];
  if (covering[0].id === 'tubes') return [`L'univers ${universe} part vers le boîtier des tubes : les lyres vont plutôt sur « Lumières ».`];
  return [];
}

interface UniverseChoice { n: number; label: string }

/** Universes 1 to the last one any node sends (at least 2), each with the node that sends it. */
export function universeChoices(config: ArtNetConfig | null): UniverseChoice[] {
  const nodes = listOf<ArtNetConfig['nodes'][number]>(config?.nodes).filter(isRecord);
  const u = Math.max(2, ...nodes.map((n) => n.universeStart + n.universeCount - 1));
  return Array.from({ length: Math.min(u, 64) }, (_, i) => {
    const n = i + 1;
    const node = nodes.find((x) => x.universeStart <= n && n < x.universeStart + x.universeCount);
    return { n, label: `Univers ${n}${node ? ` — ${node.name} (Art-Net ${node.artnetStart + n - node.universeStart})` : ' — aucun boîtier'}` };
  });
}

/** How many show fixtures already carry the prefix: the new ones are numbered after them. */
export const prefixCount = (fixtures: readonly Fixture[], prefix: string): number =>
  listOf<Fixture>(fixtures).filter((f) => isRecord(f) && typeof f.name === 'string' && f.name.startsWith(prefix)).length;

interface NewFixturesInput extends Block { prefix: string; profile: string; mode: string }

export function newFixtures(
  fixtures: readonly Fixture[],
  input: NewFixturesInput,
  positions: readonly { x: number; y: number }[],
): Omit<Fixture, 'id'>[] {
  const k = prefixCount(fixtures, input.prefix);
  return Array.from({ length: input.count }, (_, i) => ({
    name: `${input.prefix} ${k + i + 1}`,
    profile: input.profile,
    mode: input.mode,
    universe: input.universe,
    address: input.first + i * input.channels,
    x: positions[i]?.x ?? 0.5,
    y: positions[i]?.y ?? 0.5,
  }));
}

export const addButtonLabel = (n: number): string => `Ajouter ${n} appareil${n > 1 ? 's' : ''}`;

export const addedToast = (n: number, model: string, b: Block): string =>
  `${n} × ${model} ajouté${n > 1 ? 's' : ''} (univers ${b.universe}, canaux ${b.first} à ${blockLast(b)}). Ils sont sélectionnés.`;

export const channelsOfMode = (p: Profile | undefined, mode: string): number => modeChannelCount(p, mode);
