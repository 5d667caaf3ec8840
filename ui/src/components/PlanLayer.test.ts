import { expect, it } from 'vitest';
import { itemsInDrawingOrder, zigzagPath } from './PlanLayer';
import type { PlanItem } from '../model/plan';

it('a truss web zigzags 12 units either side of its segment', () => {
  expect(zigzagPath(100, 0, 160, 0)).toBe('M100.0 -12.0L130.0 12.0L160.0 -12.0');
  expect(zigzagPath(0, 0, 0.5, 0)).toBe('');
});

it('elements are drawn floors first and trusses last, in plan order within a kind', () => {
  const it = (id: number, kind: string) => ({ id, kind, name: '', x: 0, y: 0, w: 1, d: 1, h: 0, rot: 0 }) as PlanItem;
  const order = itemsInDrawingOrder([it(1, 'truss'), it(2, 'stage'), it(3, 'floor'), it(4, 'totem'), it(5, 'stage'), it(6, 'booth')]);
  expect(order.map((i) => i.id)).toEqual([3, 2, 5, 6, 4, 1]);
});
