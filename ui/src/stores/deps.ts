// What the stores take from the pure models, in one place.
import { findControl, findMode, getProfile, modeHas, profileDefault, registerProfiles, type Profile } from '../model/profiles';
import { clamp01, isRecord, listOf } from '../model/util';
import { compactRecord } from '../model/show';
import { colorValuesFor as colorValuesOf } from '../model/color';
import type { FixtureMount } from '../model/plan';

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

/** The fixture with its mount replaced, compacted (no empty mount left). */
export function withMount<F extends { mount?: FixtureMount }>(f: F, mount: FixtureMount | undefined): F {
  const out = { ...f };
  const m = compactRecord(mount);
  if (m) out.mount = m;
  else delete out.mount;
  return out;
}

// ---- tubes, looks, colour and aiming ----

export { isTubeId, tubeFixtureId, tubeChannels, hexToBytes, resolveFollow, wheelColorTable } from '../model/matrix';
export { buildAimSetup } from '../model/aim';
export type { Calibration } from '../model/aim';

/** The attribute values that show a colour on a profile, as a plain record, or nothing. */
export function colorValuesFor(profile: Profile | undefined, hex: string): Record<string, number> | undefined {
  const m = colorValuesOf(profile, hex);
  return m ? Object.fromEntries(m) : undefined;
}
