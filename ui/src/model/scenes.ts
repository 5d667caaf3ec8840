// Scenes as the page shows them: fade labels and choices, the colours that
// stand for a scene, the summaries of the record dialog and the scene tiles.
import { findControl, getProfile, profileDefault } from './profiles';
import { canMixColor, emittersToRgb, faderEmitters, findWheelSlot, type Emitter } from './color';
import { isTubeId } from './matrix';
import { cuesOf, effectName, executorsOf, expandFixtures, sceneValues, scenesOf, type Scene, type ShowDocument } from './show';
import { isRecord, listOf } from './util';

/** The drag type of a scene tile; its value is the scene id in decimal. */
export const SCENE_DRAG_TYPE = 'application/x-brivane-scene';

const fadeChoices: readonly number[] = [0, 0.5, 1, 2, 3, 5, 8, 12];

/** The fades a selector offers: the usual ones plus the one it holds, ascending. */
export function fadeOptions(current: number): number[] {
  const list = [...fadeChoices];
  if (Number.isFinite(current) && !list.includes(current)) list.push(current);
  return list.sort((a, b) => a - b);
}

export function formatFade(v: number): string {
  if (v === 0) return 'direct';
  return `${String(v).replace('.', ',')} s`;
}

const plural = (n: number): string => (n > 1 ? 's' : '');
const hex2 = (v: number): string => Math.min(255, Math.max(0, Math.floor(v + 0.5))).toString(16).padStart(2, '0');
const rgbHex = (r: number, g: number, b: number): string => `#${hex2(r)}${hex2(g)}${hex2(b)}`;

function keyParts(key: string): [number, string] | null {
  const dot = key.indexOf('.');
  if (dot <= 0) return null;
  const id = Number(key.slice(0, dot));
  return Number.isFinite(id) ? [id, key.slice(dot + 1)] : null;
}

interface SceneColors { colors: string[]; dim: number }

/** The colours (at most six) and the dimmer level (−1: none) that stand for a scene. */
export function sceneColors(show: ShowDocument, scene: Scene): SceneColors {
  const values = sceneValues(scene);
  const entries = expandFixtures(show);
  const byId = new Map(entries.map((e) => [e.id, e]));
  const found: string[] = [];
  const seen = new Set<string>();
  const add = (c: string | undefined) => {
    if (c && !seen.has(c)) {
      seen.add(c);
      found.push(c);
    }
  };
  const swatch = typeof scene.swatch === 'string' && scene.swatch ? scene.swatch : null;

  let dim = -1;
  for (const [key, v] of Object.entries(values)) {
    const parts = keyParts(key);
    if (!parts || typeof v !== 'number') continue;
    const [id, attr] = parts;
    if (attr === 'dimmer' && !isTubeId(id)) dim = Math.max(dim, v / 65535);
    if (swatch || attr !== 'color') continue;
    const e = byId.get(id);
    const c = e ? findControl(getProfile(e.profile), 'color') : undefined;
    if (c?.type === 'wheel') add(findWheelSlot(c, v >> 8).slot?.hex);
  }
  if (swatch) return { colors: [swatch], dim };

  for (const fx of listOf<{ fixtures?: unknown; colors?: unknown }>(scene.effects)) {
    if (!isRecord(fx) || !Array.isArray(fx.colors) || !fx.colors.length) continue;
    const ids = new Set(listOf<number>(fx.fixtures));
    const first = show.fixtures.find((f) => ids.has(f.id));
    const c = first ? findControl(getProfile(first.profile), 'color') : undefined;
    if (c?.type !== 'wheel') continue;
    for (const cv of fx.colors) if (typeof cv === 'number') add(findWheelSlot(c, cv >> 8).slot?.hex);
  }

  const look = scene.matrix;
  if (look && Array.isArray(look.colors)) {
    for (const rgb of look.colors) if (Array.isArray(rgb) && rgb.length >= 3) add(rgbHex(rgb[0], rgb[1], rgb[2]));
  }

  const tubes = new Set<number>();
  for (const key of Object.keys(values)) {
    const parts = keyParts(key);
    if (parts && isTubeId(parts[0])) tubes.add(parts[0]);
  }
  for (const id of tubes) {
    const at = (a: string) => (typeof values[`${id}.${a}`] === 'number' ? values[`${id}.${a}`] : 0);
    if (at('mix') > 0) add(rgbHex(at('red') / 257, at('green') / 257, at('blue') / 257));
  }

  for (const e of entries) {
    const profile = getProfile(e.profile);
    if (!canMixColor(profile)) continue;
    const emitters = faderEmitters(profile);
    if (!emitters.some((em) => typeof values[`${e.id}.${em}`] === 'number')) continue;
    const levels: Partial<Record<Emitter, number>> = {};
    for (const em of emitters) {
      const v = values[`${e.id}.${em}`];
      const d = typeof v === 'number' ? v : profileDefault(profile, em) ?? 0;
      levels[em] = d / 65535;
    }
    const hex = emittersToRgb(levels);
    if (hex !== '#000000') add(hex);
  }
  return { colors: found.slice(0, 6), dim };
}

function effectNames(effects: unknown): string[] {
  return listOf<{ kind?: unknown }>(effects)
    .filter((e) => isRecord(e) && typeof e.kind === 'string')
    .map((e) => effectName(e.kind as string));
}

/** The record dialog's summary of the programmer. */
export function programmerSummary(values: Record<string, number>, effects: unknown): string {
  const keys = Object.keys(values);
  const fixtures = new Set(keys.map((k) => keyParts(k)?.[0]).filter((id) => id !== undefined));
  const k = keys.length;
  const m = fixtures.size;
  let text = `${k} réglage${plural(k)} sur ${m} appareil${plural(m)}`;
  const names = effectNames(effects);
  if (names.length) text += ` · ${names.length} effet${plural(names.length)} (${names.join(', ')})`;
  return text;
}

/** The content line of a scene tile, after its dimmer bar. */
export function sceneContent(scene: Scene): string {
  const ordinary = new Set<number>();
  const tubes = new Set<number>();
  for (const key of Object.keys(sceneValues(scene))) {
    const parts = keyParts(key);
    if (!parts) continue;
    (isTubeId(parts[0]) ? tubes : ordinary).add(parts[0]);
  }
  let text = `${ordinary.size} app.`;
  if (tubes.size) text += ` · ${tubes.size} tube${plural(tubes.size)}`;
  if (scene.matrix) text += ' · motif';
  const names = effectNames(scene.effects);
  if (names.length) text += ` · ${names.join(', ')}`;
  return text;
}

/** The effects of a scene by their French names, for the executors dialog. */
export const sceneEffectNames = (scene: Scene | undefined): string => (scene ? effectNames(scene.effects).join(', ') : '');

/** Ids of the executors whose cue lists hold the scene, each once, ascending. */
export function executorsUsing(show: ShowDocument, sceneId: number): number[] {
  const ids = executorsOf(show)
    .filter((e) => cuesOf(e).includes(sceneId))
    .map((e) => e.id);
  return [...new Set(ids)].sort((a, b) => a - b);
}

export const newSceneName = (show: ShowDocument): string => `Scène ${scenesOf(show).length + 1}`;

export function deleteSceneQuestion(show: ShowDocument, scene: Scene): string {
  const used = executorsUsing(show, scene.id);
  const tail = used.length ? ` Elle sera aussi retirée de l'exécuteur ${used.join(', ')}.` : '';
  return `Supprimer « ${scene.name} » ?${tail}`;
}

/** The toast after recording. */
export function recordedToast(name: string, replaced: boolean, exec: number | null): string {
  if (replaced) return `« ${name} » mise à jour.`;
  if (exec != null) return `« ${name} » enregistrée et ajoutée à l'exécuteur ${exec}.`;
  return `« ${name} » enregistrée dans l'onglet Scènes : glisse-la sur un exécuteur.`;
}

/** The scene id a drop carries, or null for a drop without a usable one. */
export function droppedSceneId(data: string): number | null {
  const id = Number(data);
  return data.trim() !== '' && Number.isFinite(id) && id !== 0 ? id : null;
}
