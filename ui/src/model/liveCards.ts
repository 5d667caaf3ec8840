// The live page's cards: which executors get one, the kind of card their
// scenes call for, and how their buttons are named and coloured.
import { colorAttrs } from './profiles';
import { executorsOf, type Executor, type Scene, type ShowDocument } from './show';
import { executorScenes } from './shortcuts';

type LiveKind = 'color' | 'dimmer' | 'move' | 'list';

export const liveCardKinds: readonly { kind: LiveKind; label: string }[] = [
  { kind: 'color', label: 'Couleurs' },
  { kind: 'dimmer', label: 'Intensité' },
  { kind: 'move', label: 'Mouvements' },
  { kind: 'list', label: 'Liste de scènes' },
];
export const liveKindLabel = (kind: string): string => liveCardKinds.find((k) => k.kind === kind)?.label ?? kind;

const moveAttrs: readonly string[] = ['pan', 'tilt', 'aim'];
const moveEffectKinds: readonly string[] = ['circle', 'eight', 'wave', 'sweep', 'ballet', 'stab'];
const dimmerAttrs: readonly string[] = ['dimmer', 'strobe', 'shutter'];
const liveColorAttrs: readonly string[] = [...colorAttrs, 'mix'];
const effectGlyphs: Readonly<Record<string, string>> = { circle: '◯', eight: '∞', wave: '∿', sweep: '↔', ballet: '✣', stab: '⇅' };

const attrOfKey = (key: string): string => key.slice(key.indexOf('.') + 1);

const valuesOf = (s: Scene): Record<string, number> => (s.values && typeof s.values === 'object' ? s.values : {});
const effectsOf = (s: Scene): { kind: string }[] => (Array.isArray(s.effects) ? s.effects : []);

/** The kinds of a scene's effects, sorted. */
const effectSignature = (s: Scene): string => effectsOf(s).map((e) => e.kind).sort().join(',');

/** What differs between the scenes: attributes of differing values, effects, looks. */
function sceneDifferences(scenes: readonly Scene[]): { attrs: Set<string>; fxDiff: boolean; lookDiff: boolean } {
  const keys = new Set(scenes.flatMap((s) => Object.keys(valuesOf(s))));
  const attrs = new Set<string>();
  for (const k of keys) {
    const first = valuesOf(scenes[0])[k];
    if (scenes.some((s) => !(k in valuesOf(s)) || valuesOf(s)[k] !== first)) attrs.add(attrOfKey(k));
  }
  const sig = effectSignature(scenes[0]);
  const look = JSON.stringify(scenes[0].matrix ?? null);
  return {
    attrs,
    fxDiff: scenes.some((s) => effectSignature(s) !== sig),
    lookDiff: scenes.some((s) => JSON.stringify(s.matrix ?? null) !== look),
  };
}

/** The card an executor's scenes call for. */
export function guessLiveKind(scenes: readonly Scene[]): LiveKind {
  if (!scenes.length) return 'list';
  const movingFx = scenes.some((s) => effectsOf(s).some((e) => moveEffectKinds.includes(e.kind)));
  const some = (set: Iterable<string>, list: readonly string[]) => [...set].some((a) => list.includes(a));
  const every = (set: Iterable<string>, list: readonly string[]) => [...set].every((a) => list.includes(a));
  if (scenes.length === 1) {
    const s = scenes[0];
    const attrs = new Set(Object.keys(valuesOf(s)).map(attrOfKey));
    if (some(attrs, moveAttrs) || movingFx) return 'move';
    if (attrs.size && every(attrs, dimmerAttrs) && !effectsOf(s).length && !s.matrix) return 'dimmer';
    if (some(attrs, liveColorAttrs) || s.matrix) return 'color';
    return 'list';
  }
  const { attrs, fxDiff, lookDiff } = sceneDifferences(scenes);
  if (some(attrs, moveAttrs) || (fxDiff && movingFx)) return 'move';
  if ((attrs.size || lookDiff) && every(attrs, liveColorAttrs) && !fxDiff) return 'color';
  if (attrs.size && every(attrs, dimmerAttrs) && !fxDiff && !lookDiff) return 'dimmer';
  return 'list';
}

/** The executors that get a card: those with a cue naming an existing scene, by id. */
export function liveExecutors(show: ShowDocument): Executor[] {
  return executorsOf(show)
    .filter((e) => executorScenes(show, e.id).length > 0)
    .sort((a, b) => a.id - b.id);
}

/** The card's kind: fixed by the operator, else guessed. */
export function cardKind(e: Executor, scenes: readonly Scene[]): LiveKind {
  return liveCardKinds.some((k) => k.kind === e.live) ? (e.live as LiveKind) : guessLiveKind(scenes);
}

/** Button names without the part every scene name shares at its end, then at its start. */
export function shortSceneNames(names: readonly string[]): string[] {
  if (names.length < 2) return [...names];
  const first = names[0];
  const p = first.indexOf(' · ');
  const prefix = p >= 0 ? first.slice(0, p + 3) : '';
  const s = first.lastIndexOf(' · ');
  const suffix = s >= 0 && !first.slice(s + 3).includes('·') ? first.slice(s) : '';
  let out = [...names];
  if (suffix && out.every((n) => n.endsWith(suffix) && n.length > suffix.length)) out = out.map((n) => n.slice(0, n.length - suffix.length));
  if (prefix && out.every((n) => n.startsWith(prefix) && n.length > prefix.length)) out = out.map((n) => n.slice(prefix.length));
  return out;
}

/** The swatch background of a scene's colours: none gives nothing; several, hard-stopped bands. */
export function sceneSwatch(colors: readonly string[]): string | null {
  if (!colors.length) return null;
  if (colors.length === 1) return colors[0];
  const n = colors.length;
  const stops = colors.map((c, k) => `${c} ${((k * 100) / n).toFixed(2)}% ${(((k + 1) * 100) / n).toFixed(2)}%`);
  return `linear-gradient(90deg, ${stops.join(', ')})`;
}

/** The glyph of a movement button: its first movement effect, else ◎ with a position value. */
export function moveGlyph(s: Scene): string {
  const e = effectsOf(s).find((x) => effectGlyphs[x.kind]);
  if (e) return effectGlyphs[e.kind];
  return Object.keys(valuesOf(s)).some((k) => moveAttrs.includes(attrOfKey(k))) ? '◎' : '';
}
