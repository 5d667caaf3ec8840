import { describe, expect, it } from 'vitest';
import type { AimFixture } from '../api/types';
import { beamFloorPoint, buildAimSetup, fixtureAimSetup, panTiltToAngles, solvePanTilt } from './aim';
import { defaultPlan, type Plan } from './plan';
import { forgetShowProfiles, getProfile, registerProfiles } from './profiles';
import type { Fixture, ShowDocument } from './show';

const hanging: AimFixture = {
  id: 1, x: 5, y: 2, h: 3.05, panDeg: 540, tiltDeg: 270, panOff: 0, tiltOff: 0, panSign: 1, tiltSign: 1, panRef: 0,
  calibrated: true, measured: false, window: [0, 0, 0, 0],
};
const standing: AimFixture = { ...hanging, panSign: -1, tiltSign: -1, tiltOff: 180 };
const beam = (extra: Partial<Fixture> = {}): Fixture => ({
  id: 3, name: 'Lyre', profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: 1, x: 7.5 / 15, y: 2.5 / 9, ...extra,
});

describe('solvePanTilt', () => {
  it('aims a hanging head in front of it', () => {
    const { pan, tilt } = solvePanTilt(hanging, 5, 6.5);
    expect(pan).toBeCloseTo(32767.5, 9);
    const alpha = (Math.atan2(4.5, 3.05) * 180) / Math.PI;
    expect(alpha).toBeCloseTo(55.87, 2);
    expect(tilt).toBeCloseTo((0.5 + alpha / 270) * 65535, 9);
    expect(Math.round(tilt)).toBe(46329);
  });
  it('keeps the first candidate of a standing head aimed straight down, tilt at its end', () => {
    const { pan, tilt } = solvePanTilt(standing, 5, 2);
    expect(pan).toBeCloseTo(32767.5, 9);
    expect(tilt).toBe(65535);
  });
  it('turns round rather than panning half a turn for a target behind', () => {
    const { pan, tilt } = solvePanTilt(hanging, 5, 0);
    expect(pan).toBeCloseTo(32767.5, 9);
    const alpha = (Math.atan2(2, 3.05) * 180) / Math.PI;
    expect(tilt).toBeCloseTo((0.5 - alpha / 270) * 65535, 9);
  });
  it('clamps pan when no equivalent fits a narrow range', () => {
    const narrow = { ...hanging, panDeg: 90 };
    expect(solvePanTilt(narrow, 6, 2).pan).toBe(65535);
  });
  it('uses at least 0.1 m of height', () => {
    const floor = { ...hanging, h: 0 };
    const { tilt } = solvePanTilt(floor, 5, 2.1);
    expect(tilt).toBeCloseTo((0.5 + 45 / 270) * 65535, 6);
  });
});

describe('angles and floor points', () => {
  it('goes back from pan and tilt to the aimed point', () => {
    const { pan, tilt } = solvePanTilt(hanging, 7, 6);
    const p = beamFloorPoint(hanging, pan, tilt, { w: 10, d: 10, items: [] })!;
    expect(p.x).toBeCloseTo(0.7, 9);
    expect(p.y).toBeCloseTo(0.6, 9);
  });
  it('folds alpha and gives up on flat beams', () => {
    const tiltFor = (alpha: number) => (0.5 + alpha / 270) * 65535;
    expect(panTiltToAngles(hanging, 32767.5, tiltFor(-30))).toEqual({ theta: 180, alpha: expect.closeTo(30, 9) });
    const plan: Plan = { w: 10, d: 10, items: [] };
    expect(beamFloorPoint(hanging, 32767.5, tiltFor(84.01), plan)).toBeUndefined();
    expect(beamFloorPoint(hanging, 32767.5, tiltFor(84) - 1e-9, plan)).toBeDefined();
  });
});

describe('aim setup', () => {
  const plan = structuredClone(defaultPlan) as Plan;
  it('describes an uncalibrated head from its mount', () => {
    const a = fixtureAimSetup(beam(), undefined, plan)!;
    expect(a).toEqual({
      id: 3, x: 7.5, y: 2.5, h: 3.05, panDeg: 540, tiltDeg: 270, panOff: 0, tiltOff: 0, panSign: 1, tiltSign: 1, panRef: 0,
      calibrated: true, measured: false, window: [0, 0, 0, 0],
    });
    expect(Object.keys(a)).toEqual(['id', 'x', 'y', 'h', 'panDeg', 'tiltDeg', 'panOff', 'tiltOff', 'panSign', 'tiltSign', 'panRef', 'calibrated', 'measured', 'window']);
    const up = fixtureAimSetup(beam({ mount: { on: 0, face: 'left' } }), { tiltInv: true, panInv: true, window: [1, 2, 3, 4] }, plan)!;
    expect([up.panSign, up.tiltSign, up.tiltOff, up.panOff, up.h, up.window]).toEqual([1, 1, -180, -90, 0.35, [1, 2, 3, 4]]);
    expect(fixtureAimSetup(beam({ profile: 'shehds-spot-30w-rgb', mode: '7' }), undefined, plan)).toBeUndefined();
    expect(fixtureAimSetup(beam({ mode: 'x' }), undefined, plan)).toBeUndefined();
  });

  it('gives no setup for a head whose pan or tilt range is no positive number', () => {
    const base = getProfile('shehds-beam-350-17r')!;
    const cases: [string, Partial<typeof base>][] = [
      ['pan 0', { panDeg: 0 }], ['tilt -90', { tiltDeg: -90 }], ['pan NaN', { panDeg: Number.NaN }], ['tilt infinite', { tiltDeg: Infinity }],
    ];
    try {
      for (const [what, range] of cases) {
        forgetShowProfiles();
        registerProfiles([{ ...base, ...range, id: 'odd-range' }]);
        expect(fixtureAimSetup(beam({ profile: 'odd-range' }), undefined, plan), what).toBeUndefined();
      }
    } finally {
      forgetShowProfiles();
    }
  });
  it('applies the centre shot so that it maps back to its values', () => {
    const entry = { panC: 30000, tiltC: 50000, calX: 0.4, calY: 0.8 };
    const a = fixtureAimSetup(beam(), entry, plan)!;
    expect(a.measured).toBe(true);
    expect(a.panRef).toBeCloseTo((30000 / 65535 - 0.5) * 540, 9);
    const back = solvePanTilt(a, 0.4 * 15, 0.8 * 9);
    expect(back.pan).toBeCloseTo(30000, 6);
    expect(back.tilt).toBeCloseTo(50000, 6);
  });
  it('builds the setup of a show with homes and points in metres', () => {
    const show: ShowDocument = {
      version: 1,
      fixtures: [beam(), beam({ id: 4, profile: 'shehds-spot-30w-rgb', mode: '7' })],
      zones: [{ id: 2, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.5, fixtures: [3] }],
      calibration: { 3: { panC: 30000, tiltC: 50000, calX: 0.4, calY: 0.8 }, __proto__: { panC: 1 } } as unknown as Record<string, unknown>,
    };
    const s = buildAimSetup(show);
    expect(s.fixtures.map((f) => [f.id, f.home, f.measured])).toEqual([[3, 1002, true]]);
    expect(s.points).toEqual([{ id: 1, x: 7.5, y: 0.72 * 9 }, { id: 1002, x: 7.5, y: 4.5 }]);
  });
});
