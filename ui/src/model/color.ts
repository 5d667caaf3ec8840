// Colour model: wanted colours to attribute values and back, colour names,
// wheel lookups and the one-line summaries of tiles and tabs.
import { findControl, formatValue, getProfile, to8 } from './profiles';
import type { Profile, WheelControl, WheelSlot } from './profileTypes';
import { programmerValue } from './show';
import { ownValue } from './util';

const emitterAttrs = ['red', 'green', 'blue', 'white', 'amber', 'uv'] as const;
export type Emitter = (typeof emitterAttrs)[number];

type Rgb01 = [number, number, number];

export function hexToRgb(hex: string): Rgb01 {
  const c = (i: number) => (parseInt(hex.slice(1 + 2 * i, 3 + 2 * i), 16) || 0) / 255;
  return [c(0), c(1), c(2)];
}

export function rgbToHex(r: number, g: number, b: number): string {
  const h = (v: number) => Math.round(Math.min(1, Math.max(0, v)) * 255).toString(16).toUpperCase().padStart(2, '0');
  return `#${h(r)}${h(g)}${h(b)}`;
}

export function colorDistance(a: Rgb01, b: Rgb01): number {
  return (a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2;
}

/** The hue of a colour in degrees, 0 for a grey. */
export function hueOf(hex: string): number {
  const [r, g, b] = hexToRgb(hex);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const c = max - min;
  if (c === 0) return 0;
  let h: number;
  if (max === r) h = ((g - b) / c) % 6;
  else if (max === g) h = (b - r) / c + 2;
  else h = (r - g) / c + 4;
  return (h * 60 + 360) % 360;
}

/** The full colour of a hue given in sixths of the circle (0 red, 2 green, 4 blue). */
export function hueRgb(h: number): Rgb01 {
  const a = 1 - Math.abs((h % 2) - 1);
  return h < 1 ? [1, a, 0] : h < 2 ? [a, 1, 0] : h < 3 ? [0, 1, a] : h < 4 ? [0, a, 1] : h < 5 ? [a, 0, 1] : [1, 0, a];
}

const colorNames: readonly { name: string; hex: string }[] = [
  ['Blanc', '#FFFFFF'], ['Rouge', '#FF0000'], ['Orange', '#FF6A00'], ['Ambre', '#FFAA00'], ['Jaune', '#FFE000'], ['Vert', '#00FF20'],
  ['Cyan', '#00E5FF'], ['Bleu', '#0028FF'], ['Violet', '#8A00FF'], ['Magenta', '#FF00B4'], ['Rose', '#FF6FA8'],
].map(([name, hex]) => ({ name, hex }));

export const rainbowGradient = 'linear-gradient(135deg, #ff1a1a, #ffd400, #19d14a, #00d2ff, #1f3bff, #ff2aa0)';

export const goboPatterns: readonly string[] = [
  'radial-gradient(circle, #F4F1EA 0 22%, transparent 26%) 0 0 / 50% 50%, #08080C',
  'repeating-conic-gradient(#F4F1EA 0 12deg, #08080C 12deg 30deg)',
  'radial-gradient(circle, #F4F1EA 0 14%, transparent 16%) 0 0 / 33% 33%, #08080C',
  'repeating-linear-gradient(90deg, #F4F1EA 0 2px, #08080C 2px 5px)',
  'radial-gradient(circle, #08080C 0 30%, #F4F1EA 32% 44%, #08080C 46%)',
  'conic-gradient(#F4F1EA 0 25%, #08080C 0 50%, #F4F1EA 0 75%, #08080C 0)',
  'repeating-radial-gradient(circle, #F4F1EA 0 2px, #08080C 2px 5px)',
  'repeating-linear-gradient(45deg, #F4F1EA 0 2px, #08080C 2px 6px)',
  'radial-gradient(circle, #F4F1EA 0 10%, transparent 12%) 0 0 / 25% 25%, #08080C',
  'conic-gradient(from 45deg, #F4F1EA 0 10%, #08080C 0 25%, #F4F1EA 0 35%, #08080C 0 50%, #F4F1EA 0 60%, #08080C 0 75%, #F4F1EA 0 85%, #08080C 0)',
  'radial-gradient(circle, #F4F1EA 0 35%, #08080C 37%)',
  'repeating-linear-gradient(0deg, #F4F1EA 0 3px, #08080C 3px 7px), #08080C',
  'radial-gradient(circle at 30% 30%, #F4F1EA 0 18%, transparent 20%), radial-gradient(circle at 70% 70%, #F4F1EA 0 18%, transparent 20%), #08080C',
];
export const openGoboPicture = 'radial-gradient(circle, #F4F1EA 0 60%, #c9c5bb 62%)';

interface ColorSummary { hex: string; css: string; label: string }
interface WheelSlotMatch { slot?: WheelSlot; index: number; half: boolean; shake: boolean }

export const isFader = (p: Profile | undefined, attr: string): boolean => findControl(p, attr)?.type === 'fader';

export function faderEmitters(profile: Profile | undefined): Emitter[] {
  return emitterAttrs.filter((e) => isFader(profile, e));
}

/** Groups of prefixed or suffixed emitter keys ("bgRed", "1ParRed", "red2"), emitter → key. */
export function emitterGroups(profile: Profile | undefined): Map<Emitter, string>[] {
  const groups = new Map<string, Map<Emitter, string>>();
  for (const tab of profile?.controls ?? []) {
    for (const c of tab.controls ?? []) {
      if (c.type !== 'fader' || (emitterAttrs as readonly string[]).includes(c.attr)) continue;
      const m = /(red|green|blue|white|amber|uv)/i.exec(c.attr);
      if (!m) continue;
      const prefix = c.attr.slice(0, m.index).toLowerCase();
      const suffix = c.attr.slice(m.index + m[0].length).toLowerCase();
      const key = `${prefix}\u0000${suffix}`;
      const g = groups.get(key) ?? new Map<Emitter, string>();
      g.set(m[0].toLowerCase() as Emitter, c.attr);
      groups.set(key, g);
    }
  }
  return [...groups.values()].filter((g) => g.has('red') && g.has('green') && g.has('blue'));
}

export function canMixColor(profile: Profile | undefined): boolean {
  return (isFader(profile, 'red') && isFader(profile, 'green') && isFader(profile, 'blue')) || emitterGroups(profile).length > 0;
}

export function mixRgb(emitters: readonly Emitter[], r: number, g: number, b: number): Map<Emitter, number> {
  const lv = new Map<Emitter, number>([['red', r], ['green', g], ['blue', b]]);
  let red = r;
  let green = g;
  let blue = b;
  if (emitters.includes('white')) {
    const w = Math.min(r, g, b);
    lv.set('white', w);
    red -= w;
    green -= w;
    blue -= w;
  }
  if (emitters.includes('amber')) {
    const a = red > blue ? Math.min(red, 2 * green) : 0;
    lv.set('amber', a);
    red -= a;
    green = Math.max(0, green - 0.5 * a);
  }
  if (emitters.includes('uv')) lv.set('uv', blue > 0.3 * red ? 0.7 * Math.min(red, blue) : 0);
  lv.set('red', red);
  lv.set('green', green);
  lv.set('blue', blue);
  let s = 0;
  for (const e of emitters) s = Math.max(s, lv.get(e) ?? 0);
  const out = new Map<Emitter, number>();
  for (const e of emitters) out.set(e, s <= 0.002 ? 0 : Math.min(1, Math.max(0, (lv.get(e) ?? 0) / s)));
  return out;
}

function wheelOf(profile: Profile | undefined): WheelControl | undefined {
  const c = findControl(profile, 'color');
  return c && c.type === 'wheel' ? c : undefined;
}

export function colorValuesFor(profile: Profile | undefined, hex: string): Map<string, number> | undefined {
  const [r, g, b] = hexToRgb(hex);
  const wheel = wheelOf(profile);
  if (wheel) {
    let best: WheelSlot | undefined;
    let dist = Infinity;
    for (const s of wheel.slots ?? []) {
      if (!s.hex) continue;
      const d = colorDistance(hexToRgb(s.hex), [r, g, b]);
      if (d < dist) {
        dist = d;
        best = s;
      }
    }
    if (!best) return undefined;
    const out = new Map<string, number>([['color', best.value * 256]]);
    const rainbow = ownValue(profile?.defaults, 'rainbow');
    if (typeof rainbow === 'number') out.set('rainbow', rainbow);
    return out;
  }
  if (!canMixColor(profile)) {
    if (isFader(profile, 'cyan') && isFader(profile, 'magenta') && isFader(profile, 'yellow')) {
      const m = Math.max(r, g, b, 0.001);
      return new Map([
        ['cyan', Math.round((1 - r / m) * 65535)],
        ['magenta', Math.round((1 - g / m) * 65535)],
        ['yellow', Math.round((1 - b / m) * 65535)],
      ]);
    }
    return undefined;
  }
  const out = new Map<string, number>();
  const own = faderEmitters(profile);
  if (own.length >= 3) for (const [e, v] of mixRgb(own, r, g, b)) out.set(e, Math.round(v * 65535));
  for (const group of emitterGroups(profile)) {
    const es = emitterAttrs.filter((e) => group.has(e));
    for (const [e, v] of mixRgb(es, r, g, b)) out.set(group.get(e)!, Math.round(v * 65535));
  }
  return out;
}

export function emittersToRgb(levels: Partial<Record<Emitter, number>> | Map<Emitter, number>): string {
  const get = (e: Emitter) => (levels instanceof Map ? levels.get(e) : levels[e]) ?? 0;
  const R = get('red') + get('white') + get('amber') + 0.45 * get('uv');
  const G = get('green') + get('white') + 0.55 * get('amber');
  const B = get('blue') + get('white') + get('uv');
  const m = Math.max(R, G, B);
  return m <= 0.002 ? '#000000' : rgbToHex(R / m, G / m, B / m);
}

// The colours of a name list as RGB, worked out once per list.
const listRgb = new WeakMap<readonly { name: string; hex: string }[], Rgb01[]>();

export function nameColor(hex: string, list: readonly { name: string; hex: string }[] = colorNames): string | undefined {
  const c = hexToRgb(hex);
  let rgbs = listRgb.get(list);
  if (!rgbs) {
    rgbs = list.map((e) => hexToRgb(e.hex));
    listRgb.set(list, rgbs);
  }
  let best: string | undefined;
  let dist = Infinity;
  list.forEach((e, i) => {
    const d = colorDistance(c, rgbs![i]);
    if (d < dist) {
      dist = d;
      best = e.name;
    }
  });
  return dist < 0.12 ? best : undefined;
}

export function findWheelSlot(wheel: WheelControl, d: number): WheelSlotMatch {
  const slots = wheel.slots ?? [];
  let i = slots.findIndex((s) => s.value === d);
  if (i >= 0) return { slot: slots[i], index: i, half: false, shake: false };
  if (typeof wheel.half === 'number') {
    i = slots.findIndex((s) => s.value + wheel.half! === d);
    if (i >= 0) return { slot: slots[i], index: i, half: true, shake: false };
  }
  i = slots.findIndex((s) => Array.isArray(s.shake) && d >= s.shake[0] && d <= s.shake[1]);
  if (i >= 0) return { slot: slots[i], index: i, half: false, shake: true };
  return { index: -1, half: false, shake: false };
}

export function averageHex(a: string, b: string): string {
  const x = hexToRgb(a);
  const y = hexToRgb(b);
  const h = (i: number) => Math.round((x[i] * 255 + y[i] * 255) / 2).toString(16).padStart(2, '0');
  return `#${h(0)}${h(1)}${h(2)}`;
}

interface Valued { id: number; profile?: string }

// What the summary needs of a profile's controls, looked up once per profile:
// the live views summarise every fixture at every output reply.
interface ColourFacts { wheel?: WheelControl; mix: boolean; emitters: Emitter[]; cmy: boolean; rainbow: boolean }
const colourFacts = new WeakMap<Profile, ColourFacts>();
function colourFactsOf(p: Profile): ColourFacts {
  let f = colourFacts.get(p);
  if (!f) {
    const c = findControl(p, 'color');
    f = {
      wheel: c && c.type === 'wheel' ? c : undefined,
      mix: canMixColor(p),
      emitters: faderEmitters(p),
      cmy: isFader(p, 'cyan') && isFader(p, 'magenta') && isFader(p, 'yellow'),
      rainbow: !!findControl(p, 'rainbow'),
    };
    colourFacts.set(p, f);
  }
  return f;
}

export function fixtureSummary(fixture: Valued, values: unknown): ColorSummary {
  const p = getProfile(fixture.profile);
  const facts = p ? colourFactsOf(p) : undefined;
  const a = (x: string) => programmerValue(values, fixture, x);
  const wheel = facts?.wheel;
  if (p && !wheel && facts!.mix) {
    const levels: Partial<Record<Emitter, number>> = {};
    for (const e of facts!.emitters) levels[e] = a(e) / 65535;
    const rgb = emittersToRgb(levels);
    if (rgb === '#000000') return { hex: '#2A2A30', css: '#2A2A30', label: 'Noir' };
    return { hex: rgb, css: rgb, label: nameColor(rgb) ?? 'Mélange' };
  }
  if (p && !wheel && facts!.cmy) {
    const hex = rgbToHex(1 - a('cyan') / 65535, 1 - a('magenta') / 65535, 1 - a('yellow') / 65535);
    return { hex, css: hex, label: nameColor(hex) ?? 'Trichromie' };
  }
  if (!p || !wheel) return { hex: '#FFF3DC', css: '#FFF3DC', label: '' };
  if (facts!.rainbow && to8(a('rainbow')) >= 128) return { hex: '#FF2AA0', css: rainbowGradient, label: 'Arc-en-ciel' };
  const m = findWheelSlot(wheel, to8(a('color')));
  if (!m.slot || !m.slot.hex) return { hex: '#FFE2B0', css: '#FFE2B0', label: formatValue(p, 'color', a('color')) };
  if (m.half) {
    const slots = wheel.slots;
    const n = slots[(m.index + 1) % slots.length];
    const nextHex = n.hex ?? m.slot.hex;
    return {
      hex: averageHex(m.slot.hex, nextHex),
      css: `linear-gradient(90deg, ${m.slot.hex} 0 50%, ${nextHex} 50% 100%)`,
      label: `${m.slot.label} / ${n.label}`,
    };
  }
  return { hex: m.slot.hex, css: m.slot.hex, label: m.slot.label };
}

export function goboPicture(slot: WheelSlot | undefined, index: number): string {
  if (!slot || index <= 0 || /ouvert/i.test(slot.label)) return openGoboPicture;
  return goboPatterns[(index - 1) % 13];
}

export function tabSummary(profile: Profile | undefined, fixture: Valued, values: unknown, tab: string): string {
  const v = (x: string) => programmerValue(values, fixture, x);
  const s = (x: string) => (findControl(profile, x) ? formatValue(profile, x, v(x)) : '');
  const on = (x: string) => !!findControl(profile, x) && to8(v(x)) >= 128;
  const join = (parts: string[]) => parts.filter((t) => t !== '').join(' · ');
  switch (tab) {
    case 'intensity': return join([s('dimmer'), s('strobe').toLowerCase()]);
    case 'color': return fixtureSummary(fixture, values).label;
    case 'gobo': return s('gobo');
    case 'beam': {
      const prism = on('prism1') && on('prism2') ? 'Prismes 1 + 2' : on('prism1') ? 'Prisme 1' : on('prism2') ? 'Prisme 2' : 'Sans prisme';
      return join([prism, on('frost') ? 'frost' : '', findControl(profile, 'focus') ? `focus ${s('focus')}` : '']);
    }
    case 'position': return `${s('pan')} / ${s('tilt')}`;
    case 'lamp': return 'Allumer, éteindre, reset';
    case 'laser': return join([s('laserPattern'), s('laserColor'), s('laserMode')]);
    case 'strobe': return join([s('strobeRate'), s('strobeDur'), s('strobeFx')]);
    case 'fog': return join([s('fog'), s('fogFan')]);
    case 'special': {
      const tabDef = (profile?.controls ?? []).find((t) => t.tab === 'special');
      const n = (tabDef?.controls ?? []).filter((c) => c.type !== 'action' && ownValue(values, `${fixture.id}.${c.attr}`) !== undefined).length;
      return n > 0 ? `${n} réglé${n > 1 ? 's' : ''}` : '';
    }
    default: return '';
  }
}
