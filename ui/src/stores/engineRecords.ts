// The show document turned into what the engine plays: the patch, the
// executors with their cues, and the tube pseudo-fixtures (as many as the
// tube settings in use have tubes).
import type { ChannelOut, CueOut, CueValue, EffectSpec, ExecutorOut, FixtureOut, MatrixLook } from '../api/types';
import {
  expandFixtures, findControl, findMode, getProfile, listOf, profileDefault, resolveFollow, tubeChannels,
  tubeFixtureId, wheelColorTable, type Executor, type Scene, type ShowDocument,
} from './deps';
import { MAX_EXECUTOR_ID } from '../model/executors';

function tubeFixtureIds(tubeCount: number): number[] {
  return Array.from({ length: tubeCount }, (_, i) => tubeFixtureId(i));
}

function channelOut(profile: ReturnType<typeof getProfile>, attr: string, fine: boolean): ChannelOut {
  const c = attr ? findControl(profile, attr) : undefined;
  return {
    attr,
    fine,
    default: (attr && profileDefault(profile, attr)) || 0,
    intensity: !!attr && Array.isArray(profile?.intensity) && profile!.intensity.includes(attr),
    fade: !!c && c.type === 'fader' && !c.snap && attr !== 'ptSpeed',
  };
}

export function buildFixtureOuts(show: ShowDocument, tubeCount: number): FixtureOut[] {
  const out: FixtureOut[] = tubeFixtureIds(tubeCount).map((id) => ({
    id,
    universe: 0,
    address: 0,
    channels: tubeChannels.map((c) => ({ ...c })),
  }));
  for (const e of expandFixtures(show)) {
    const profile = getProfile(e.profile);
    const mode = findMode(profile, e.mode);
    if (!profile || !mode) continue;
    const f: FixtureOut = {
      id: e.id,
      universe: e.universe,
      address: e.address,
      channels: listOf<{ attr: string; fine?: boolean }>(mode.channels).map((ch) =>
        channelOut(profile, typeof ch.attr === 'string' ? ch.attr : '', !!ch.fine),
      ),
    };
    const colors = wheelColorTable(profile.id);
    if (colors) f.colors = colors;
    out.push(f);
  }
  return out;
}

/** The fixture ids the engine knows: patch entries and tubes. */
export function validFixtureIds(show: ShowDocument, tubeCount: number): Set<number> {
  return new Set([...expandFixtures(show).map((e) => e.id), ...tubeFixtureIds(tubeCount)]);
}

/**
 * A value map as the engine takes it: rounded and clamped 16-bit values of
 * known fixtures; keys without a fixture number and non-numbers are left out.
 */
export function cueValues(values: unknown, valid: Set<number>): CueValue[] {
  const out: CueValue[] = [];
  if (!values || typeof values !== 'object') return out;
  for (const [key, raw] of Object.entries(values as Record<string, unknown>)) {
    const dot = key.indexOf('.');
    if (dot <= 0) continue;
    const head = key.slice(0, dot);
    if (!/^\d+$/.test(head)) continue;
    const fixture = Number(head);
    if (!valid.has(fixture)) continue;
    if (typeof raw !== 'number' || !Number.isFinite(raw)) continue;
    out.push({ fixture, attr: key.slice(dot + 1), value: Math.min(65535, Math.max(0, Math.floor(raw + 0.5))) });
  }
  return out;
}

function cueEffects(effects: unknown, valid: Set<number>): EffectSpec[] {
  const out: EffectSpec[] = [];
  for (const e of listOf<EffectSpec>(effects)) {
    if (!e || typeof e !== 'object') continue;
    const fixtures = listOf<number>(e.fixtures).filter((id) => typeof id === 'number' && valid.has(id));
    if (!fixtures.length) continue;
    out.push({ ...e, colors: Array.isArray(e.colors) ? e.colors : [], fixtures });
  }
  return out;
}

export function buildExecutorOuts(show: ShowDocument, tubeCount: number): ExecutorOut[] {
  const valid = validFixtureIds(show, tubeCount);
  const scenes = new Map<number, Scene>();
  for (const s of listOf<Scene>(show.scenes)) if (s && typeof s.id === 'number') scenes.set(s.id, s);
  // The engine takes ids 1..255 only: one executor beyond them must not make
  // it refuse the whole show.
  const playable = listOf<Executor>(show.executors).filter(
    (ex) => !!ex && Number.isInteger(ex.id) && ex.id >= 1 && ex.id <= MAX_EXECUTOR_ID,
  );
  return playable.map((ex) => {
    const cues: CueOut[] = [];
    for (const id of listOf<number>(ex.cues)) {
      const s = scenes.get(id);
      if (!s) continue;
      cues.push({
        fade: typeof s.fade === 'number' && Number.isFinite(s.fade) ? s.fade : 0,
        values: cueValues(s.values, valid),
        effects: cueEffects(s.effects, valid),
        matrix: s.matrix ? resolveFollow(s.matrix as MatrixLook, show) : null,
      });
    }
    return { id: ex.id, priority: typeof ex.priority === 'number' ? ex.priority : 0, cues };
  });
}
