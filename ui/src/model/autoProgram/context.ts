// What every section of a generated page works from: the fixtures it plays
// and their groups, the areas and layouts the movers aim at, the page's
// colours and pace, and the builders of its scene values.
import type { EffectSpec, MatrixLook, Rgb } from '../../api/types';
import { calibrationOf, fixtureAimSetup, solvePanTilt } from '../aim';
import { canMixColor, hexToRgb } from '../color';
import { planOf, type Plan, type PlanItem, type Zone } from '../plan';
import { profileDefault, to16, type Profile } from '../profiles';
import { autoUseOf, expandFixtures, zoneById, zoneOfFixture, zonesOf, type FixtureEntry, type Scene, type ShowDocument } from '../show';
import { listOf } from '../util';
import { AutoPageBuilder } from './builder';
import { goboValue, goboWheel, isOpenLabel } from './controls';
import { colorRecord, fixtureFamilies, fixtureValues, has, inPlaceOrder, members, profileOf, takes, type Family, type Values } from './fixtures';
import { calmEvents, themeColors, themePalette, type AutoOptions } from './options';

interface Area { key: number; x: number; y: number; w: number }
export interface BeamLook { gobo?: number; prism1?: boolean; prism2?: boolean; rot?: boolean; frost?: boolean; zoom?: number; multi?: 'fixe' | 'tourne' }
export interface LookOptions { colors?: [string, string]; motion?: string; size?: number; dir?: string; level?: number; free?: boolean }
type Layout = { name: string; point(f: FixtureEntry, i: number, n: number, a: Area): { x: number; y: number } };
export type Colour = string | ((f: FixtureEntry, i: number) => string);

const rgbOf = (hex: string): Rgb => hexToRgb(hex).map((v) => Math.round(v * 255)) as Rgb;

/** The fixtures the page plays, and the groups its sections take them in. */
interface PageFixtures {
  zoneOf(f: FixtureEntry): Zone | undefined;
  /** Every fixture the page may use (of its zone, on a zone page). */
  taken: FixtureEntry[];
  families: Family[];
  all: FixtureEntry[];
  moving: FixtureEntry[];
  movingAndHeads: FixtureEntry[];
  movingAndHeadsSet: ReadonlySet<FixtureEntry>;
  fixedSet: ReadonlySet<FixtureEntry>;
  sorted: FixtureEntry[];
  /** The fixtures that take intensity and at least one more family: the whole-rig looks. */
  full: FixtureEntry[];
  fullPositionMovers: FixtureEntry[];
  /** Every other colour fixture of each family, from the first. */
  odd: ReadonlySet<FixtureEntry>;
  oddList: FixtureEntry[];
}

function pageFixtures(show: ShowDocument, target: Zone | undefined): PageFixtures {
  const entries = expandFixtures(show);
  const zoneOfEntry = new Map(entries.map((f) => [f.id, zoneOfFixture(show, f.id)]));
  const zoneOf = (f: FixtureEntry) => zoneOfEntry.get(f.id);
  const taken = entries.filter((f) => autoUseOf(f).length > 0 && (!target || zoneOf(f)?.id === target.id));
  const families = fixtureFamilies(show, taken);
  const all = families.flatMap((f) => f.fixtures);
  const moving = inPlaceOrder(families.filter((f) => f.movers).flatMap((f) => f.fixtures));
  const movingAndHeads = inPlaceOrder(families.filter((f) => f.movers || f.heads).flatMap((f) => f.fixtures));
  const fixed = families.filter((f) => !f.movers && !f.heads).flatMap((f) => f.fixtures);
  const full = all.filter((f) => takes(f, 'intensity') && autoUseOf(f).length >= 2);
  const odd = new Set(families.flatMap((fam) => members(fam.fixtures, 'color').filter((_, i) => i % 2 === 0)));
  return {
    zoneOf,
    taken,
    families,
    all,
    moving,
    movingAndHeads,
    movingAndHeadsSet: new Set(movingAndHeads),
    fixedSet: new Set(fixed),
    sorted: inPlaceOrder(all),
    full,
    fullPositionMovers: members(full.filter((f) => moving.includes(f)), 'position'),
    odd,
    oddList: all.filter((f) => odd.has(f)),
  };
}

/** The page's colours and pace, from the options. */
interface PageStyle {
  palette: [string, string][];
  /** The theme's first three colours. */
  P: string;
  T: string;
  E: string;
  calm: boolean;
  energy: 1 | 2 | 3;
  beatFactor: number;
  sizeFactor: number;
  strobesAllowed: boolean;
}

function pageStyle(options: AutoOptions): PageStyle {
  const theme = themeColors(options.theme);
  const [P, T, E] = [0, 1, 2].map((i) => (theme[i] ?? theme[0])[1]);
  const calm = calmEvents.has(options.event);
  const energy = options.energy === 1 || options.energy === 3 ? options.energy : 2;
  return {
    palette: themePalette(options.theme),
    P,
    T,
    E,
    calm,
    energy,
    beatFactor: { 1: 2, 2: 1, 3: 0.5 }[energy] * (calm ? 1.5 : 1),
    sizeFactor: { 1: 0.7, 2: 1, 3: 1.25 }[energy] * (calm ? 0.7 : 1),
    strobesAllowed: !calm || energy === 3,
  };
}

/** Where the movers of a fixture aim: its zone's area on a zoned show, else the audience. */
interface PageAreas {
  areaOf(f: FixtureEntry): Area;
  areaGroups(list: readonly FixtureEntry[]): FixtureEntry[][];
}

function pageAreas(plan: Plan, zones: readonly Zone[], fixtures: PageFixtures): PageAreas {
  const { w, d } = plan;
  const { taken, zoneOf } = fixtures;
  const floor = listOf<PlanItem>(plan.items).find((i) => i.kind === 'floor');
  const audience: Area = floor ? { key: -1, x: floor.x, y: floor.y, w: floor.w } : { key: -1, x: w / 2, y: 0.6 * d, w: 0.6 * w };
  const zoneAreas = new Map<number, Area>();
  for (const z of zones) {
    const xs = taken.filter((f) => zoneOf(f)?.id === z.id).map((f) => f.x * w);
    const width = xs.length ? Math.min(Math.max(3, audience.w), Math.max(3, Math.max(...xs) - Math.min(...xs) + 2)) : 3;
    zoneAreas.set(z.id, { key: z.id, x: z.x * w, y: z.y * d, w: width });
  }
  const areaOf = (f: FixtureEntry): Area => (zones.length > 0 ? zoneAreas.get(zoneOf(f)?.id ?? NaN) ?? audience : audience);
  const areaGroups = (list: readonly FixtureEntry[]): FixtureEntry[][] => {
    const groups = new Map<number, FixtureEntry[]>();
    for (const f of list) {
      const k = areaOf(f).key;
      if (!groups.has(k)) groups.set(k, []);
      groups.get(k)!.push(f);
    }
    return [...groups.values()];
  };
  return { areaOf, areaGroups };
}

/** The fixed positions of the movers: towards the area, crossed, fanned, above, and the stage and booth when the plan has them. */
function pageLayouts(plan: Plan): Layout[] {
  const { w, d } = plan;
  const items = listOf<PlanItem>(plan.items);
  const stage = items.find((i) => i.kind === 'stage');
  const booth = items.find((i) => i.kind === 'booth');
  const clampTo = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
  const layouts: Layout[] = [
    { name: 'Public', point: (_f, _i, _n, a) => ({ x: a.x, y: a.y }) },
    { name: 'Croisé', point: (f, _i, _n, a) => ({ x: clampTo(2 * a.x - f.x * w, a.x - a.w / 2, a.x + a.w / 2), y: a.y }) },
    { name: 'Éventail', point: (_f, i, n, a) => ({ x: a.x - a.w / 2 + ((i + 0.5) / n) * a.w, y: a.y }) },
    { name: 'Au-dessus du public', point: (f) => ({ x: f.x * w, y: d + 25 }) },
  ];
  if (stage) layouts.push({ name: 'Scène', point: () => ({ x: stage.x, y: stage.y + stage.d / 2 - 0.6 }) });
  if (booth) layouts.push({ name: 'DJ', point: () => ({ x: booth.x, y: booth.y }) });
  return layouts;
}

/** The beam fixtures, and the gobos of the first one with a gobo wheel (the page names its gobo scenes after them). */
interface BeamReference { beamFixtures: FixtureEntry[]; refProfile: Profile | undefined; gobos: { label: string; value: number }[] }

function beamReference(all: readonly FixtureEntry[]): BeamReference {
  const beamFixtures = members(all, 'beam');
  const reference = beamFixtures.find((f) => has(f, 'gobo'));
  const refProfile = reference ? profileOf(reference) : undefined;
  const refWheel = goboWheel(refProfile);
  const gobos = refWheel ? listOf<{ label: string; value: number }>(refWheel.slots).filter((s) => !isOpenLabel(s.label)) : [];
  return { beamFixtures, refProfile, gobos };
}

/** The two fixtures whose colours the matrix looks follow: the first two of a family that mixes colour, if any. */
function followPair(families: readonly Family[]): [number, number] | undefined {
  const lists = families
    .map((fam) => members(fam.fixtures, 'color').filter((f) => has(f, 'color') || canMixColor(profileOf(f))))
    .filter((l) => l.length > 0);
  const chosen =
    lists.find((l) => l.length >= 2 && l.every((f) => canMixColor(profileOf(f)))) ?? lists.find((l) => l.length >= 2) ?? lists[0];
  return chosen ? [chosen[0].id, (chosen[1] ?? chosen[0]).id] : undefined;
}

/** Scene values, effects and matrix looks; a builder given `into` writes over it (a later builder wins on a key). */
interface ValueBuilders {
  intensity(list: readonly FixtureEntry[], level: number, into?: Values): Values;
  colour(list: readonly FixtureEntry[], hex: Colour, into?: Values): Values;
  positions(list: readonly FixtureEntry[], layout: Layout, into?: Values): Values;
  beam(list: readonly FixtureEntry[], look: BeamLook, into?: Values): Values;
  effect(kind: string, list: readonly FixtureEntry[], beats: number, size: number): EffectSpec;
  /** One effect per area, so that the movers of each area move about it. */
  areaEffects(kind: string, list: readonly FixtureEntry[], beats: number, size: number): EffectSpec[];
  /** A matrix look, or nothing on a page without the matrix. */
  look(pattern: string, beats: number, o?: LookOptions): MatrixLook | undefined;
}

function valueBuilders(
  show: ShowDocument, plan: Plan, areas: PageAreas, style: PageStyle, matrix: boolean, pair: [number, number] | undefined,
): ValueBuilders {
  const { areaOf, areaGroups } = areas;
  const { P, T, beatFactor, sizeFactor } = style;
  const intensity = (list: readonly FixtureEntry[], level: number, into?: Values): Values =>
    fixtureValues(list, (_f, p) => {
      const v: Record<string, number> = { dimmer: level * 65535 };
      for (const a of ['strobe', 'shutter']) {
        const def = profileDefault(p, a);
        if (def !== undefined) v[a] = def;
      }
      return v;
    }, into);
  const colour = (list: readonly FixtureEntry[], hex: Colour, into?: Values): Values =>
    fixtureValues(list, (f, p, i) => colorRecord(p, typeof hex === 'string' ? hex : hex(f, i)), into);
  const aims = new Map<FixtureEntry, ReturnType<typeof fixtureAimSetup>>();
  const aimOf = (f: FixtureEntry) => {
    if (!aims.has(f)) aims.set(f, fixtureAimSetup(f, calibrationOf(show, f.id), plan));
    return aims.get(f);
  };
  const positions = (list: readonly FixtureEntry[], layout: Layout, into: Values = {}): Values => {
    for (const group of areaGroups(list)) {
      fixtureValues(group, (f, _p, i) => {
        const aim = aimOf(f);
        if (!aim) return undefined;
        const pt = layout.point(f, i, group.length, areaOf(f));
        return solvePanTilt(aim, pt.x, pt.y);
      }, into);
    }
    return into;
  };
  const beam = (list: readonly FixtureEntry[], look: BeamLook, into?: Values): Values =>
    fixtureValues(members(list, 'beam'), (_f, p) => {
      const focusDefault = profileDefault(p, 'focus') ?? 32767.5;
      const shift = look.frost ? (focusDefault >= 32767.5 ? -1 : 1) * 0.35 * 65535 : 0;
      return {
        gobo: goboValue(p, look.gobo),
        prism1: look.prism1 ? to16(200) : 0,
        prism2: look.prism2 ? to16(200) : 0,
        prismRot: look.rot ? to16(150) : 0,
        frost: look.frost ? to16(200) : 0,
        zoom: (look.zoom ?? 0.5) * 65535,
        zoomRot: look.multi === 'fixe' ? to16(84) : look.multi === 'tourne' ? to16(205) : 0,
        focus: focusDefault + shift,
      };
    }, into);
  const effect = (kind: string, list: readonly FixtureEntry[], beats: number, size: number): EffectSpec =>
    ({ kind, fixtures: list.map((f) => f.id), beats: Math.max(0.5, beats * beatFactor), size: Math.min(1, size * sizeFactor) }) as EffectSpec;
  const areaEffects = (kind: string, list: readonly FixtureEntry[], beats: number, size: number): EffectSpec[] =>
    areaGroups(list).map((g) => effect(kind, g, beats, size));
  const look = (pattern: string, beats: number, o: LookOptions = {}): MatrixLook | undefined => {
    if (!matrix) return undefined;
    const [a, c] = o.colors ?? [P, T];
    const l: MatrixLook = {
      pattern,
      colors: [rgbOf(a), rgbOf(c)],
      motion: o.motion ?? 'still',
      beats: Math.max(0.25, beats * beatFactor),
      size: o.size ?? 0.5,
      dir: o.dir ?? 'right',
      level: o.level ?? 1,
    };
    if (!o.free && pair) l.follow = [pair[0], pair[1]];
    return l;
  };
  return { intensity, colour, positions, beam, effect, areaEffects, look };
}

/** Everything the sections of one page share, with the builder they add their scenes and executors to. */
export interface PageContext extends PageFixtures, PageStyle, PageAreas, BeamReference, ValueBuilders {
  show: ShowDocument;
  b: AutoPageBuilder;
  zones: Zone[];
  zoned: boolean;
  /** The zone of a zone page, none for the general page. */
  target: Zone | undefined;
  general: boolean;
  matrix: boolean;
  layouts: Layout[];
}

export function pageContext(show: ShowDocument, options: AutoOptions, matrixAllowed: boolean): PageContext {
  const plan = planOf(show);
  const zones = zonesOf(show);
  const target = options.zone === undefined ? undefined : zoneById(show, options.zone);
  const matrix = matrixAllowed && !target;
  const fixtures = pageFixtures(show, target);
  const style = pageStyle(options);
  const areas = pageAreas(plan, zones, fixtures);
  const firstId = Math.max(0, ...listOf<Scene>(show.scenes).map((s) => (typeof s?.id === 'number' ? s.id : 0))) + 1;
  return {
    ...fixtures,
    ...style,
    ...areas,
    ...beamReference(fixtures.all),
    ...valueBuilders(show, plan, areas, style, matrix, followPair(fixtures.families)),
    show,
    b: new AutoPageBuilder(firstId, target),
    zones,
    zoned: zones.length > 0,
    target,
    general: !target,
    matrix,
    layouts: pageLayouts(plan),
  };
}
