// Rules of the calibration dialog that need no page: which moving heads it
// lists, the movement window's four steps and checks, the window test's
// corners and the texts built from them.
import { calibrationOf, type Calibration } from './aim';
import { findMode, getProfile } from './profiles';
import { expandFixtures, zonesOf, type FixtureEntry, type ShowDocument } from './show';
import { listOf } from './util';

type WindowKey = 'left' | 'right' | 'top' | 'bottom';
export type WindowRect = [number, number, number, number];

export const windowSteps: readonly { key: WindowKey; name: string; hint: string; button: string; axis: 'pan' | 'tilt' }[] = [
  { key: 'left', name: 'Gauche', hint: 'Pousse la lyre le plus à gauche où elle a le droit d\'aller.', button: 'Valider la gauche', axis: 'pan' },
  { key: 'right', name: 'Droite', hint: 'Puis le plus à droite.', button: 'Valider la droite', axis: 'pan' },
  { key: 'top', name: 'Haut', hint: 'Le plus haut (pas dans les yeux du public, pas au plafond).', button: 'Valider le haut', axis: 'tilt' },
  { key: 'bottom', name: 'Bas', hint: 'Le plus bas.', button: 'Valider le bas', axis: 'tilt' },
];

/** Below this span (16-bit steps) a window side is refused as too narrow. */
const MIN_WINDOW_SPAN = 800;
/** One arrow press moves pan or tilt by this much. */
export const NUDGE = 65535 * 0.002;
export const TEST_STEP_MS = 1600;

export type ZoneFilter = 'all' | number;
/** Which fixtures a movement window goes to: the selection, every fixture of the same model, or every moving head listed. */
export type WindowScope = 'selection' | 'model' | 'all';
export type Limits = Partial<Record<WindowKey, number>>;

/** Expanded fixtures whose mode has a pan channel. */
export function moversOf(show: ShowDocument): FixtureEntry[] {
  return expandFixtures(show).filter((e) => {
    const mode = findMode(getProfile(e.profile), e.mode);
    return !!mode && listOf<{ attr?: string }>(mode.channels).some((c) => c?.attr === 'pan');
  });
}

const parentOf = (e: FixtureEntry): number => (typeof (e as { parent?: number }).parent === 'number' ? (e as { parent: number }).parent : e.id);

/** The movers a zone filter lists: all, a zone's (parts count with their fixture), or those in no zone (0). */
export function listedMovers(show: ShowDocument, movers: FixtureEntry[], filter: ZoneFilter): FixtureEntry[] {
  if (filter === 'all') return movers;
  const zones = zonesOf(show);
  const zoneOf = (e: FixtureEntry) => zones.find((z) => listOf<number>(z.fixtures).includes(parentOf(e)) || listOf<number>(z.fixtures).includes(e.id));
  return movers.filter((e) => (filter === 0 ? !zoneOf(e) : zoneOf(e)?.id === filter));
}

export const isCalibrated = (c: Calibration | undefined): boolean => typeof c?.panC === 'number';

/** A pan or tilt value as whole degrees from the middle. */
export const degrees = (v: number, range: number): string => `${Math.round((v / 65535 - 0.5) * range)}°`;

type WindowCheck =
  | { kind: 'more' }
  | { kind: 'refused'; message: string; keep: Limits }
  | { kind: 'done'; window: WindowRect };

/** What the validated limits give: another step, a refusal clearing one axis, or the window. */
export function checkWindow(lim: Limits): WindowCheck {
  if (windowSteps.some((s) => lim[s.key] === undefined)) return { kind: 'more' };
  const { left = 0, right = 0, top = 0, bottom = 0 } = lim;
  const w: WindowRect = [Math.min(left, right), Math.max(left, right), Math.min(top, bottom), Math.max(top, bottom)];
  if (w[1] - w[0] < MIN_WINDOW_SPAN) return { kind: 'refused', message: 'Gauche et droite sont trop proches : refais-les.', keep: { top, bottom } };
  if (w[3] - w[2] < MIN_WINDOW_SPAN) return { kind: 'refused', message: 'Haut et bas sont trop proches : refais-les.', keep: { left, right } };
  return { kind: 'done', window: w };
}

/** The first step still without a limit. */
export const currentStep = (lim: Limits) => windowSteps.find((s) => lim[s.key] === undefined);

/** The corner a test step sends a fixture to, in its window (the full range without one). */
export function testCorner(window: WindowRect | undefined, step: number): { pan: number; tilt: number } {
  const [p0, p1, t0, t1] = window ?? [0, 65535, 0, 65535];
  switch (step % 4) {
    case 0: return { pan: p0, tilt: t1 };
    case 1: return { pan: p1, tilt: t1 };
    case 2: return { pan: p1, tilt: t0 };
    default: return { pan: p0, tilt: t0 };
  }
}

/** Calibrated fixtures whose centre shot lies outside a window. */
export function centresOutside(show: ShowDocument, ids: number[], w: WindowRect): number[] {
  return ids.filter((id) => {
    const c = calibrationOf(show, id);
    if (!isCalibrated(c)) return false;
    const outPan = c!.panC! < w[0] || c!.panC! > w[1];
    const outTilt = typeof c!.tiltC === 'number' && (c!.tiltC < w[2] || c!.tiltC > w[3]);
    return outPan || outTilt;
  });
}

export const liresLabel = (n: number): string => `${n} lyre${n > 1 ? 's' : ''}`;
