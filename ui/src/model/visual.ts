// Visual model: what the views draw for a fixture's values at time t.
import { findControl, findMode, to8 } from './profiles';
import type { Profile, ValueRange } from './profileTypes';
import { findWheelSlot } from './color';
import { isPartEntry, programmerValue, type FixtureEntry } from './show';

interface BeamFan { count: number; spread: number; rot: number; center: boolean }
export interface VisualState {
  level: number;
  deg: number;
  soft: number;
  blur: number;
  gobo: number;
  goboRot: number;
  fan: BeamFan[];
  hue?: number;
  colors?: string[];
  fog: number;
  panel: number;
  dir?: [number, number];
}

const labelColors: readonly { words: string[]; hex: string }[] = [
  { words: ['rouge', 'red'], hex: '#FF1A1A' },
  { words: ['vert', 'green'], hex: '#19FF4A' },
  { words: ['bleu', 'blue'], hex: '#2A4BFF' },
  { words: ['jaune', 'yellow'], hex: '#FFE600' },
  { words: ['cyan'], hex: '#00E5FF' },
  { words: ['magenta', 'violet', 'purple', 'pink', 'rose'], hex: '#FF2AD0' },
  { words: ['blanc', 'white'], hex: '#FFFFFF' },
  { words: ['orange', 'ambre', 'amber'], hex: '#FF8A00' },
  { words: ['uv'], hex: '#7A2BFF' },
];

const OFF_WORDS = ['sans', 'éteint', 'noir', 'fermé', 'blackout', 'black', 'off', 'none', 'aucun', 'closed', 'close', 'laser éteint', 'arrêt'];
const TAU = Math.PI * 2;
const frac = (x: number) => x - Math.floor(x);

function inRange(d: number, r: ValueRange): boolean {
  return d >= Math.min(r.from, r.to) && d <= Math.max(r.from, r.to);
}

function rangePosition(d: number, r: ValueRange): number {
  if (r.from === r.to) return 0;
  return Math.min(1, Math.max(0, (d - r.from) / (r.to - r.from)));
}

export function colorsFromLabel(label: string): string[] {
  const out: string[] = [];
  for (const piece of label.split(/[+/&,-]| et /)) {
    const p = piece.toLowerCase();
    const hit = labelColors.find((e) => e.words.some((w) => p.includes(w)));
    if (hit) out.push(hit.hex);
  }
  return out;
}

export function offLabel(label: string): boolean {
  const l = label.toLowerCase();
  return OFF_WORDS.some((w) => l.startsWith(w) && (l.length === w.length || !/[\p{L}\p{N}]/u.test(l.charAt(w.length))));
}

function nearestFixedRange(ranges: readonly ValueRange[], d: number): ValueRange | undefined {
  let best: ValueRange | undefined;
  let dist = Infinity;
  for (const r of ranges) {
    if (r.from !== r.to) continue;
    const e = Math.abs(r.from - d);
    if (e < dist) {
      dist = e;
      best = r;
    }
  }
  return best;
}

export function currentMode(profile: Profile | undefined, attr: string, d: number): ValueRange | undefined {
  const c = findControl(profile, attr);
  if (!c) return undefined;
  if (c.type === 'modes') {
    const ranges = c.modes ?? [];
    return ranges.find((r) => r.from !== r.to && inRange(d, r)) ?? ranges.find((r) => inRange(d, r)) ?? nearestFixedRange(ranges, d);
  }
  if (c.type === 'fader') return (c.presets ?? []).find((r) => inRange(d, r));
  if (c.type === 'wheel') {
    const m = findWheelSlot(c, d);
    let slot = m.slot;
    if (!slot) {
      let dist = Infinity;
      for (const s of c.slots ?? []) {
        const e = Math.abs(s.value - d);
        if (e < dist) {
          dist = e;
          slot = s;
        }
      }
    }
    return slot ? { label: slot.label, from: slot.value, to: slot.value } : undefined;
  }
  return undefined;
}

const modeHasAttr = (p: Profile | undefined, f: FixtureEntry, attr: string) => {
  const m = findMode(p, f.mode);
  return !!m && Array.isArray(m.channels) && m.channels.some((c) => c && c.attr === attr);
};

export function intensityOf(profile: Profile | undefined, fixture: FixtureEntry, values: unknown): number {
  const attrs = (profile?.intensity ?? []).filter((a) => modeHasAttr(profile, fixture, a));
  if (attrs.length === 0) {
    const kind = profile?.kind;
    if (isPartEntry(fixture) && modeHasAttr(profile, fixture, 'pan') && !['laser', 'effect', 'strobe', 'blinder', 'fog'].includes(kind ?? '')) return 0;
    return 1;
  }
  const v = (a: string) => programmerValue(values, fixture, a) / 65535;
  const dimmers = attrs.filter((a) => a.startsWith('dimmer'));
  return Math.max(...(dimmers.length > 0 ? dimmers : attrs).map(v));
}

export function rotationRate(profile: Profile | undefined, attr: string, fixture: FixtureEntry, values: unknown, fallback = 0.6): number {
  const c = findControl(profile, attr);
  if (!c) return fallback;
  const d = to8(programmerValue(values, fixture, attr));
  if (c.type === 'fader' && !(c.presets && c.presets.length > 0)) return d < 3 ? 0 : 0.3 + (4 * d) / 255;
  const m = currentMode(profile, attr, d);
  if (!m) return fallback;
  const l = m.label.toLowerCase();
  if (/arr[êe]t|stop|sans|off/.test(l)) return 0;
  const f = 0.4 + 3.5 * rangePosition(d, m);
  return /↺|anti|gauche|left/.test(l) ? -f : f;
}

export function hash32(n: number): number {
  let h = n >>> 0;
  h = (h ^ 2654435769) >>> 0;
  h = Math.imul(h ^ (h >>> 16), 2246822507) >>> 0;
  h = Math.imul(h ^ (h >>> 13), 3266489909) >>> 0;
  h = (h ^ (h >>> 16)) >>> 0;
  return h / 4294967296;
}

/** The time a state is drawn at, read only where it shapes the state. */
type Clock = () => number;

export function strobeRate(profile: Profile | undefined, d: number, t: number, fixtureId: number): number {
  return strobeAt(profile, d, () => t, fixtureId);
}

function strobeAt(profile: Profile | undefined, d: number, clock: Clock, fixtureId: number): number {
  const c = findControl(profile, 'strobe');
  if (!c || c.type !== 'modes') return 1;
  const ranges = c.modes ?? [];
  const m = ranges.find((r) => r.from !== r.to && inRange(d, r)) ?? ranges.find((r) => inRange(d, r));
  if (!m) return d <= 3 && ranges.some((r) => /ferm/i.test(r.label)) ? 0 : 1;
  const l = m.label.toLowerCase();
  if (/ouvert|sans|open/.test(l)) return 1;
  if (l.includes('ferm')) return 0;
  const u = rangePosition(d, m);
  const t = clock();
  if (l.includes('impuls')) return Math.exp(-6 * frac(t * (1 + 14 * u)));
  if (/al[ée]atoire|random/.test(l)) {
    const f = l.includes('lent') ? 2 : l.includes('moyen') ? 5 : l.includes('rapide') ? 10 : 2 + 8 * u;
    const k = Math.floor(t * f);
    return hash32(k * 7919 + fixtureId * 104729) < 0.45 ? Math.exp(-7 * frac(t * f)) : 0;
  }
  return frac(t * (1 + 19 * u)) < 0.22 ? 1 : 0;
}

function strobeFactor(profile: Profile | undefined, fixture: FixtureEntry, values: unknown, clock: Clock): number {
  let k = 1;
  const val = (a: string) => programmerValue(values, fixture, a);
  if (modeHasAttr(profile, fixture, 'strobe')) k *= strobeAt(profile, to8(val('strobe')), clock, fixture.id);
  if (modeHasAttr(profile, fixture, 'strobeRate')) {
    const f = 0.5 + 24 * (val('strobeRate') / 65535);
    const u = modeHasAttr(profile, fixture, 'strobeDur') ? 0.04 + (0.4 * val('strobeDur')) / 65535 : 0.18;
    k *= frac(clock() * f) < Math.max(0.05, Math.min(0.9, u * (f / 6 + 0.5))) ? 1 : 0;
  }
  return k;
}

function prismRotation(profile: Profile | undefined, attr: string, fixture: FixtureEntry, values: unknown, clock: Clock): number {
  const c = findControl(profile, attr);
  if (!c || c.type !== 'modes') return 0;
  const d = to8(programmerValue(values, fixture, attr));
  const ranges = c.modes ?? [];
  const m = ranges.find((r) => r.from !== r.to && inRange(d, r) && /rotation/i.test(r.label)) ?? ranges.find((r) => inRange(d, r));
  if (!m) return 0;
  const l = m.label.toLowerCase();
  if (l.includes('angle')) return rangePosition(d, m) * TAU;
  if (l.includes('rotation')) {
    const v = clock() * (0.3 + 2.2 * rangePosition(d, m)) * TAU * 0.25;
    return l.includes('↺') ? -v : v;
  }
  return 0;
}

export function fogLevel(profile: Profile | undefined, fixture: FixtureEntry, values: unknown): number {
  const c = findControl(profile, 'fog');
  if (!c || !modeHasAttr(profile, fixture, 'fog')) return 0;
  const raw = programmerValue(values, fixture, 'fog');
  const v = raw / 65535;
  if (c.type === 'fader' && !(c.presets && c.presets.length > 0)) return v;
  const d = to8(raw);
  const m = currentMode(profile, 'fog', d);
  if (!m) return v;
  if (offLabel(m.label) || /no fog|sans fum/i.test(m.label)) return 0;
  if (m.from === m.to) return 1;
  return 0.25 + 0.75 * rangePosition(d, m);
}

const hex2 = (v: number) => Math.round(v).toString(16).padStart(2, '0');

function laserVisual(profile: Profile | undefined, fixture: FixtureEntry, values: unknown, clock: Clock): VisualState {
  const has = (a: string) => modeHasAttr(profile, fixture, a);
  const val = (a: string) => programmerValue(values, fixture, a);
  let level = intensityOf(profile, fixture, values) * strobeFactor(profile, fixture, values, clock);
  let colors: string[] = [];
  if (has('laserColor')) {
    const d = to8(val('laserColor'));
    const m = currentMode(profile, 'laserColor', d);
    if (m && offLabel(m.label)) level = 0;
    colors = m ? colorsFromLabel(m.label) : [];
    if (colors.length === 0 && m) colors = [labelColors[(d >> 5) % 8].hex];
  } else if (has('red') || has('green') || has('blue')) {
    const c = ['red', 'green', 'blue'].map((a) => (has(a) ? val(a) / 65535 : 0));
    const max = Math.max(...c);
    if (max <= 0.01) level = 0;
    else colors = [`#${c.map((x) => hex2((x / max) * 255)).join('')}`];
  }
  if (has('laserMode')) {
    const m = currentMode(profile, 'laserMode', to8(val('laserMode')));
    if (m && offLabel(m.label)) level = 0;
  }
  if (colors.length === 0) colors = ['#FF1A1A', '#19FF4A'];
  const pattern = has('laserPattern') ? to8(val('laserPattern')) : 40;
  const rays = 6 + ((pattern * 7 + 3) % 11);
  let spread = has('laserSize') ? 3 + (34 * val('laserSize')) / 65535 : 14;
  if (has('laserWave')) spread *= 0.75 + 0.25 * Math.sin(clock() * (1 + (6 * val('laserWave')) / 65535));
  let rot = (pattern / 255) * Math.PI;
  for (const a of ['laserRot', 'laserRotX', 'laserRotY']) if (has(a)) rot += clock() * rotationRate(profile, a, fixture, values, 0);
  if (!has('laserRot')) rot += 0.25 * clock();
  const dir: [number, number] = [
    has('laserX') ? (val('laserX') / 65535 - 0.5) * 60 : 0,
    has('laserY') ? (val('laserY') / 65535 - 0.5) * 40 : 0,
  ];
  return {
    level: Math.min(1, Math.max(0, level)), deg: 0.35, soft: 0, blur: 0, gobo: 0, goboRot: 0,
    fan: [{ count: rays, spread, rot, center: false }],
    colors: Array.from({ length: rays }, (_, i) => colors[i % colors.length]),
    fog: 0, panel: 0, dir,
  };
}

function effectVisual(profile: Profile | undefined, fixture: FixtureEntry, values: unknown, clock: Clock): VisualState {
  const has = (a: string) => modeHasAttr(profile, fixture, a);
  let level = intensityOf(profile, fixture, values) * strobeFactor(profile, fixture, values, clock);
  let colors: string[] | undefined;
  if (findControl(profile, 'color') && has('color')) {
    const d = to8(programmerValue(values, fixture, 'color'));
    const m = currentMode(profile, 'color', d);
    if (m && offLabel(m.label)) level = 0;
    const c = m ? colorsFromLabel(m.label) : [];
    if (c.length >= 2) colors = c;
  }
  const rays = profile?.beam3d?.rays ?? 8;
  const r = ['fxRot', 'spin', 'colorRot'].find(has);
  const rot = clock() * (r ? rotationRate(profile, r, fixture, values, 0.6) : 0.6);
  const fan: BeamFan[] = [{ count: rays, spread: 26, rot, center: false }];
  if (rays > 6) fan.push({ count: Math.ceil(rays / 2), spread: 12, rot: -0.7 * rot, center: false });
  const state: VisualState = { level: Math.min(1, Math.max(0, level)), deg: 3.5, soft: 0, blur: 1, gobo: 0, goboRot: 0, fan, fog: 0, panel: 0 };
  if (colors) {
    const beams = fan.reduce((n, f) => n + f.count, 0);
    state.colors = Array.from({ length: beams }, (_, i) => colors![i % colors!.length]);
  }
  return state;
}

export function visualState(profile: Profile | undefined, fixture: FixtureEntry, values: unknown, t: number): VisualState {
  return stateAt(profile, fixture, values, () => t);
}

/**
 * The state at time t, and whether the time had a part in it: a state made
 * without it is the same at every time for the same values (no strobe,
 * turning gobo, prism or laser, no rainbow).
 */
export function visualStateTimed(profile: Profile | undefined, fixture: FixtureEntry, values: unknown, t: number): { state: VisualState; timed: boolean } {
  let timed = false;
  const state = stateAt(profile, fixture, values, () => {
    timed = true;
    return t;
  });
  return { state, timed };
}

function stateAt(profile: Profile | undefined, fixture: FixtureEntry, values: unknown, clock: Clock): VisualState {
  const kind = profile?.kind;
  const b3 = profile?.beam3d ?? { deg: 20 };
  if (kind === 'laser') return laserVisual(profile, fixture, values, clock);
  if (kind === 'effect' && typeof b3.rays === 'number') return effectVisual(profile, fixture, values, clock);
  const has = (a: string) => modeHasAttr(profile, fixture, a);
  const val = (a: string) => programmerValue(values, fixture, a);
  const on = (a: string) => has(a) && to8(val(a)) >= 128;
  const fog = kind === 'fog' ? fogLevel(profile, fixture, values) : 0;
  const flash = kind === 'strobe' || kind === 'blinder';
  let p = kind === 'fog' && (profile?.intensity ?? []).length === 0 ? 0 : intensityOf(profile, fixture, values);
  if (flash) p *= strobeFactor(profile, fixture, values, clock);
  else if (has('strobe')) p *= strobeAt(profile, to8(val('strobe')), clock, fixture.id);
  let a = b3.deg;
  if (Array.isArray(b3.zoom) && has('zoom')) a = b3.zoom[0] + ((b3.zoom[1] - b3.zoom[0]) * val('zoom')) / 65535;
  const frost = on('frost');
  if (frost) a += b3.frostDeg ?? 10;
  let blur = 0;
  if (has('focus')) {
    const q = Math.abs(val('focus') / 65535 - 0.5) * 2;
    blur = q > 0.66 ? 2 : q > 0.33 ? 1 : 0;
  }
  if (frost) blur = 2;
  let gobo = 0;
  let goboRot = 0;
  const gc = findControl(profile, 'gobo');
  if (gc && gc.type === 'wheel' && has('gobo')) {
    const d = to8(val('gobo'));
    const m = findWheelSlot(gc, d);
    const n = (gc.slots ?? []).length;
    if (m.slot) {
      gobo = m.index;
      if (m.shake && m.slot.shake) {
        const [from, to] = m.slot.shake;
        const w = 2 + (8 * (d - from)) / Math.max(1, to - from);
        goboRot = Math.sin(clock() * w * TAU) * 0.35;
      }
    } else {
      const spin = (gc.spins ?? []).find((r) => r.from !== r.to && inRange(d, r));
      if (spin && n > 0) {
        let s = 0.3 + 2.5 * rangePosition(d, spin);
        if (spin.label.includes('↺')) s = -s;
        gobo = ((Math.floor(clock() * s) % n) + n) % n;
      }
    }
    if (gobo > 0 && /ouvert/i.test(gc.slots[gobo]?.label ?? '')) gobo = 0;
  }
  const fan: BeamFan[] = [];
  const rp = has('prismRot') ? prismRotation(profile, 'prismRot', fixture, values, clock) : 0;
  let i = 0;
  for (const [attr, facets] of Object.entries(b3.prisms ?? {})) {
    if (!on(attr)) continue;
    fan.push({ count: facets, spread: 4 + 3 * i, rot: rp + 0.4 * i, center: facets < 6 });
    i++;
  }
  if (Array.isArray(b3.lenses) && b3.lenses.length >= 2 && fan.length === 0) {
    fan.push({ count: Math.min(24, b3.lenses.length - 1), spread: Math.max(1.2, 0.18 * a), rot: 0, center: true });
  }
  if (b3.multipoint && has('zoomRot')) {
    const d = to8(val('zoomRot'));
    if (d > 0) {
      let spread = 18;
      let rot = 0;
      if (d <= 127) spread = 4 + (d / 127) * 40;
      else if (d <= 190) rot = -clock() * (0.2 + (1.5 * (d - 128)) / 62);
      else if (d >= 193) rot = clock() * (0.2 + (1.5 * (d - 193)) / 62);
      fan.push({ count: 6, spread, rot, center: true });
    }
  }
  const level = Math.min(1, Math.max(0, p));
  const state: VisualState = {
    level, deg: Math.max(0.5, a), soft: frost || flash ? 1 : 0, blur: flash ? 2 : blur, gobo, goboRot, fan, fog, panel: flash ? level : 0,
  };
  if (on('rainbow')) state.hue = frac(0.18 * clock());
  return state;
}
