// The operator's choices for a generated page (theme, event, energy) and the
// colours a theme gives it.
import { colorDistance, hexToRgb, hueOf, hueRgb, rgbToHex } from '../color';

// ---- options ----

export interface AutoOptions {
  theme: string;
  event: string;
  energy: number;
  impro: boolean;
  moods: boolean;
  zone?: number;
}

type NamedColor = readonly [name: string, hex: string];

export const colorThemes: Readonly<Record<string, { label: string; colors: readonly NamedColor[] }>> = {
  brivane: { label: 'Brivane', colors: [['Orange', '#FF5A00'], ['Or', '#FFB000'], ['Rouge', '#FF0000'], ['Magenta', '#FF00C8'], ['Bleu', '#0028FF']] },
  froid: { label: 'Froid', colors: [['Bleu', '#0028FF'], ['Cyan', '#00E5FF'], ['Violet', '#8A00FF'], ['Bleu ciel', '#0090FF'], ['Magenta', '#FF00C8']] },
  arcenciel: {
    label: 'Arc-en-ciel',
    colors: [['Rouge', '#FF0000'], ['Orange', '#FF4A00'], ['Jaune', '#FFE600'], ['Vert', '#00FF00'], ['Cyan', '#00E5FF'], ['Bleu', '#0028FF'], ['Violet', '#8A00FF'], ['Magenta', '#FF00C8']],
  },
  mariage: { label: 'Mariage', colors: [['Blanc chaud', '#FFD9A0'], ['Or', '#FFB000'], ['Rose', '#FF6FA8'], ['Ambre', '#FF9000'], ['Lavande', '#C8B4E6']] },
  eglise: { label: 'Église', colors: [['Blanc chaud', '#FFD9A0'], ['Ambre', '#FF9000'], ['Bleu doux', '#4F7BFF'], ['Or', '#FFB000'], ['Violet doux', '#8B6BFF']] },
};

export const eventTypes: Readonly<Record<string, string>> = { dj: 'Soirée DJ', concert: 'Concert', mariage: 'Mariage', eglise: 'Église' };
export const energyLevels: readonly { value: 1 | 2 | 3; label: string }[] = [
  { value: 1, label: 'Douce' },
  { value: 2, label: 'Moyenne' },
  { value: 3, label: 'Forte' },
];
export const defaultAutoOptions: Readonly<AutoOptions> = Object.freeze({ theme: 'brivane', event: 'dj', energy: 2, impro: true, moods: true });

const basicColors: readonly NamedColor[] = [
  ['Blanc', '#FFFFFF'], ['Rouge', '#FF0000'], ['Orange', '#FF4A00'], ['Ambre', '#FF9000'], ['Jaune', '#FFE600'], ['Vert', '#00FF00'],
  ['Cyan', '#00E5FF'], ['Bleu', '#0028FF'], ['Violet', '#8A00FF'], ['Magenta', '#FF00C8'], ['Rose', '#FF6FA8'],
];

/** Events played gently: slower, smaller, no strobes below the strongest energy. */
export const calmEvents: ReadonlySet<string> = new Set(['mariage', 'eglise']);

// ---- colours ----

const sqDistance = (a: string, b: string): number => colorDistance(hexToRgb(a), hexToRgb(b));

export const themeColors = (theme: string): readonly NamedColor[] => (colorThemes[theme] ?? colorThemes.brivane).colors;

/** The theme's colours then the basic ones, near and same-named colours skipped, white second, at most 12. */
export function themePalette(theme: string): [string, string][] {
  const out: [string, string][] = [];
  for (const [name, hex] of [...themeColors(theme), ...basicColors]) {
    if (out.some(([n, h]) => n === name || sqDistance(h, hex) < 0.06)) continue;
    out.push([name, hex]);
  }
  const white = out.findIndex(([n]) => n === 'Blanc');
  if (white >= 2) out.splice(1, 0, ...out.splice(white, 1));
  return out.slice(0, 12);
}

/** The basic colour (not white) nearest to the opposite hue. */
export function complementColor(hex: string): string {
  const target = rgbToHex(...hueRgb(((hueOf(hex) + 180) % 360) / 60));
  let best = basicColors[1][1];
  let bestD = Infinity;
  for (const [name, h] of basicColors) {
    if (name === 'Blanc') continue;
    const d = sqDistance(h, target);
    if (d < bestD) {
      bestD = d;
      best = h;
    }
  }
  return best;
}

/** Fixture i of n spread over the colour circle from red, as lower-case hex. */
export function hueColor(i: number, n: number): string {
  return rgbToHex(...hueRgb(((Math.max(0, i) / Math.max(1, n)) * 6) % 6)).toLowerCase();
}
