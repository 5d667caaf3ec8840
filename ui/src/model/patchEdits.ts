// Edits of the patched fixtures and the show's own fields, as pure functions
// that return a new document and leave the one given untouched.
import { isBuiltinProfile, registerProfiles, type Profile } from './profiles';
import type { EffectSpec } from '../api/types';
import { isTubeId } from './matrix';
import type { Zone } from './plan';
import { fixtureAndPartIds, normaliseAutoUse, parentFixtureId, type Fixture, type PositionSlot, type Scene, type ShowDocument } from './show';
import { isRecord, listOf } from './util';

export const maxId = (list: readonly { id: number }[]): number =>
  Math.max(0, ...list.map((x) => (typeof x?.id === 'number' ? x.id : 0)));

export const fixturesOf = (show: ShowDocument): Fixture[] => listOf<Fixture>(show.fixtures);

/** The fixtures of the ids (part ids count as their fixture) passed through change. */
export function mapFixtures(show: ShowDocument, ids: Iterable<number>, change: (f: Fixture) => Fixture): Fixture[] {
  const picked = new Set([...ids].map(parentFixtureId));
  return fixturesOf(show).map((f) => (picked.has(f.id) ? change(f) : f));
}

export function setShowInfo(show: ShowDocument, info: { name?: string; notes?: string }): ShowDocument {
  const doc: ShowDocument = { ...show };
  if (info.name !== undefined) doc.name = info.name.trim() || 'Sans nom';
  if (info.notes !== undefined) doc.notes = info.notes;
  if (!doc.notes) delete doc.notes;
  return doc;
}

/** The fixture ids a matrix look follows by number. */
export const followedIds = (look: unknown): number[] =>
  isRecord(look) && Array.isArray(look.follow) ? look.follow.filter((s): s is number => typeof s === 'number') : [];

/**
 * Every fixture id the document still names (a part id counts as its
 * fixture), with the ids given beside it: the patch, scene values, effects and
 * followed fixtures, positions, calibration and zones.
 */
export function referencedFixtureIds(show: ShowDocument, also: Iterable<number> = []): Set<number> {
  const ids = new Set<number>();
  const add = (id: unknown): void => {
    const n = typeof id === 'string' ? Number(id) : id;
    if (typeof n !== 'number' || !Number.isInteger(n) || n < 1) return;
    const f = parentFixtureId(n);
    if (!isTubeId(f)) ids.add(f);
  };
  const keyId = (key: string): number => Number(key.includes('.') ? key.slice(0, key.indexOf('.')) : key);
  for (const f of fixturesOf(show)) add(f?.id);
  for (const id of also) add(id);
  for (const sc of listOf<Scene>(show.scenes)) {
    if (!isRecord(sc)) continue;
    if (isRecord(sc.values)) for (const k of Object.keys(sc.values)) add(keyId(k));
    for (const e of listOf<EffectSpec>(sc.effects)) if (isRecord(e)) listOf<number>(e.fixtures).forEach(add);
    followedIds(sc.matrix).forEach(add);
  }
  for (const slot of listOf<PositionSlot | null>(show.positions)) {
    if (isRecord(slot) && isRecord(slot.values)) for (const k of Object.keys(slot.values)) add(keyId(k));
  }
  if (isRecord(show.calibration)) for (const k of Object.keys(show.calibration)) add(keyId(k));
  for (const z of listOf<Zone>(show.zones)) if (isRecord(z)) listOf<number>(z.fixtures).forEach(add);
  return ids;
}

/**
 * The id of the next new fixture: above every id the document still names, so
 * that an old scene, position, calibration or effect never reaches it. Should
 * that run into the tube ids, the lowest free id above the patch is taken.
 */
export function nextFixtureId(show: ShowDocument, also: Iterable<number> = []): number {
  const used = referencedFixtureIds(show, also);
  const next = Math.max(0, ...used) + 1;
  if (!isTubeId(next)) return next;
  let id = maxId(fixturesOf(show)) + 1;
  while (used.has(id)) id++;
  return id;
}

/**
 * New fixtures numbered from `nextFixtureId` (the programmer's own references
 * given in `also`); a profile that is not built in is registered and carried
 * by the document. Returns the new fixture ids.
 */
export function addFixtures(
  show: ShowDocument, list: Omit<Fixture, 'id'>[], profile?: Profile, also: Iterable<number> = [],
): { show: ShowDocument; ids: number[] } {
  const fixtures = fixturesOf(show);
  let next = nextFixtureId(show, also);
  const added: Fixture[] = list.map((f) => ({ ...f, id: next++ }) as Fixture);
  const doc: ShowDocument = { ...show, fixtures: [...fixtures, ...added] };
  if (profile && !isBuiltinProfile(profile.id)) {
    registerProfiles([profile]);
    const profiles = listOf<Profile>(show.profiles);
    if (!profiles.some((p) => p.id === profile.id)) doc.profiles = [...profiles, profile];
  }
  return { show: doc, ids: added.map((f) => f.id) };
}

export function updateFixture(show: ShowDocument, id: number, changes: Partial<Fixture>): ShowDocument | null {
  const fixtures = fixturesOf(show);
  if (!fixtures.some((f) => f.id === id)) return null;
  return { ...show, fixtures: fixtures.map((f) => (f.id === id ? { ...f, ...changes, id } : f)) };
}

/**
 * The fixtures of the ids (a part id takes its whole fixture) leave the patch,
 * the profiles only they used and every zone. Returns the ids that went, parts included.
 */
export function removeFixtures(show: ShowDocument, ids: readonly number[]): { show: ShowDocument; gone: Set<number> } | null {
  const fixtures = fixturesOf(show);
  const picked = new Set(ids.map(parentFixtureId));
  const removed = fixtures.filter((f) => picked.has(f.id));
  if (!removed.length) return null;
  const gone = new Set(removed.flatMap((f) => fixtureAndPartIds(show, f.id)));
  for (const f of removed) gone.add(f.id);
  const kept = fixtures.filter((f) => !picked.has(f.id));
  const doc: ShowDocument = { ...show, fixtures: kept };
  if (Array.isArray(show.profiles)) {
    const used = new Set(kept.map((f) => f.profile));
    const profiles = show.profiles.filter((p) => used.has(p.id));
    if (profiles.length) doc.profiles = profiles;
    else delete doc.profiles;
  }
  if (Array.isArray(show.zones)) {
    doc.zones = show.zones.map((z) => ({ ...z, fixtures: listOf<number>(z.fixtures).filter((id) => !picked.has(id)) }));
  }
  return { show: doc, gone };
}

/** The families automatic programming may use on the fixtures; none given means all. */
export function setAutoUse(show: ShowDocument, ids: readonly number[], families: string[] | undefined): ShowDocument {
  const norm = normaliseAutoUse(families);
  return {
    ...show,
    fixtures: mapFixtures(show, ids, (f) => {
      const out = { ...f };
      if (norm === undefined) delete out.autoUse;
      else out.autoUse = norm;
      return out;
    }),
  };
}
