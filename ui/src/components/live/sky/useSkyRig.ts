// The show as the sky view draws it: every fixture and part, their aim
// setups, the zone of each, the bars of fixtures of several parts.
import { useMemo } from 'react';
import type { AimFixture } from '../../../api/types';
import { calibrationOf, fixtureAimSetup } from '../../../model/aim';
import { planOf, type Zone } from '../../../model/plan';
import { expandFixtures, fixtureParts, isPartEntry, zonesOf, type FixtureEntry, type ShowDocument } from '../../../model/show';

export interface SkyBar { f: ShowDocument['fixtures'][number]; parts: FixtureEntry[] }

export interface SkyRig {
  entries: FixtureEntry[];
  aims: Map<number, AimFixture>;
  byId: Map<number, FixtureEntry>;
  zoneByFixture: Map<number, Zone>;
  bars: SkyBar[];
  sel: Set<number>;
}

/** Aim setups of every pan and tilt fixture, from their stored positions. */
function aimSetups(show: ShowDocument, entries: readonly FixtureEntry[]): Map<number, AimFixture> {
  const plan = planOf(show);
  const out = new Map<number, AimFixture>();
  for (const e of entries) {
    const a = fixtureAimSetup(e, calibrationOf(show, e.id), plan);
    if (a) out.set(e.id, a);
  }
  return out;
}

export function useSkyRig(show: ShowDocument, selected: readonly number[]): SkyRig {
  const entries = expandFixtures(show);
  const aims = useMemo(() => aimSetups(show, entries), [show, entries]);
  const byId = useMemo(() => new Map(entries.map((e) => [e.id, e])), [entries]);
  const zoneByFixture = useMemo(() => {
    const m = new Map<number, Zone>();
    for (const z of zonesOf(show)) for (const id of Array.isArray(z.fixtures) ? z.fixtures : []) if (!m.has(id)) m.set(id, z);
    return m;
  }, [show]);
  const bars = useMemo(() => {
    const out: SkyBar[] = [];
    for (const f of Array.isArray(show.fixtures) ? show.fixtures : []) {
      const parts = fixtureParts(f);
      if (!parts) continue;
      out.push({ f, parts: entries.filter((e) => isPartEntry(e) && e.parent === f.id) });
    }
    return out;
  }, [show.fixtures, entries]);
  const sel = useMemo(() => new Set(selected), [selected]);
  return { entries, aims, byId, zoneByFixture, bars, sel };
}
