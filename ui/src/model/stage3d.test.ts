import { describe, expect, it } from 'vitest';
import type { Tube } from '../api/types';
import { defaultPlan, type Plan } from './plan';
import { getProfile } from './profiles';
import type { Profile } from './profileTypes';
import { beamDirection, cameraHome, crowdSpots, hashNoise, rayCapacity, tubeLedPositions } from './stage3d';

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
