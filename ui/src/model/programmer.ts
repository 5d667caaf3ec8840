// The programmer's rules without React: ranges of 8-bit values, how each
// control turns a gesture into a 16-bit value, which tabs a profile offers,
// the encoders of a tab and the gestures of an encoder.
import { canMixColor, faderEmitters, findWheelSlot, fixtureSummary, goboPicture, rainbowGradient } from './color';
import { findControl, formatValue, getProfile, inRange, modeHas, to8 } from './profiles';
import type { Control, ModesControl, Profile, ValueRange, WheelControl, WheelSlot } from './profileTypes';
import { fixtureParts, isPartEntry, programmerValue, type Fixture, type FixtureEntry } from './show';
import { clamp01, roundHalfUp } from './util';


// ---- value scales ----

/** A fader position 0..1 (or a slider of 0..1000) as a 16-bit value. */
const faderValue = (p: number): number => roundHalfUp(clamp01(p) * 65535);
export const sliderValue = (slider: number): number => faderValue(slider / 1000);
/** Where a 16-bit value puts a slider of 0..1000. */
export const sliderPosition = (v: number): number => roundHalfUp((v / 65535) * 1000);
/** An 8-bit DMX value as the programmer stores it. */
export const dmxValue = (d: number): number => Math.min(255, Math.max(0, Math.round(d))) * 256;
export const percentOf = (v: number): number => roundHalfUp((v / 65535) * 100);

// ---- ranges ----

export function rangePosition(d: number, r: ValueRange): number {
  return r.from === r.to ? 0 : (d - r.from) / (r.to - r.from);
}

export function rangeValue(p: number, r: ValueRange): number {
  return roundHalfUp(r.from + (r.to - r.from) * clamp01(p));
}

export const isFixedRange = (r: ValueRange): boolean => r.from === r.to;

/** The first span holding the 8-bit value, or nothing. */
export function activeSpan(spans: readonly ValueRange[], d: number | undefined): ValueRange | undefined {
  return d === undefined ? undefined : spans.find((s) => inRange(d, s));
}

/** The 8-bit value a chip click writes: a fixed span's value, else the middle of the range. */
export const chipValue = (r: ValueRange): number => (isFixedRange(r) ? r.from : rangeValue(0.5, r));

export const presetTitle = (r: ValueRange): string => (isFixedRange(r) ? `DMX ${r.from}` : `DMX ${r.from} à ${r.to}`);

// ---- toggles ----

export function isToggleControl(c: Control | undefined): boolean {
  return (
    !!c && c.type === 'modes' && Array.isArray(c.modes) && c.modes.length === 2 &&
    c.modes.every(isFixedRange) && c.modes[0].label === 'Sans'
  );
}

/** A toggle is on from 128 up, whatever its own "on" value. */
export const toggleIsOn = (v: number): boolean => to8(v) >= 128;
/** What a click on a toggle writes: off when it is on, its second value when it is off. */
export const toggleWrite = (c: ModesControl, v: number): number => dmxValue(toggleIsOn(v) ? c.modes[0].from : c.modes[1].from);

// ---- faders ----

export function faderText(c: { display?: string; degrees?: number }, v: number): string {
  if (c.display === 'degrees') return `${roundHalfUp((v / 65535) * (c.degrees ?? 360))}°`;
  if (c.display === 'percent') return `${percentOf(v)} %`;
  return String(to8(v));
}

export const dimmerQuickChips: readonly { p: number; label: string; value: number }[] = [0, 25, 50, 75, 100].map((p) => ({
  p,
  label: p === 100 ? 'Plein' : `${p} %`,
  value: faderValue(p / 100),
}));

// ---- wheels ----

const wheelHasColors = (w: WheelControl): boolean => (w.slots ?? []).some((s) => !!s.hex);

/** The chips of a colour wheel's row: the fixed position, then the spins. */
export function colorWheelSpans(wheel: WheelControl, d: number): ValueRange[] {
  const slots = wheel.slots ?? [];
  const onSlot = findWheelSlot(wheel, d).slot !== undefined;
  const fixed = onSlot ? d : slots[0]?.value ?? 0;
  return [{ label: 'Fixe', from: fixed, to: fixed }, ...(wheel.spins ?? [])];
}

/** The chips of a gobo wheel's row: fixed, shaking (while it shakes), then scrolling. */
export function goboWheelSpans(wheel: WheelControl, d: number): ValueRange[] {
  const slots = wheel.slots ?? [];
  const m = findWheelSlot(wheel, d);
  const fixed = m.slot ? m.slot.value : slots[0]?.value ?? 0;
  const out: ValueRange[] = [{ label: 'Fixe', from: fixed, to: fixed }];
  if (m.shake && m.slot?.shake) out.push({ label: 'Secoue', from: m.slot.shake[0], to: m.slot.shake[1] });
  for (const r of wheel.spins ?? []) out.push({ ...r, label: r.label.replace('Rotation', 'Défile') });
  return out;
}

export const goboSlotName = (index: number): string => (index === 0 ? 'Ouvert' : `G${index}`);
export const goboSlotTitle = (slot: WheelSlot, index: number): string => (index === 0 ? slot.label : `${slot.label} (image provisoire)`);

/** What a colour swatch writes: the slot, or the slot and its neighbour in half-colour mode. */
export function swatchValue(wheel: WheelControl, slot: WheelSlot, half: boolean): number {
  return dmxValue(half && typeof wheel.half === 'number' ? slot.value + wheel.half : slot.value);
}

export function swatchLook(wheel: WheelControl, index: number, half: boolean): { background: string; name: string } {
  const slots = wheel.slots ?? [];
  const s = slots[index];
  if (!half || typeof wheel.half !== 'number') return { background: s.hex ?? '#444', name: s.label };
  const n = slots[(index + 1) % slots.length];
  return { background: `linear-gradient(90deg, ${s.hex ?? '#444'} 50%, ${n.hex ?? '#444'} 50%)`, name: `${s.label} / ${n.label}` };
}

// ---- icons ----

export const tabIcons: Readonly<Record<string, string>> = {
  intensity: 'linear-gradient(0deg, #FF9A1A, #FFCE61)',
  color: rainbowGradient,
  gobo: 'radial-gradient(circle, #F4F1EA 0 22%, transparent 26%) 0 0 / 50% 50%, #1b1b22',
  beam: 'conic-gradient(#FFCE61 0 33%, #1b1b22 0 66%, #FFCE61 0)',
  position: 'radial-gradient(circle, #FFCE61 0 30%, #1b1b22 35%)',
  laser: 'repeating-conic-gradient(from 200deg at 50% 100%, #19D14A 0 2deg, transparent 2deg 9deg), #0b0b10',
  strobe: 'radial-gradient(circle, #FFFFFF 0 25%, #9fb6ff 45%, #1b1b22 70%)',
  fog: 'radial-gradient(circle at 35% 60%, #c9c5bb 0 25%, transparent 45%), radial-gradient(circle at 65% 45%, #8f8c86 0 28%, transparent 50%), #1b1b22',
  special: 'repeating-linear-gradient(0deg, #FFCE61 0 2px, #1b1b22 2px 6px)',
  lamp: 'radial-gradient(circle, #FFE9A8, #FF5A2B)',
  effects: 'conic-gradient(from 90deg, #FFCE61, #FF5A2B, #1b1b22, #FFCE61)',
  matrix: 'repeating-linear-gradient(90deg, #FF2A8A 0 3px, #1b1b22 3px 5px, #00C8FF 5px 8px, #1b1b22 8px 10px)',
};

const toggleIconTable: Readonly<Record<string, string>> = {
  rainbow: rainbowGradient,
  prism1: 'conic-gradient(#FFCE61 0 33%, #1b1b22 0 66%, #FFCE61 0)',
  prism2: 'conic-gradient(#FFCE61 0 25%, #1b1b22 0 50%, #FFCE61 0 75%, #1b1b22 0)',
  frost: 'radial-gradient(circle, #F4F1EA, #6f6c66 70%)',
};
export const toggleIcon = (attr: string): string => toggleIconTable[attr] ?? '#444';

// ---- tabs ----

const tabKeysOf = (p: Profile | undefined): string[] => (Array.isArray(p?.controls) ? p!.controls.map((t) => String(t?.tab)) : []);

/**
 * The panel's tabs: the profile's tabs without the lamp, the effects tab, the
 * lamp last, then the matrix when tubes exist. A profile's own "effects" tab
 * folds into the panel's one (its controls are laid out under the effects).
 */
export function panelTabs(profile: Profile | undefined, hasTubes: boolean): string[] {
  const keys = [...new Set(tabKeysOf(profile))];
  const out: string[] = [];
  if (keys.length) {
    out.push(...keys.filter((k) => k !== 'lamp' && k !== 'effects' && k !== 'matrix'), 'effects');
    if (keys.includes('lamp')) out.push('lamp');
  }
  if (hasTubes) out.push('matrix');
  return out;
}

export const currentTab = (tabs: readonly string[], chosen: string): string | undefined =>
  tabs.includes(chosen) ? chosen : tabs[0];

export function controlTab(profile: Profile | undefined, tab: string) {
  return Array.isArray(profile?.controls) ? profile!.controls.find((t) => t?.tab === tab) : undefined;
}

const controlsOf = (profile: Profile | undefined, tab: string): Control[] => {
  const list = controlTab(profile, tab)?.controls;
  return Array.isArray(list) ? list.filter((c) => !!c && typeof c.attr === 'string') : [];
};

/** The attributes of a tab's settings, with "aim" after those of the position tab. */
export function tabAttrs(profile: Profile | undefined, tab: string): string[] {
  const out = controlsOf(profile, tab).filter((c) => c.type !== 'action').map((c) => c.attr);
  if (tab === 'position') out.push('aim');
  return [...new Set(out)];
}

type LayoutItem =
  | { kind: 'posSwitch' }
  | { kind: 'aim' }
  | { kind: 'color'; wheel: WheelControl; toggles: ModesControl[] }
  | { kind: 'gobo'; wheel: WheelControl }
  | { kind: 'toggles'; toggles: ModesControl[] }
  | { kind: 'fader'; control: Extract<Control, { type: 'fader' }> }
  | { kind: 'modes'; control: ModesControl }
  | { kind: 'actions'; actions: Extract<Control, { type: 'action' }>[] }
  | { kind: 'lampNote' };

/** What a tab's body shows, in order. */
export function tabLayout(profile: Profile | undefined, tab: string): LayoutItem[] {
  const controls = controlsOf(profile, tab);
  const out: LayoutItem[] = [];
  if (tab === 'position') out.push({ kind: 'posSwitch' }, { kind: 'aim' });
  const toggles = controls.filter((c): c is ModesControl => isToggleControl(c));
  let colorWheel = false;
  for (const c of controls) {
    if (c.type !== 'wheel') continue;
    if (!colorWheel && wheelHasColors(c)) {
      colorWheel = true;
      out.push({ kind: 'color', wheel: c, toggles });
    } else out.push({ kind: 'gobo', wheel: c });
  }
  if (!colorWheel && toggles.length) out.push({ kind: 'toggles', toggles });
  for (const c of controls) {
    if (c.type === 'fader') out.push({ kind: 'fader', control: c });
    else if (c.type === 'modes' && !isToggleControl(c)) out.push({ kind: 'modes', control: c });
  }
  const actions = controls.filter((c): c is Extract<Control, { type: 'action' }> => c.type === 'action');
  if (actions.length) out.push({ kind: 'actions', actions });
  if (tab === 'lamp' && actions.some((a) => /lampe/i.test(a.label))) out.push({ kind: 'lampNote' });
  return out;
}

// ---- encoders ----

export interface EncoderSpec {
  label: string;
  /** Position 0..1. */
  value: number;
  steps?: number;
  text: string;
  set(p: number): void;
}

type Write = (attr: string, value: number) => void;

const pct = (p: number): string => `${roundHalfUp(p * 100)} %`;

function movingRangeEncoder(label: string, attr: string, r: ValueRange, d: number, write: Write): EncoderSpec {
  const pos = rangePosition(d, r);
  return { label: label.toUpperCase(), value: pos, text: pct(pos), set: (p) => write(attr, dmxValue(rangeValue(p, r))) };
}

/** The four encoder slots of a tab for the reference fixture (empty slots are null). */
export function tabEncoders(
  profile: Profile | undefined, fixture: { id: number; profile?: string }, values: unknown, tab: string, write: Write,
): (EncoderSpec | null)[] {
  const v = (a: string) => programmerValue(values, fixture, a);
  const out: EncoderSpec[] = [];
  for (const c of controlsOf(profile, tab)) {
    if (c.type === 'fader') {
      out.push({ label: c.label.toUpperCase(), value: v(c.attr) / 65535, text: formatValue(profile, c.attr, v(c.attr)), set: (p) => write(c.attr, faderValue(p)) });
    } else if (c.type === 'wheel') {
      const slots = c.slots ?? [];
      if (!slots.length) continue;
      const d = to8(v(c.attr));
      const m = findWheelSlot(c, d);
      const last = slots.length - 1;
      out.push({
        label: c.label.toUpperCase(),
        // A wheel of one slot has nowhere to turn: it stays at its start.
        value: last > 0 ? Math.max(0, m.index) / last : 0,
        steps: last > 0 ? slots.length : undefined,
        text: m.slot?.label ?? formatValue(profile, c.attr, v(c.attr)),
        set: (p) => write(c.attr, dmxValue(slots[last > 0 ? roundHalfUp(clamp01(p) * last) : 0].value)),
      });
      const spin = (c.spins ?? []).find((r) => !isFixedRange(r) && inRange(d, r));
      if (spin) out.push(movingRangeEncoder('Vitesse', c.attr, spin, d, write));
    } else if (c.type === 'modes' && !isToggleControl(c)) {
      const d = to8(v(c.attr));
      const r = (c.modes ?? []).find((m) => !isFixedRange(m) && inRange(d, m));
      if (r) out.push(movingRangeEncoder(`${c.label} · ${r.label}`, c.attr, r, d, write));
    }
  }
  const dimmer = findControl(profile, 'dimmer');
  if (tab !== 'intensity' && dimmer?.type === 'fader' && out.length < 4) {
    out.push({ label: 'GRADATEUR', value: v('dimmer') / 65535, text: formatValue(profile, 'dimmer', v('dimmer')), set: (p) => write('dimmer', faderValue(p)) });
  }
  const slots: (EncoderSpec | null)[] = out.slice(0, 4);
  while (slots.length < 4) slots.push(null);
  return slots;
}

/** A new encoder position: clamped, then snapped to the detents of a stepped encoder. */
export function encoderPosition(p: number, steps?: number): number {
  const c = clamp01(p);
  return steps && steps > 1 ? roundHalfUp(c * (steps - 1)) / (steps - 1) : c;
}

export function encoderDrag(start: number, startY: number, y: number, shift: boolean, steps?: number): number {
  const d = shift ? 2000 : steps ? Math.max(120, 14 * steps) : 220;
  return encoderPosition(start + (startY - y) / d, steps);
}

export function encoderWheel(pos: number, deltaY: number, steps?: number): number {
  const step = steps && steps > 1 ? 1 / (steps - 1) : 0.02;
  return encoderPosition(pos - Math.sign(deltaY) * step, steps);
}

/** The position after an arrow key, or null for any other key. */
export function encoderKey(pos: number, key: string, shift: boolean, steps?: number): number | null {
  const step = steps && steps > 1 ? 1 / (steps - 1) : shift ? 0.001 : 0.01;
  if (key === 'ArrowUp' || key === 'ArrowRight') return encoderPosition(pos + step, steps);
  if (key === 'ArrowDown' || key === 'ArrowLeft') return encoderPosition(pos - step, steps);
  return null;
}

export const encoderKnob = (p: number): string =>
  `conic-gradient(from 225deg, #FFCE61 0 ${p * 75}%, #24242e ${p * 75}% 75%, transparent 75%)`;

// ---- parts ----

interface PartChip { label: string; title: string; ids: number[] }

/** The chips of the part selector for the selected parts, or nothing when no part is selected. */
export function partChips(entries: readonly FixtureEntry[], selected: readonly number[], fixtures: readonly Fixture[]): PartChip[] {
  const sel = new Set(selected);
  const parents = [...new Set(entries.filter((e) => sel.has(e.id) && isPartEntry(e)).map((e) => (e as { parent: number }).parent))];
  if (!parents.length) return [];
  const parentSet = new Set(parents);
  const parts = entries.filter((e) => isPartEntry(e) && parentSet.has(e.parent));
  const nameOf = new Map<number, string>();
  for (const f of fixtures) {
    if (!parentSet.has(f.id)) continue;
    const list = fixtureParts(f as Fixture) ?? [];
    for (const e of parts) {
      if (isPartEntry(e) && e.parent === f.id) nameOf.set(e.id, list.find((p) => p.id === e.part)?.name ?? e.part);
    }
  }
  const groups = new Map<string, number[]>();
  for (const e of parts) {
    const g = (nameOf.get(e.id) ?? '').replace(/[\s\d]+$/, '');
    groups.set(g, [...(groups.get(g) ?? []), e.id]);
  }
  const single = parents.length === 1;
  const few = single && parts.length <= 14;
  const out: PartChip[] = [
    { label: single ? "Tout l'appareil" : `Tout (${parents.length} appareils)`, title: 'Toutes les parties', ids: parts.map((e) => e.id) },
  ];
  for (const [g, ids] of groups) {
    if (few && ids.length < 2) continue;
    out.push({ label: `${g} (${ids.length})`, title: `Toutes les parties « ${g} »`, ids });
  }
  if (few) for (const e of parts) out.push({ label: nameOf.get(e.id) ?? e.name, title: 'Seulement cette partie', ids: [e.id] });
  return out;
}


// ---- values sheet ----

type SheetCell =
  | { kind: 'none' }
  | { kind: 'color'; set: boolean; css: string; label: string }
  | { kind: 'gobo'; set: boolean; picture: string; text: string }
  | { kind: 'dimmer'; set: boolean; fill: number; text: string }
  | { kind: 'toggle'; set: boolean; on: boolean }
  | { kind: 'text'; set: boolean; text: string };

const has = (values: unknown, key: string): boolean =>
  !!values && typeof values === 'object' && Object.prototype.hasOwnProperty.call(values, key);

/** One cell of the values sheet: fixture X (its own profile, else the reference one) and a column's attribute. */
export function sheetCell(x: FixtureEntry, reference: Profile | undefined, attr: string, values: unknown): SheetCell {
  const profile = getProfile(x.profile) ?? reference;
  const own = modeHas(profile, x.mode, attr);
  const mixed = !own && attr === 'color' && !modeHas(profile, x.mode, 'color') && canMixColor(profile);
  if (!own && !mixed) return { kind: 'none' };
  const ref = { id: x.id, profile: profile?.id };
  const set = has(values, `${x.id}.${attr}`) || (mixed && faderEmitters(profile).some((e) => has(values, `${x.id}.${e}`)));
  const v = programmerValue(values, ref, attr);
  if (attr === 'color') {
    const s = fixtureSummary(ref, values);
    return { kind: 'color', set, css: s.css, label: s.label };
  }
  const c = findControl(profile, attr);
  if (attr === 'gobo' && c?.type === 'wheel') {
    const m = findWheelSlot(c, to8(v));
    return { kind: 'gobo', set, picture: goboPicture(m.slot, m.index), text: formatValue(profile, attr, v) };
  }
  if (attr === 'dimmer') return { kind: 'dimmer', set, fill: v / 65535, text: formatValue(profile, attr, v) };
  if (isToggleControl(c)) return { kind: 'toggle', set, on: toggleIsOn(v) };
  return { kind: 'text', set, text: formatValue(profile, attr, v) };
}

/** Per fixture id, a key of its programmer values: a row of the sheet redraws only when its key changes. */
export function valueKeysById(values: Record<string, number>): Map<number, string> {
  const out = new Map<number, string>();
  for (const k in values) {
    const id = Number(k.slice(0, k.indexOf('.')));
    out.set(id, `${out.get(id) ?? ''}${k}=${values[k]};`);
  }
  return out;
}
