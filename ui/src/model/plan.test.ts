import { describe, expect, it } from 'vitest';
import {
  buildQuickPlan, carryPoint, defaultPlan, findMountItem, formatMetres, handleCursor, hangOf, itemSizeText, mountHeight, mountItemOf,
  newItemName, nextItemId, placeNewFixtures, planOf, pointAlongTruss, quickPlanDefaults, resizeItem, snapFixture, snapOntoItem,
  type Plan, type PlanItem, type PlacedFixture,
} from './plan';

const it_ = (id: number, kind: string, x: number, y: number, w: number, d: number, h: number, extra: Partial<PlanItem> = {}): PlanItem =>
  ({ id, kind, name: `${kind} ${id}`, x, y, w, d, h, rot: 0, ...extra });
const plan = (items: PlanItem[], w = 15, d = 9): Plan => ({ w, d, items });
const at = (p: Plan, x: number, y: number, mount?: PlacedFixture['mount']): PlacedFixture => ({ x: x / p.w, y: y / p.d, ...(mount ? { mount } : {}) });
const round = (v: number) => Math.round(v * 1e9) / 1e9;

describe('plan basics', () => {
  it('reads the default plan for a show without one', () => {
    const p = planOf({ version: 1, fixtures: [] });
    expect(p).toBe(defaultPlan);
    expect([p.w, p.d, p.items.map((i) => `${i.id}:${i.kind}:${i.name}`)]).toEqual([15, 9, ['1:floor:Piste de danse', '2:stage:Scène', '3:booth:Régie DJ', '4:truss:Structure 1']]);
    expect(Object.isFrozen(p.items[0])).toBe(true);
  });
  it('names new elements', () => {
    expect(newItemName(plan([]), 'truss')).toBe('Structure 1');
    expect(newItemName(plan([]), 'stage')).toBe('Scène');
    expect(newItemName(plan([{ ...it_(1, 'stage', 0, 0, 1, 1, 1), name: 'Scène' }]), 'stage')).toBe('Scène 1');
    expect(newItemName(plan([{ ...it_(1, 'totem', 0, 0, 1, 1, 1), name: 'Totem 1' }, { ...it_(2, 'totem', 0, 0, 1, 1, 1), name: 'Totem 3' }]), 'totem')).toBe('Totem 2');
    expect(nextItemId(plan([it_(4, 'stage', 0, 0, 1, 1, 1), it_(2, 'stage', 0, 0, 1, 1, 1)]))).toBe(5);
    expect(nextItemId(plan([]))).toBe(1);
  });
  it('writes lengths with a decimal comma', () => {
    expect([formatMetres(10), formatMetres(7.5), formatMetres(0.125)]).toEqual(['10 m', '7,5 m', '0,13 m']);
    expect(itemSizeText(defaultPlan.items[3])).toBe('10 m · à 3,5 m');
    expect(itemSizeText(defaultPlan.items[1])).toBe('10 × 3 m · 0,8 m de haut');
    expect(itemSizeText(it_(1, 'truss', 0, 0, 3, 3, 3.5, { shape: 'circle' }))).toBe('Ø 3 m · à 3,5 m');
    expect(itemSizeText(it_(1, 'totem', 0, 0, 0.5, 0.5, 2.5))).toBe('2,5 m de haut');
  });
});

describe('mounts', () => {
  const truss = it_(1, 'truss', 7.5, 2.5, 10, 0.3, 3.5, { shape: 'line' });
  const stage = it_(2, 'stage', 7.5, 2, 10, 3, 0.8);
  const p = plan([stage, truss]);
  it('finds the carrier within the tolerances', () => {
    expect(findMountItem(p, { x: 7.5, y: 2.9 })?.id).toBe(1);
    expect(findMountItem(p, { x: 7.5, y: 2.91 })?.id).toBe(2);
    expect(findMountItem(plan([truss]), { x: 7.5, y: 2.91 })).toBeUndefined();
    const booth = it_(3, 'booth', 7.5, 1, 2, 0.8, 1.9);
    expect(findMountItem(plan([stage, booth]), { x: 7.5, y: 1 })?.id).toBe(3);
    const t2 = { ...truss, id: 5, y: 3.3 };
    expect(findMountItem(plan([truss, t2]), { x: 7.5, y: 2.9 })?.id).toBe(1);
  });
  it('reads hanging and head heights', () => {
    const cases: [Plan, PlacedFixture, string, number][] = [
      [p, at(p, 7.5, 2.5), 'down', 3.05],
      [p, at(p, 7.5, 2.5, { hang: 'up' }), 'up', 3.95],
      [p, at(p, 7.5, 2.5, { on: 0 }), 'up', 0.35],
      [p, at(p, 7.5, 2.5, { on: 99 }), 'down', 3.05],
      [p, at(p, 7.5, 1, {}), 'up', 1.15],
      [p, at(p, 7.5, 2.5, { z: 2 }), 'down', 2],
      [plan([{ ...truss, h: 0.5 }]), at(p, 7.5, 2.5), 'down', 0.3],
      [plan([it_(1, 'totem', 3, 3, 0.5, 0.5, 2.5)]), at(p, 3.2, 3), 'up', 2.85],
    ];
    for (const [pl, f, hang, h] of cases) {
      expect(hangOf(pl, f)).toBe(hang);
      expect(round(mountHeight(pl, f))).toBe(h);
    }
    expect(mountItemOf(plan([it_(7, 'floor', 7.5, 2.5, 5, 5, 0), truss]), at(p, 7.5, 2.5, { on: 7 }))?.id).toBe(1);
  });
  it('snaps dropped fixtures', () => {
    const r = (q: { x: number; y: number }) => [round(q.x), round(q.y)];
    expect(r(snapFixture(p, { x: 7.61, y: 2.6 }))).toEqual([7.5, 2.5]);
    expect(r(snapFixture(p, { x: 12.4, y: 2.6 }))).toEqual([12.5, 2.5]);
    expect(r(snapFixture(p, { x: 7.61, y: 2.6 }, true))).toEqual([7.61, 2.5]);
    const totem = plan([it_(1, 'totem', 3, 6, 0.5, 0.5, 2.5)]);
    expect(r(snapFixture(totem, { x: 3.55, y: 6 }, true))).toEqual([3, 6]);
    expect(r(snapFixture(totem, { x: 5.13, y: 7.87 }))).toEqual([5.25, 7.75]);
    expect(r(snapFixture(totem, { x: 16, y: -1 }))).toEqual([15, 0]);
    const ring = plan([it_(1, 'truss', 7.5, 4.5, 4, 4, 3.5, { shape: 'circle' })]);
    const q = snapFixture(ring, { x: 7.5 + 2 * Math.cos(0.3), y: 4.5 + 2 * Math.sin(0.3) });
    expect(round(Math.atan2(q.y - 4.5, q.x - 7.5) * (180 / Math.PI))).toBe(15);
  });
  it('puts fixtures on a named support', () => {
    const s = it_(2, 'stage', 5, 5, 4, 2, 1);
    expect(snapOntoItem(s, { x: 0, y: 5 })).toEqual({ x: 3.3, y: 5 });
    expect(snapOntoItem(it_(3, 'totem', 1, 1, 0.5, 0.5, 2), { x: 9, y: 9 })).toEqual({ x: 1, y: 1 });
  });
  it('carries points through a move, a turn and a stretch', () => {
    const a = it_(1, 'stage', 5, 5, 4, 2, 1);
    const b = { ...a, x: 6, w: 8, d: 4, rot: 90 };
    const q = carryPoint(a, b, { x: 6, y: 5.5 });
    expect([round(q.x), round(q.y)]).toEqual([5, 7]);
    const line = it_(2, 'truss', 5, 5, 4, 0.3, 3, { shape: 'line' });
    const q2 = carryPoint(line, { ...line, w: 8, d: 0.6 }, { x: 6, y: 5.1 });
    expect([round(q2.x), round(q2.y)]).toEqual([7, 5.1]);
  });
});

describe('resizing', () => {
  const stage = it_(1, 'stage', 5, 5, 6, 4, 1);
  it('keeps the opposite edge in place', () => {
    expect(resizeItem(stage, 'e', { x: 3.3, y: 0 })).toEqual({ x: 5.25, y: 5, w: 6.5, d: 4 });
    expect(resizeItem(stage, 'e', { x: -5, y: 0 })).toEqual({ x: 2.5, y: 5, w: 1, d: 4 });
    const fine = resizeItem(stage, 'e', { x: 3.337, y: 0 }, true);
    expect(round(fine.w)).toBe(6.34);
    const turned = resizeItem({ ...stage, rot: 90 }, 'e', { x: 3.3, y: 0 });
    expect([round(turned.x), round(turned.y), turned.w]).toEqual([5, 5.25, 6.5]);
  });
  it('keeps the proportion of a corner drag', () => {
    const r = resizeItem(stage, 'se', { x: 4.5, y: 2.2 }, false, true);
    expect([r.w, r.d]).toEqual([7.5, 5]);
    expect([r.x, r.y]).toEqual([5.75, 5.5]);
  });
  it('handles rings and T trusses', () => {
    expect(resizeItem(it_(1, 'truss', 5, 5, 3, 3, 3, { shape: 'circle' }), 'e', { x: 0.1, y: 0 })).toEqual({ x: 5, y: 5, w: 1, d: 1 });
    const t = it_(2, 'truss', 5, 5, 4, 2, 3, { shape: 't' });
    expect(resizeItem(t, 's', { x: 0, y: 2 })).toEqual({ x: 5, y: 5.5, w: 4, d: 3 });
  });
  it('chooses resize cursors', () => {
    expect(handleCursor('e', 90)).toBe('ns-resize');
    expect(handleCursor('n', 45)).toBe('nesw-resize');
    expect(handleCursor('se', 0)).toBe('nwse-resize');
    expect(handleCursor('w', -180)).toBe('ew-resize');
  });
});

describe('placing new fixtures', () => {
  it('walks trusses', () => {
    const grid = it_(1, 'truss', 5, 5, 4, 2, 3, { shape: 'grid' });
    expect(pointAlongTruss(grid, 0)).toEqual({ x: 3, y: 4 });
    expect(pointAlongTruss(grid, 0.5)).toEqual({ x: 7, y: 6 });
    const ring = pointAlongTruss(it_(2, 'truss', 5, 5, 4, 4, 3, { shape: 'circle' }), 0);
    expect([round(ring.x), round(ring.y)]).toEqual([5, 3]);
  });
  it('spreads fixtures along the emptiest truss', () => {
    const line = it_(1, 'truss', 5, 2, 8, 0.3, 3.5, { shape: 'line' });
    const p = plan([line], 10, 10);
    expect(placeNewFixtures(p, [], 4).map((q) => round(q.x))).toEqual([0.2, 0.4, 0.6, 0.8]);
    const one = placeNewFixtures(p, [at(p, 5, 2)], 1);
    expect([round(one[0].x), round(one[0].y)]).toEqual([0.3, 0.2]);
  });
  it('lines fixtures up across an empty room', () => {
    const p = plan([], 10, 10);
    const out = placeNewFixtures(p, [], 3);
    out.forEach((q, k) => {
      expect(q.x).toBeCloseTo(0.18 + ((k + 0.5) * 0.64) / 3, 12);
      expect(q.y).toBeCloseTo(0.3, 12);
    });
  });
  it('fills free totems first, then a row before the stage', () => {
    const p = plan([it_(1, 'stage', 5, 2, 4, 2, 1), it_(2, 'totem', 1, 1, 0.5, 0.5, 2)], 10, 10);
    const out = placeNewFixtures(p, [], 3);
    expect(out.map((q) => [round(q.x), round(q.y)])).toEqual([[0.1, 0.1], [0.4, 0.35], [0.6, 0.35]]);
  });
});

describe('quick plan', () => {
  const fixtures = (n: number): PlacedFixture[] => Array.from({ length: n }, (_, i) => ({ id: i + 1, x: 0, y: 0 }));
  it('builds the default quick plan', () => {
    const q = buildQuickPlan(quickPlanDefaults, fixtures(4));
    expect(q.plan.items.map((i) => [i.id, i.kind, i.name, i.w, round(i.d), round(i.h), round(i.x), round(i.y)])).toEqual([
      [1, 'stage', 'Scène', 8, 4, 0.8, 7.5, 2.5],
      [2, 'booth', 'Régie DJ', 2, 0.8, 1.9, 7.5, 3.7],
      [3, 'floor', 'Piste de danse', 10, 3.1, 0, 7.5, 6.65],
      [4, 'truss', 'Structure 1', 8, 0.3, 3.5, 7.5, 4.2],
      [5, 'totem', 'Totem 1', 0.5, 0.5, 2.5, 2.7, 4],
      [6, 'totem', 'Totem 2', 0.5, 0.5, 2.5, 12.3, 4],
    ]);
    expect([q.plan.w, q.plan.d]).toEqual([15, 9]);
    expect(q.plan.items[3].shape).toBe('line');
    expect([...q.placed.keys()]).toEqual([1, 2, 3, 4]);
    expect(round(q.placed.get(1)!.x * 15)).toBe(4.5);
    expect(round(q.placed.get(1)!.y * 9)).toBe(4.2);
    expect(q.placed.get(1)!.mount).toEqual({ face: 'front' });
    expect(round(q.center.y)).toBe(round(6.65 / 9));
  });
  it('falls back to totems and keeps fixtures when asked', () => {
    const q = buildQuickPlan({ ...quickPlanDefaults, truss: 'none', totems: 2, lights: 'truss' }, fixtures(3));
    expect(round(q.placed.get(3)!.x * 15)).toBe(3);
    expect(round(q.placed.get(2)!.x * 15)).toBe(12.3);
    expect(buildQuickPlan({ ...quickPlanDefaults, lights: 'keep' }, fixtures(3)).placed.size).toBe(0);
  });
});
