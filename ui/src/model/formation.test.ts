import { describe, expect, it } from 'vitest';
import type { AimFixture } from '../api/types';
import { solvePanTilt } from './aim';
import { applyFormation, floorPointOf, formationMiddle, padGeometry, padPoint, padToRoom, takeSnapshot, type Participant } from './formation';

const head = (id: number, x: number): AimFixture => ({
  id, x, y: 2, h: 3, panDeg: 540, tiltDeg: 270, panOff: 0, tiltOff: 0, panSign: 1, tiltSign: 1, panRef: 0,
  calibrated: true, measured: false, window: [0, 0, 0, 0],
});
const aimedAt = (a: AimFixture, x: number, y: number): Participant => ({ id: a.id, setup: a, ...solvePanTilt(a, x, y) });

describe('floorPointOf', () => {
  it('finds the point a head was aimed at', () => {
    const p = floorPointOf(head(1, 4), solvePanTilt(head(1, 4), 6, 5).pan, solvePanTilt(head(1, 4), 6, 5).tilt);
    expect(p.x).toBeCloseTo(6, 6);
    expect(p.y).toBeCloseTo(5, 6);
  });
  it('a head pointing up lands as if 80° from straight down', () => {
    const a = head(1, 4);
    const up = floorPointOf(a, 32767.5, 65535);
    const r = 3 * Math.tan((80 * Math.PI) / 180);
    expect(Math.hypot(up.x - 4, up.y - 2)).toBeCloseTo(r, 6);
  });
});

describe('formation', () => {
  const parts = [aimedAt(head(1, 2), 3, 6), aimedAt(head(2, 8), 7, 6), aimedAt(head(3, 5), 5, 8)];
  const landing = (map: Record<number, { pan: number; tilt: number }>) =>
    parts.map((p) => floorPointOf(p.setup, map[p.id].pan, map[p.id].tilt));

  it('moves the whole formation under the target, keeping its shape', () => {
    const snap = takeSnapshot(parts)!;
    expect(snap.centre.x).toBeCloseTo(5, 6);
    expect(snap.centre.y).toBeCloseTo(20 / 3, 6);
    const pts = landing(applyFormation(parts, snap, { x: 6, y: 5 }, 1));
    expect(pts[0].x).toBeCloseTo(4, 4);
    expect(pts[1].x).toBeCloseTo(8, 4);
    expect(pts[2].y).toBeCloseTo(5 + 8 - 20 / 3, 4);
  });

  it.each([
    [0, [[5, 20 / 3], [5, 20 / 3], [5, 20 / 3]]],
    [2, [[1, 6 - 2 / 3], [9, 6 - 2 / 3], [5, 20 / 3 + 8 / 3]]],
  ])('a spread of %d × aims at the middle or doubles the distances', (k, want) => {
    const snap = takeSnapshot(parts)!;
    const pts = landing(applyFormation(parts, snap, snap.centre, k));
    pts.forEach((p, i) => {
      expect(p.x).toBeCloseTo(want[i][0], 4);
      expect(p.y).toBeCloseTo(want[i][1], 4);
    });
  });

  it('one fixture: the spread changes nothing, the drag moves its point', () => {
    const one = [parts[0]];
    const snap = takeSnapshot(one)!;
    const [p] = [floorPointOf(one[0].setup, applyFormation(one, snap, snap.centre, 0)[1].pan, applyFormation(one, snap, snap.centre, 0)[1].tilt)];
    expect(p.x).toBeCloseTo(3, 4);
    const moved = applyFormation(one, snap, { x: 4, y: 7 }, 1)[1];
    const q = floorPointOf(one[0].setup, moved.pan, moved.tilt);
    expect(q.x).toBeCloseTo(4, 4);
    expect(q.y).toBeCloseTo(7, 4);
  });

  it('nothing without participants or without a snapshot', () => {
    expect(takeSnapshot([])).toBeNull();
    expect(formationMiddle([])).toBeNull();
    expect(applyFormation(parts, null, { x: 1, y: 1 }, 1)).toEqual({});
  });
});

describe('pad geometry', () => {
  const plan = { w: 15, d: 9, items: [] };
  it('centres the room in the pad, at least 1 px per metre', () => {
    const pg = padGeometry(180, 120, plan);
    expect(pg.g).toBeCloseTo(172 / 15, 9);
    expect(pg.left).toBeCloseTo(4, 9);
    expect(pg.top).toBeCloseTo((120 - 9 * pg.g) / 2, 9);
    expect(padGeometry(4, 4, plan).g).toBe(1);
  });
  it('a press outside the room counts on its edge', () => {
    const pg = padGeometry(180, 120, plan);
    expect(padToRoom(pg, -50, 500)).toEqual({ x: 0, y: 9 });
    const q = padPoint(pg, { x: 6, y: 3 });
    const back = padToRoom(pg, q.left, q.top);
    expect(back.x).toBeCloseTo(6, 9);
    expect(back.y).toBeCloseTo(3, 9);
  });
});
