// What the stores take from the pure models, in one place.
export { findControl, findMode, getProfile, profileDefault } from '../model/profiles';
export { listOf } from '../model/util';

// ---- show document and room plan ----

export { expandFixtures, aimTargets } from '../model/show';
export type { Scene, Executor, ShowDocument } from '../model/show';
export { planOf } from '../model/plan';

// ---- tubes, looks and aiming ----

export { tubeFixtureId, tubeChannels, resolveFollow, wheelColorTable } from '../model/matrix';
export { buildAimSetup } from '../model/aim';
