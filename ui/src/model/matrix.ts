// LED matrix looks and the tube pseudo-fixtures.
import type { ChannelOut, FollowSelector, MatrixLook, ResolvedMatrixLook, Rgb } from '../api/types';
import { findWheelSlot } from './color';
import { getProfile } from './profiles';
import type { Profile, WheelControl } from './profileTypes';
import { expandFixtures, type ShowDocument } from './show';

export const tubeFixtureId = (index: number): number => 100_000 + index;
export const isTubeId = (id: number): boolean => id >= 100_000 && id < 1_000_000;
export const tubeIndexOf = (id: number): number => id - 100_000;

export const tubeChannels: readonly ChannelOut[] = (
  [['dimmer', 65535], ['red', 0], ['green', 0], ['blue', 0], ['mix', 0]] as const
).map(([attr, def]) => Object.freeze({ attr, fine: false, default: def, intensity: false, fade: true }));

export const matrixPatterns: readonly { id: string; name: string }[] = [
  ['solid', 'Uni'], ['alternate', 'Pair / Impair'], ['halves', 'Moitiés'], ['center', 'Centre / bords'], ['topBottom', 'Haut / Bas'],
  ['gradient', 'Dégradé'], ['checker', 'Damier'], ['rainbow', 'Arc-en-ciel'], ['stars', 'Étoiles'], ['sparks', 'Étincelles'],
  ['candles', 'Bougies'], ['waveLine', 'Vagues croisées'], ['scanner', 'Balayage'], ['curtain', 'Rideau'], ['chevrons', 'Chevrons'],
  ['ripples', 'Ondes'], ['equalizer', 'Égaliseur'], ['rain', 'Pluie'], ['chaseGroups', 'Chenillard tubes'], ['flipTubes', 'Tubes pair / impair'],
  ['flipSides', 'Gauche / droite'],
].map(([id, name]) => ({ id, name }));

export const matrixMotions: readonly { id: string; name: string }[] = [
  ['still', 'Fixe'], ['swap', 'Alterne'], ['scroll', 'Défile'], ['wave', 'Vague'], ['chase', 'Chenillard'], ['pulse', 'Pulsation'],
  ['sparkle', 'Scintille'], ['strobe', 'Strobe'],
].map(([id, name]) => ({ id, name }));

export const matrixDirections: readonly { id: string; arrow: string; name: string }[] = [
  { id: 'left', arrow: '←', name: 'Vers la gauche' },
  { id: 'right', arrow: '→', name: 'Vers la droite' },
  { id: 'up', arrow: '↑', name: 'Vers le haut' },
  { id: 'down', arrow: '↓', name: 'Vers le bas' },
];

export const matrixBeats: readonly number[] = [0.25, 0.5, 1, 2, 4, 8, 16];
export const beatsLabel = (b: number): string => (b === 0.25 ? '¼' : b === 0.5 ? '½' : String(b));

export const matrixSwatches: readonly { name: string; hex: string }[] = [
  ['Blanc', '#FFFFFF'], ['Rouge', '#FF0000'], ['Orange', '#FF6A00'], ['Ambre', '#FFAA00'], ['Jaune', '#FFE000'], ['Vert', '#00FF20'],
  ['Cyan', '#00E5FF'], ['Bleu', '#0028FF'], ['Violet', '#8A00FF'], ['Magenta', '#FF00B4'], ['Rose', '#FF6FA8'], ['Noir', '#000000'],
].map(([name, hex]) => ({ name, hex }));

export function hexToBytes(hex: string): Rgb {
  const c = (i: number) => parseInt(hex.slice(1 + 2 * i, 3 + 2 * i), 16) || 0;
  return [c(0), c(1), c(2)];
}

export function rgbCss(rgb?: Rgb | null): string {
  return rgb ? `rgb(${rgb[0]},${rgb[1]},${rgb[2]})` : '#000';
}

export function defaultMatrixLook(pattern = 'solid'): MatrixLook {
  return { pattern, colors: [[255, 0, 0], [0, 40, 255]], motion: 'still', beats: 4, size: 0.5, dir: 'right', level: 1 };
}

export function followIds(show: ShowDocument, selector: FollowSelector): number[] {
  if (typeof selector === 'number') return [selector];
  const sorted = [...expandFixtures(show)].sort((a, b) => a.x - b.x || a.id - b.id).map((f) => f.id);
  if (selector === 'all') return sorted;
  if (selector === 'odd') return sorted.filter((_, i) => i % 2 === 0);
  if (selector === 'even') return sorted.filter((_, i) => i % 2 === 1);
  return [];
}

export function resolveFollow(look: MatrixLook, show: ShowDocument): ResolvedMatrixLook {
  const f = Array.isArray(look.follow) ? look.follow : [];
  const one = (s: FollowSelector | null | undefined) => (s === null || s === undefined ? null : followIds(show, s));
  return { ...look, follow: [one(f[0]), one(f[1])] };
}

export function followLabel(selector: FollowSelector | null | undefined, show: ShowDocument): string {
  if (selector === null || selector === undefined) return 'fixe';
  if (selector === 'odd') return 'les impaires';
  if (selector === 'even') return 'les paires';
  if (selector === 'all') return 'toutes les lyres';
  return expandFixtures(show).find((f) => f.id === selector)?.name ?? 'une lyre';
}

export function lookSummary(look: MatrixLook): string {
  const p = matrixPatterns.find((x) => x.id === look.pattern)?.name ?? look.pattern;
  const m = matrixMotions.find((x) => x.id === look.motion)?.name ?? look.motion;
  return `${p} · ${m}`;
}

function wheelControl(profile: Profile): WheelControl | undefined {
  for (const tab of profile.controls ?? []) {
    for (const c of tab.controls ?? []) if (c.type !== 'action' && c.attr === 'color') return c.type === 'wheel' ? c : undefined;
  }
  return undefined;
}

const tables = new Map<string, Rgb[] | null>();

function buildTable(wheel: WheelControl): Rgb[] {
  const slots = wheel.slots ?? [];
  const spins = wheel.spins ?? [];
  const out: Rgb[] = [];
  for (let v = 0; v < 256; v++) {
    if (spins.some((r) => v >= Math.min(r.from, r.to) && v <= Math.max(r.from, r.to))) {
      out.push([255, 255, 255]);
      continue;
    }
    const m = findWheelSlot(wheel, v);
    if (m.half && m.slot?.hex) {
      const a = hexToBytes(m.slot.hex);
      const next = slots[m.index + 1];
      if (next && next.hex) {
        const b = hexToBytes(next.hex);
        out.push([Math.round((a[0] + b[0]) / 2), Math.round((a[1] + b[1]) / 2), Math.round((a[2] + b[2]) / 2)]);
      } else out.push(a);
      continue;
    }
    let best: Rgb = [0, 0, 0];
    let dist = Infinity;
    for (const s of slots) {
      if (!s.hex) continue;
      const e = Math.abs(s.value - v);
      if (e < dist) {
        dist = e;
        best = hexToBytes(s.hex);
      }
    }
    out.push(best);
  }
  return out;
}

/** The colour of every 8-bit wheel value, for profiles whose colour control is a wheel with colours. */
export function wheelColorTable(profileId: string): Rgb[] | undefined {
  if (tables.has(profileId)) return tables.get(profileId) ?? undefined;
  const profile = getProfile(profileId);
  if (!profile) return undefined;
  const wheel = wheelControl(profile);
  const table = wheel && (wheel.slots ?? []).some((s) => s.hex) ? buildTable(wheel) : null;
  tables.set(profileId, table);
  return table ?? undefined;
}

export function patternPreview(id: string, a: Rgb | null | undefined, b: Rgb | null | undefined): string {
  const A = rgbCss(a);
  const B = rgbCss(b);
  switch (id) {
    case 'solid': return A;
    case 'alternate': return `repeating-linear-gradient(90deg, ${A} 0 7px, ${B} 7px 14px)`;
    case 'halves': return `linear-gradient(90deg, ${A} 50%, ${B} 50%)`;
    case 'center': return `linear-gradient(90deg, ${B} 0 30%, ${A} 30% 70%, ${B} 70%)`;
    case 'topBottom': return `linear-gradient(0deg, ${B} 50%, ${A} 50%)`;
    case 'gradient': return `linear-gradient(90deg, ${A}, ${B})`;
    case 'checker': return `conic-gradient(${A} 25%, ${B} 0 50%, ${A} 0 75%, ${B} 0) 0 0 / 12px 12px`;
    case 'rainbow': return 'linear-gradient(90deg, #ff1030, #ff9a1a, #ffe000, #20e070, #00c8ff, #7a20ff)';
    case 'stars':
      return `radial-gradient(circle at 20% 30%, ${A} 0 2px, transparent 3px), radial-gradient(circle at 65% 70%, ${B} 0 2px, transparent 3px), radial-gradient(circle at 85% 25%, ${A} 0 1.5px, transparent 2.5px), radial-gradient(circle at 40% 80%, ${A} 0 1.5px, transparent 2.5px), #08080c`;
    case 'sparks':
      return `linear-gradient(0deg, transparent 20%, ${B} 50%, ${A} 62%, transparent 66%) 0 0 / 9px 100% no-repeat, linear-gradient(0deg, transparent 45%, ${B} 70%, ${A} 82%, transparent 86%) 22px 0 / 9px 100% no-repeat, linear-gradient(0deg, transparent 5%, ${B} 30%, ${A} 40%, transparent 44%) 44px 0 / 9px 100% no-repeat, #08080c`;
    case 'candles': return `repeating-linear-gradient(90deg, transparent 0 3px, #08080c 3px 7px), linear-gradient(0deg, ${B} 0, ${A} 55%, transparent 70%)`;
    case 'waveLine': return `radial-gradient(ellipse 60% 18% at 30% 35%, ${A}, transparent), radial-gradient(ellipse 60% 18% at 70% 65%, ${B}, transparent), #08080c`;
    case 'scanner': return `linear-gradient(90deg, transparent 30%, ${B} 45%, ${A} 55%, transparent 62%), #08080c`;
    case 'curtain': return `linear-gradient(0deg, ${A} 0 45%, transparent 60%), #08080c`;
    case 'chevrons':
      return `linear-gradient(150deg, transparent 45%, ${A} 50%, transparent 55%) 0 0 / 50% 100% no-repeat, linear-gradient(210deg, transparent 45%, ${A} 50%, transparent 55%) 100% 0 / 50% 100% no-repeat, #08080c`;
    case 'ripples': return `repeating-radial-gradient(circle at 50% 65%, transparent 0 6px, ${A} 7px 8px, transparent 9px 14px, ${B} 15px 16px), #08080c`;
    case 'equalizer':
      return [
        ['2px', '70%'], ['12px', '40%'], ['22px', '85%'], ['32px', '55%'], ['42px', '30%'],
      ].map(([x, h]) => `linear-gradient(0deg, ${A}, ${B}) ${x} 100% / 6px ${h} no-repeat`).join(', ') + ', #08080c';
    case 'rain':
      return `linear-gradient(180deg, transparent 20%, ${B} 45%, ${A} 55%, transparent 58%) 4px 0 / 6px 100% no-repeat, linear-gradient(180deg, transparent 50%, ${B} 72%, ${A} 80%, transparent 83%) 24px 0 / 6px 100% no-repeat, #08080c`;
    case 'chaseGroups': return `linear-gradient(90deg, #08080c 0 33%, ${A} 33% 50%, #08080c 50%)`;
    case 'flipTubes': return `repeating-linear-gradient(90deg, ${A} 0 7px, #08080c 7px 14px)`;
    case 'flipSides': return `linear-gradient(90deg, ${A} 50%, #08080c 50%)`;
    default: return A;
  }
}
