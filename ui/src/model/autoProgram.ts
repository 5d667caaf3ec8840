// Automatic programming: a whole playing page of scenes and executors built
// from the patched fixtures alone. Pure functions of the show document; the
// store puts the merged show in place and the sync sends it. The page's
// parts are in autoProgram/: its options and colours, what it reads of the
// fixtures and their controls, the context its sections share, the sections.
import type { AutoPage } from './autoProgram/builder';
import { pageContext } from './autoProgram/context';
import { moodsExec } from './autoProgram/moods';
import type { AutoOptions } from './autoProgram/options';
import { beamsExec, colourExecs, intensityExecs, lightEffectsExec, matrixExec, movementsExec, positionsExec } from './autoProgram/sections';
import { fogExec, lasersExec, specialsExec } from './autoProgram/specials';
import type { Zone } from './plan';
import { zoneById, type Executor, type Scene, type ShowDocument } from './show';
import { listOf } from './util';

export {
  colorThemes, defaultAutoOptions, energyLevels, eventTypes, themePalette, type AutoOptions,
} from './autoProgram/options';

/** The generated page for a show already stripped of the page it replaces; the sections add their executors in this order. */
export function generateAutoPage(show: ShowDocument, options: AutoOptions, matrixAllowed: boolean): AutoPage {
  const page = pageContext(show, options, matrixAllowed);
  for (const section of [
    intensityExecs, colourExecs, positionsExec, movementsExec, beamsExec, lightEffectsExec, matrixExec,
    specialsExec, lasersExec, fogExec, moodsExec,
  ]) section(page);
  const { b, families, target } = page;
  return { scenes: b.scenes, execs: b.execs, families: families.map((f) => ({ label: f.label, count: f.fixtures.length })), zone: target };
}

// ---- merging the page into the show ----

export interface AutoResult {
  show: ShowDocument;
  first: number;
  last: number;
  count: number;
  scenes: number;
  families: { label: string; count: number }[];
  zone: Zone | undefined;
}

const DEFAULT_EXEC_COUNT = 10;

/**
 * The show with the page of its target (the general page, or one zone)
 * replaced by a new one; on a fresh start every executor and every generated scene goes first.
 */
export function mergeAutoPage(show: ShowDocument, options: AutoOptions, matrixAllowed: boolean, freshStart = false): AutoResult {
  const target = options.zone === undefined ? undefined : zoneById(show, options.zone);
  const used0: AutoOptions = { ...options };
  if (target) used0.zone = target.id;
  else delete used0.zone;
  const belongs = (x: { auto?: unknown; zone?: unknown }) => x.auto === true && (x.zone ?? undefined) === used0.zone;
  const executors = listOf<Executor>(show.executors);
  const scenes = listOf<Scene>(show.scenes);
  const previous = freshStart ? [] : executors.filter(belongs);
  const keptExecs = freshStart ? [] : executors.filter((e) => !belongs(e));
  const keptScenes = freshStart ? scenes.filter((s) => s.auto !== true) : scenes.filter((s) => !belongs(s));
  const base: ShowDocument = { ...show, executors: keptExecs, scenes: keptScenes };
  if (freshStart) base.execCount = DEFAULT_EXEC_COUNT;

  const page = generateAutoPage(base, used0, matrixAllowed);
  const count = page.execs.length;
  const used = keptExecs.filter((e) => listOf(e.cues).length > 0).map((e) => e.id);
  const usedSet = new Set(used);
  const lowestPrevious = previous.length ? Math.min(...previous.map((e) => e.id)) : undefined;
  const blockFree = (start: number) => {
    for (let id = start; id < start + count; id++) if (usedSet.has(id)) return false;
    return true;
  };
  const first = lowestPrevious !== undefined && blockFree(lowestPrevious) ? lowestPrevious : Math.max(0, ...used) + 1;
  const last = first + count - 1;
  const outside = keptExecs.filter((e) => e.id < first || e.id > last);
  const placed = page.execs.map((e, i) => ({ id: first + i, ...e }) as Executor);
  const execList = [...outside, ...placed].sort((a, b) => a.id - b.id);
  const doc: ShowDocument = {
    ...base,
    scenes: [...keptScenes, ...page.scenes],
    executors: execList,
    execCount: Math.max(freshStart ? DEFAULT_EXEC_COUNT : show.execCount ?? DEFAULT_EXEC_COUNT, last, Math.max(0, ...used)),
    autoProg: { ...used0 },
  };
  return { show: doc, first, last, count, scenes: page.scenes.length, families: page.families, zone: target };
}
