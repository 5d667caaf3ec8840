// What the stores take from the pure models, in one place.
import { findControl, findMode, getProfile, modeHas, profileDefault, registerProfiles } from '../model/profiles';
import { clamp01, isRecord, listOf } from '../model/util';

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

export { withMount } from '../model/planEdits';

// ---- tubes, looks, colour and aiming ----

export { isTubeId, tubeFixtureId, tubeChannels, hexToBytes, resolveFollow, wheelColorTable } from '../model/matrix';
export { buildAimSetup } from '../model/aim';
export type { Calibration } from '../model/aim';
export { colorValuesFor } from '../model/programmerEdits';
