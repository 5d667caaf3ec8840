import { describe, expect, it } from 'vitest';
import type { Tube } from '../api/types';
import { defaultPlan, type Plan } from './plan';
import { getProfile } from './profiles';
import type { Profile } from './profileTypes';
import { beamDirection, cameraHome, crowdSpots, fixedBodies, hashNoise, rayCapacity, stageUnder, tubeCaps, tubeLedPositions, tubeSegments } from './stage3d';

const plan = defaultPlan as Plan;
const close = (a: number[], b: number[]) => a.forEach((v, i) => expect(v).toBeCloseTo(b[i], 9));

describe('beamDirection', () => {
  it.each([
    [0, 0, [0, -1, 0]],
    [0, 90, [0, 0, 1]],
    [90, 90, [1, 0, 0]],
    [0, 180, [0, 1, 0]],
    [180, 45, [0, -Math.SQRT1_2, -Math.SQRT1_2]],
  ])('θ %d, α %d', (theta, alpha, want) => close(beamDirection(theta, alpha), want));
});

describe('rayCapacity', () => {
  const p = (extra: Partial<Profile>): Profile => ({ ...getProfile('starway-nanokolor')!, ...extra });
  it.each([
    ['a laser', p({ kind: 'laser' }), 17],
    ['an effect of 8 rays', p({ kind: 'effect', beam3d: { deg: 4, rays: 8 } }), 8 + 4 + 1],
    ['a plain par', p({}), 1],
    ['a head with a 3- and an 8-facet prism', p({ kind: 'spot', beam3d: { deg: 10, prisms: { prism1: 3, prism2: 8 } } }), 1 + 4 + 9],
    ['a multipoint with 30 lenses', p({ kind: 'effect', beam3d: { deg: 10, multipoint: true, lenses: Array(30).fill([0, 0]) } }), 1 + 7 + 24],
  ])('%s: %d slots', (_, profile, n) => expect(rayCapacity(profile as Profile)).toBe(n));
});

describe('the crowd', () => {
  it('stands on the dance floor, at most 90, with a DJ behind the booth on the stage', () => {
    const spots = crowdSpots(plan);
    const floor = plan.items.find((i) => i.kind === 'floor')!;
    const booth = plan.items.find((i) => i.kind === 'booth')!;
    const dj = spots[spots.length - 1];
    expect(dj).toEqual({ x: booth.x, y: 0.8, z: booth.y - booth.d / 2 - 0.35, scale: 1, rot: 0 });
    const people = spots.slice(0, -1);
    expect(people.length).toBeGreaterThan(10);
    expect(people.length).toBeLessThanOrEqual(90);
    for (const p of people) {
      expect(Math.abs(p.x - floor.x)).toBeLessThanOrEqual(floor.w / 2);
      expect(Math.abs(p.z - floor.y)).toBeLessThanOrEqual(floor.d / 2);
    }
  });
  it('hashNoise is the fractional part of its sine', () => {
    const v = Math.sin(127.1 * 3 + 311.7) * 43758.5453;
    expect(hashNoise(3)).toBeCloseTo(v - Math.floor(v), 12);
  });
});

describe('tubes in the scene', () => {
  const tubes: Tube[] = Array.from({ length: 26 }, (_, i) => ({ name: `T${i + 1}`, zone: 'matrix', pos: i + 1, led: 120, dir: i % 2 ? 'down' : 'up', universe: 0, address: 1 }));
  const wide: Plan = { w: 15, d: 9, items: [{ id: 1, kind: 'stage', name: 'Scène', x: 7.5, y: 2, w: 10, d: 3, h: 0.8, rot: 0 }] };
  it('26 tubes of 120 LEDs on a 10 m stage span 9 m and stand 1.2 m from 0.15 m above it', () => {
    const p = tubeLedPositions(tubes, wide);
    expect(p.length).toBe(3 * 26 * 120);
    const first = 0;
    const lastTube = 25 * 120;
    expect(p[3 * first]).toBeCloseTo(7.5 - 4.5 + 9 / 52, 6);
    expect(p[3 * lastTube]).toBeCloseTo(7.5 + 4.5 - 9 / 52, 6);
    expect(p[3 * first + 1]).toBeCloseTo(0.8 + 0.15 + 0.005, 6);
    expect(p[3 * 119 + 1]).toBeCloseTo(0.8 + 0.15 + 1.195, 6);
    // "down": LED 0 at the top.
    expect(p[3 * 120 + 1]).toBeCloseTo(0.8 + 0.15 + 1.195, 6);
    expect(p[3 * first + 2]).toBeCloseTo(2 - 1.5 + 0.35, 6);
  });
});

describe('tube bodies', () => {
  const room: Plan = { w: 12, d: 8, items: [] };
  const tube = (zone: Tube['zone'], pos: number, led: number, dir: Tube['dir'] = 'up'): Tube => ({ name: 'T', zone, pos, led, dir, universe: 0, address: 1 });
  it('apart tubes lie in slots along the front; their LEDs fill 92 % of the slot', () => {
    const tubes = [tube('apart', 1, 10), tube('apart', 2, 10, 'down')];
    const [a, b] = tubeSegments(tubes, room);
    // No stage: 0.6 × 12 = 7.2 m centred on the room's width, 1.6 m from the back wall.
    close(a.start, [6 - 3.6, 0.08, 1.6]);
    close(a.end, [6 - 3.6 + 0.92 * 3.6, 0.08, 1.6]);
    close(b.start, [6, 0.08, 1.6]);
    expect(tubeCaps(a)).toEqual([a.start, a.end]);
    const leds = tubeLedPositions(tubes, room);
    expect(leds[0]).toBeCloseTo(6 - 3.6 + (0.5 / 10) * 0.92 * 3.6, 5);
    // "down": LED 0 at the far end of its slot.
    expect(leds[30]).toBeCloseTo(6 + (9.5 / 10) * 0.92 * 3.6, 5);
  });
  it('an upright tube is capped just below its foot and above its top', () => {
    const [t] = tubeSegments([tube('matrix', 1, 50)], room);
    close(t.start, [6, 0.3, 0.6]);
    close(t.end, [6, 0.8, 0.6]);
    const [low, high] = tubeCaps(t);
    close(low, [6, 0.28, 0.6]);
    close(high, [6, 0.82, 0.6]);
  });
  it('follows a turned stage', () => {
    const turned: Plan = { w: 15, d: 9, items: [{ id: 1, kind: 'stage', name: 'Scène', x: 7.5, y: 4, w: 10, d: 3, h: 1, rot: 90 }] };
    const [t] = tubeSegments([tube('matrix', 1, 10)], turned);
    // Across a stage turned a quarter: its back edge runs along the room's depth.
    expect(t.start[0]).toBeCloseTo(7.5 + 1.5 - 0.35, 9);
    expect(t.start[2]).toBeCloseTo(4 - 4.5 + 4.5, 9);
  });
});

describe('fixed bodies', () => {
  it.each([
    ['a hanging moving head: yoke base and arm above the head', 'spot', true, false, true, [[0.36, 0.13, 0.3, 0.3], [0.34, 0.2, 0.05, 0.14]]],
    ['a standing moving head: below it', 'beam', true, false, false, [[0.36, 0.13, 0.3, -0.3], [0.34, 0.2, 0.05, -0.14]]],
    ['a moving-head part, scaled to 0.6', 'wash', true, true, true, [[0.216, 0.078, 0.18, 0.18], [0.204, 0.12, 0.03, 0.084]]],
    ['a spot without pan: a bracket', 'spot', false, false, true, [[0.06, 0.18, 0.2, 0.12]]],
    ['a par: a bracket', 'par', false, false, false, [[0.06, 0.18, 0.2, -0.12]]],
    ['a part of a bar: nothing', 'par', false, true, true, []],
    ['a strobe: its own panel', 'strobe', false, false, true, []],
    ['a fog machine: its own box', 'fog', false, false, false, []],
  ] as const)('%s', (_, kind, pan, part, hanging, want) => {
    const got = fixedBodies(kind, pan, part, hanging).map((b) => [...b.size, b.lift]);
    expect(got.length).toBe(want.length);
    got.forEach((g, i) => close(g, want[i] as unknown as number[]));
  });
});

describe('stageUnder', () => {
  it('finds the stage under a booth, turned as it is', () => {
    const stage = { id: 1, kind: 'stage' as const, name: 'Scène', x: 5, y: 3, w: 8, d: 2, h: 1, rot: 90 };
    // 3 m from the centre along the room's depth: outside the unturned stage, inside the turned one.
    const booth = { id: 2, kind: 'booth' as const, name: 'Régie', x: 5, y: 6, w: 1, d: 1, h: 1.4, rot: 0 };
    expect(stageUnder({ w: 10, d: 10, items: [stage, booth] }, booth)).toBe(stage);
    expect(stageUnder({ w: 10, d: 10, items: [{ ...stage, rot: 0 }, booth] }, booth)).toBeUndefined();
  });
});

describe('cameraHome', () => {
  it('faces the stage from 4 m beyond the dance floor', () => {
    const h = cameraHome(plan, undefined);
    expect(h.target).toEqual([7.5, 0.8 + 0.9, 2]);
    close(h.position, [7.5, 4.2, 6.5 + 2.25 + 4]);
  });
  it('without a dance floor stands 3.5 m beyond the first aim point; without a stage aims at the back', () => {
    const h = cameraHome({ w: 10, d: 8, items: [] }, { x: 5, y: 6 });
    expect(h.target).toEqual([5, 1.5, 0.5]);
    close(h.position, [5, 2.8, 9.5]);
  });
});
