import { describe, expect, it } from 'vitest';
import { itemsInDrawingOrder, placePlanLabels, zigzagPath } from './PlanLayer';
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

describe('labels of the elements', () => {
  const booth = { id: 3, kind: 'booth', name: 'Régie DJ', x: 7.5, y: 3, w: 2, d: 0.8, h: 1.9, rot: 0 } as PlanItem;
  const truss = { id: 4, kind: 'truss', name: 'Structure 1', x: 7.5, y: 3.55, w: 10, d: 0.3, h: 3.5, rot: 0, shape: 'line' } as PlanItem;

  it('a truss label that would cover the booth name moves below the truss; both stay whole', () => {
    const out = placePlanLabels(itemsInDrawingOrder([truss, booth]), 'edit', []);
    expect(out.get(3)).toMatchObject({ faded: false, texts: [{ text: 'Régie DJ', y: 309 }] });
    expect(out.get(4)).toMatchObject({ faded: false, texts: [{ text: 'Structure 1', y: 355 + 35 + 40 }] });
  });

  it('in the sky, "DJ" steps aside from a fixture standing on the booth, and fades when it has nowhere to go', () => {
    const mark = { x0: 735, y0: 285, x1: 765, y1: 315 };
    expect(placePlanLabels([booth], 'sky', [mark]).get(3)).toMatchObject({ faded: false, texts: [{ text: 'DJ', anchor: 'start', x: 660 }] });
    const everywhere = { x0: 0, y0: 0, x1: 1500, y1: 900 };
    expect(placePlanLabels([booth], 'sky', [everywhere]).get(3)).toMatchObject({ faded: true, texts: [{ text: 'DJ', x: 750, y: 307 }] });
  });

  it('in the sky, "DJ" never steps onto a truss, and grows to the least size asked', () => {
    const onTruss = { ...truss, y: 2.5 };
    // Its usual place and the two sides are taken: above the booth would be on the truss, so it goes below.
    const row = { x0: 640, y0: 280, x1: 860, y1: 315 };
    const out = placePlanLabels(itemsInDrawingOrder([onTruss, booth]), 'sky', [row], 30).get(3)!;
    expect(out).toMatchObject({ faded: false, texts: [{ text: 'DJ', x: 750, y: 340 + 24, size: 30 }] });
  });

  it('a turned element keeps its usual place', () => {
    const turned = { ...truss, rot: 30 };
    expect(placePlanLabels([booth, turned], 'edit', []).get(4)).toMatchObject({ faded: false, texts: [{ y: 355 - 35 - 20 }] });
  });
});
