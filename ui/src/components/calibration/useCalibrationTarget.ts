// The fixtures the calibration works on: the moving heads listed under the
// zone filter, those of them selected, and the first of these, whose pan and
// tilt the dialog shows and moves the others with.
import { useMemo } from 'react';
import { calibrationOf } from '../../model/aim';
import { listedMovers, moversOf, NUDGE, type ZoneFilter } from '../../model/calibration';
import { planOf } from '../../model/plan';
import { getProfile } from '../../model/profiles';
import { programmerValue, zonesOf, type FixtureEntry } from '../../model/show';
import { listOf } from '../../model/util';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore } from '../../stores/programmerStore';
import { useUiStore } from '../../stores/uiStore';
import { programmer, windowOf } from './calibrationMoves';

const clampDmx = (v: number) => Math.min(65535, Math.max(0, v));

export function useCalibrationTarget() {
  const doc = useShowStore((s) => s.show);
  const selected = useProgrammerStore((s) => s.selected);
  const values = useProgrammerStore((s) => s.values);
  const kept = useUiStore((s) => s.calibFilter);

  const plan = planOf(doc);
  const zones = zonesOf(doc);
  // A kept zone that no longer exists lists every moving head.
  const filter: ZoneFilter = kept !== 'all' && kept !== 0 && !zones.some((z) => z.id === kept) ? 'all' : kept;
  const movers = useMemo(() => moversOf(doc), [doc]);
  const listed = useMemo(() => listedMovers(doc, movers, filter), [doc, movers, filter]);
  const working = listed.filter((e) => selected.includes(e.id));
  const lead = working[0];
  const pan = lead ? programmerValue(values, lead, 'pan') : 32768;
  const tilt = lead ? programmerValue(values, lead, 'tilt') : 32768;
  const profile = lead ? getProfile(lead.profile) : undefined;
  const zoneOfEntry = (e: FixtureEntry) => zones.find((z) => listOf<number>(z.fixtures).includes(typeof e.parent === 'number' ? e.parent : e.id));
  const targetZone = lead ? zoneOfEntry(lead) : typeof filter === 'number' && filter > 0 ? zones.find((z) => z.id === filter) : undefined;

  /** Moves every working fixture to that pan and tilt. */
  const aimAll = (p: number, t: number) => {
    const map: Record<number, Record<string, number>> = {};
    for (const e of working) map[e.id] = { pan: p, tilt: t };
    programmer().setValues(map);
  };

  return {
    doc, plan, zones, filter, selected, movers, listed, working, lead, pan, tilt,
    panDeg: profile?.panDeg ?? 540,
    tiltDeg: profile?.tiltDeg ?? 270,
    zoneOfEntry,
    targetZone,
    targetWords: targetZone ? `le centre de ${targetZone.name}` : 'le centre',
    leadCalibration: lead ? calibrationOf(doc, lead.id) : undefined,
    leadWindow: lead ? windowOf(doc, lead.id) : undefined,
    aimAll,
    /** One arrow step of pan (dp) and tilt (dt) from the first fixture's aim. */
    nudge: (dp: number, dt: number) => aimAll(clampDmx(pan + dp * NUDGE), clampDmx(tilt + dt * NUDGE)),
  };
}

export type CalibrationTarget = ReturnType<typeof useCalibrationTarget>;
