// The built-in catalogue: the hand-written profiles, then the converted ones.
import type { Profile } from './profileTypes';
import { handWrittenProfiles } from './catalogueHand';
import { convertedProfiles } from './catalogueConverted';

export const builtinProfileList: readonly Profile[] = [...handWrittenProfiles, ...convertedProfiles];
