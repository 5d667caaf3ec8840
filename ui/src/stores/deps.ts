// What the stores take from the pure models. The matrix, colour and aiming
// models are still being written; until they land, the small stand-ins below
// keep the stores working, and each goes as soon as its model exports it.
import type { AimFixture, AimPoint, AimSetup, MatrixLook, ResolvedMatrixLook, Rgb } from '../api/types';
import { findControl, findMode, getProfile, modeHas, profileDefault, registerProfiles, type Profile } from '../model/profiles';
import { clamp01, isRecord, listOf } from '../model/util';
import { aimTargets, compactRecord, expandFixtures, homePointOf, hexDistance, type ShowDocument } from '../model/show';
import { planOf, type FixtureMount } from '../model/plan';

export { clamp01, isRecord, listOf };
export { findControl, findMode, getProfile, modeHas, profileDefault };
export { dimmerEffectKinds, colorAttrs, autoUseFamilies, isBuiltinProfile } from '../model/profiles';
export { registerProfiles };
export type { Profile, AutoUseFamily } from '../model/profiles';

// ---- show document and room plan ----

export {
  defaultShow, newShowDocument, isShowDocument, normaliseShow, expandFixtures, fixtureAndPartIds, fixtureParts,
  partFixtureId, isPartId, parentFixtureId, zonePointId, zoneColors, effectKinds, effectPalette, pointsOf, zonesOf,
  zoneOfFixture, aimTargets, homePointOf, newZoneName, normaliseAutoUse, updateExecutor, hexDistance, programmerValue,
  compactRecord, placeFixtureOnPlan, scenesOf, executorsOf,
} from '../model/show';
export type { Fixture, PartFixture, FixtureEntry as Entry, Scene, Executor, PositionSlot, ShowDocument } from '../model/show';
export {
  defaultPlan, planOf, nextItemId, newItemName, defaultItemSize, fixtureRoomPoint, mountItemOf, fixturesOnItem, carryPoint,
} from '../model/plan';
export type { FixtureMount, Plan, PlanItem, ShowPoint, Zone, SavedPlan } from '../model/plan';

export interface Calibration {
  panC?: number;
  tiltC?: number;
  calX?: number;
  calY?: number;
  window?: [number, number, number, number];
  [extra: string]: unknown;
}

/** The fixture with its mount replaced, compacted (no empty mount left). */
export function withMount<F extends { mount?: FixtureMount }>(f: F, mount: FixtureMount | undefined): F {
  const out = { ...f };
  const m = compactRecord(mount);
  if (m) out.mount = m;
  else delete out.mount;
  return out;
}

// ---- identifiers of the tubes (stand-ins until the matrix model lands) ----

export const TUBE_BASE = 100_000;
export const isTubeId = (id: number): boolean => id >= TUBE_BASE && id < 1_000_000;
export const tubeFixtureId = (i: number): number => TUBE_BASE + i;

// ---- matrix looks (stand-ins) ----

export function hexToBytes(hex: string): Rgb {
  const h = String(hex).replace(/^#/, '');
  const n = (i: number) => {
    const v = parseInt(h.slice(i, i + 2), 16);
    return Number.isFinite(v) ? v : 0;
  };
  return [n(0), n(2), n(4)];
}

export function tubeIds(show: ShowDocument, tubeCount: number): number[] {
  void show;
  return Array.from({ length: tubeCount }, (_, i) => tubeFixtureId(i));
}
function followIds(show: ShowDocument, sel: unknown): number[] {
  const movers = expandFixtures(show).filter((e) => modeHas(getProfile(e.profile), e.mode, 'pan'));
  if (sel === 'all') return movers.map((e) => e.id);
  if (sel === 'odd') return movers.filter((_, i) => i % 2 === 0).map((e) => e.id);
  if (sel === 'even') return movers.filter((_, i) => i % 2 === 1).map((e) => e.id);
  if (typeof sel === 'number') return [sel];
  return [];
}
export function resolveFollow(look: MatrixLook, show: ShowDocument): ResolvedMatrixLook {
  const f = Array.isArray(look.follow) ? look.follow : [];
  const one = (s: unknown) => (s === undefined || s === null ? null : followIds(show, s));
  return { ...look, follow: [one(f[0]), one(f[1])] };
}
export const tubeChannels = ['dimmer', 'red', 'green', 'blue', 'mix'].map((attr) => ({
  attr,
  fine: false,
  default: attr === 'dimmer' ? 65535 : 0,
  intensity: false,
  fade: true,
}));
const wheelTables = new Map<string, Rgb[] | undefined>();
export function wheelColorTable(profile: Profile | undefined): Rgb[] | undefined {
  if (!profile) return undefined;
  if (wheelTables.has(profile.id)) return wheelTables.get(profile.id);
  const c = findControl(profile, 'color');
  let table: Rgb[] | undefined;
  if (c && c.type === 'wheel' && c.slots.some((s) => s.hex)) {
    table = [];
    for (let v = 0; v < 256; v++) {
      let slot = c.slots[0];
      for (const s of c.slots) if ((s.value >> 8) <= v) slot = s;
      table.push(slot.hex ? hexToBytes(slot.hex) : [255, 255, 255]);
    }
  }
  wheelTables.set(profile.id, table);
  return table;
}

// ---- colour (stand-in) ----

export function colorValuesFor(profile: Profile | undefined, hex: string, modeId?: string): Record<string, number> | undefined {
  if (!profile) return undefined;
  const [r, g, b] = hexToBytes(hex);
  const mode = modeId ?? profile.defaultMode;
  if (modeHas(profile, mode, 'red') && modeHas(profile, mode, 'green') && modeHas(profile, mode, 'blue')) {
    return { red: r * 257, green: g * 257, blue: b * 257 };
  }
  const c = findControl(profile, 'color');
  if (c && c.type === 'wheel') {
    let best: { value: number; d: number } | null = null;
    for (const s of c.slots) {
      if (!s.hex) continue;
      const d = hexDistance(s.hex, hex);
      if (!best || d < best.d) best = { value: s.value, d };
    }
    if (best) return { color: best.value };
  }
  return undefined;
}

// ---- aiming (stand-in) ----

export function buildAimSetup(show: ShowDocument): AimSetup {
  const plan = planOf(show);
  const points: AimPoint[] = aimTargets(show).map((p) => ({ id: p.id, x: p.x * plan.w, y: p.y * plan.d }));
  const fixtures: AimFixture[] = [];
  for (const e of expandFixtures(show)) {
    const p = getProfile(e.profile);
    if (!p || !modeHas(p, e.mode, 'pan') || !modeHas(p, e.mode, 'tilt')) continue;
    fixtures.push({
      id: e.id,
      x: e.x * plan.w,
      y: e.y * plan.d,
      h: 3.5,
      panDeg: p.panDeg ?? 540,
      tiltDeg: p.tiltDeg ?? 270,
      panOff: 0,
      tiltOff: 0,
      panSign: 1,
      tiltSign: 1,
      panRef: 0,
      calibrated: false,
      measured: false,
      window: [0, 65535, 0, 65535],
      home: homePointOf(show, e.id).id,
    });
  }
  return { fixtures, points };
}
