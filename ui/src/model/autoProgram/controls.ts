// What a generated page reads of a profile's controls: its named choices,
// the one that means off, strobe styles and gobo slots.
import { findControl, to16, type Profile } from '../profiles';
import { listOf } from '../util';

interface Choice { label: string; from: number; to: number }

export function controlChoices(profile: Profile | undefined, attr: string): Choice[] {
  const c = findControl(profile, attr);
  if (!c) return [];
  if (c.type === 'modes') return listOf<Choice>(c.modes);
  if (c.type === 'fader') return listOf<Choice>(c.presets);
  if (c.type === 'wheel') return listOf<{ label: string; value: number }>(c.slots).map((s) => ({ label: s.label, from: s.value, to: s.value }));
  return [];
}

/** A label that means "off": one of these words as a whole word at its start. */
export const offChoicePattern = /^(?:laser éteint|sans|éteint|noir|fermé|arrêt|blackout|black|off|none|aucun|closed|close)(?![\p{L}\p{N}_])/iu;

/** A choice (by number, or the first whose label matches) of the control's choices that are not off, as a 16-bit value. */
export function choiceValue(profile: Profile | undefined, attr: string, selector: number | RegExp): number | undefined {
  const choices = controlChoices(profile, attr).filter((c) => !offChoicePattern.test(String(c.label ?? '')));
  const pick = typeof selector === 'number'
    ? choices[((selector % Math.max(1, choices.length)) + Math.max(1, choices.length)) % Math.max(1, choices.length)]
    : choices.find((c) => selector.test(String(c.label ?? '')));
  return pick ? to16(Math.round((pick.from + pick.to) / 2)) : undefined;
}

export type StrobeMode = 'slow' | 'fast' | 'pulse' | 'random';

/** An 8-bit value of the strobe's modes control for a strobe style, or nothing. */
export function strobeModeValue(profile: Profile | undefined, mode: StrobeMode): number | undefined {
  const c = findControl(profile, 'strobe');
  if (!c || c.type !== 'modes') return undefined;
  const ranges = listOf<Choice>(c.modes).filter((r) => r.from !== r.to);
  const label = (r: Choice) => String(r.label ?? '');
  if (mode === 'random') {
    const random = ranges.filter((r) => /al[ée]atoire/i.test(label(r)));
    if (random.length) {
      const r = random[Math.floor(random.length / 2)];
      return Math.round((r.from + r.to) / 2);
    }
  }
  if (mode === 'pulse') {
    const r = ranges.find((x) => /impuls/i.test(label(x)));
    if (r) return Math.round(r.from + 0.6 * (r.to - r.from));
  }
  const r = ranges.find((x) => /strobe/i.test(label(x))) ?? ranges[0];
  if (!r) return undefined;
  const k = mode === 'fast' ? 0.85 : mode === 'slow' ? 0.25 : 0.55;
  return Math.round(r.from + k * (r.to - r.from));
}

export const isOpenLabel = (label: unknown): boolean => /ouvert|open/i.test(String(label ?? ''));

export function goboWheel(profile: Profile | undefined) {
  const c = findControl(profile, 'gobo');
  return c && c.type === 'wheel' ? c : undefined;
}

/** The gobo wheel value for gobo n of a profile (the open slot without n). */
export function goboValue(profile: Profile | undefined, n: number | undefined): number {
  const wheel = goboWheel(profile);
  if (!wheel) return 0;
  const slots = listOf<{ label: string; value: number }>(wheel.slots);
  const open = slots.find((s) => isOpenLabel(s.label));
  const gobos = slots.filter((s) => s !== open);
  if (n !== undefined && gobos.length) return to16(gobos[n % gobos.length].value);
  return open ? to16(open.value) : 0;
}
