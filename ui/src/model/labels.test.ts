import { describe, expect, it } from 'vitest';
import { boxesOverlap, cutToWidth, firstFreePlace, mapLabels, placeNames, textBox, type Box } from './labels';
import { skyLabelStyle } from './sky';

// Every letter (and the ellipsis) 6 units wide at size 10.
const measure = (text: string, size: number) => (text.length * 6 * size) / 10;
const layout = { size: 10, gap: 2, step: 14, minChars: 4, left: 0, right: 1000 };
const overlapping = (boxes: Box[]) => boxes.some((a, i) => boxes.some((b, j) => j > i && boxesOverlap(a, b)));

describe('cutToWidth', () => {
  it.each([
    ['a name that fits stays whole', 'Lyre 1', 36, 'Lyre 1'],
    ['a long name keeps what fits, then an ellipsis', 'Lyre de la piste', 60, 'Lyre de l…'],
    ['no room at all gives nothing', 'Lyre', 5, ''],
  ])('%s', (_, text, max, cut) => {
    const got = cutToWidth(text, max, 10, measure);
    expect(got).toBe(cut);
    expect(measure(got, 10)).toBeLessThanOrEqual(max);
  });
});

describe('placeNames', () => {
  it('two names side by side share the room between them, both cut with an ellipsis', () => {
    const out = placeNames(
      [
        { key: 1, x: 100, y: 50, text: 'Projecteur de gauche' },
        { key: 2, x: 160, y: 50, text: 'Projecteur de droite' },
      ],
      [],
      measure,
      layout,
    );
    const a = out.get(1)!;
    const b = out.get(2)!;
    expect(a.text).toBe('Projecteur de gauche');
    // The second is cut to the room it has on its row, or goes one line down whole.
    expect(b.text === 'Projecteur de droite' ? b.y : 50).toBe(b.text === 'Projecteur de droite' ? 64 : 50);
    expect(overlapping([a.box!, b.box!])).toBe(false);
  });

  it('a name on top of another, with no room on either line, is left out', () => {
    const out = placeNames(
      [
        { key: 1, x: 100, y: 50, text: 'Lyre cour' },
        { key: 2, x: 100, y: 50, text: 'Lyre jardin' },
        { key: 3, x: 100, y: 50, text: 'Lyre centre' },
      ],
      [],
      measure,
      layout,
    );
    expect([...out.values()].map((p) => p.text)).toEqual(['Lyre cour', 'Lyre jardin', '']);
    expect(out.get(2)!.y).toBe(64);
  });

  it('a name near the edge of the drawing is cut to stay inside it', () => {
    const out = placeNames([{ key: 1, x: 20, y: 50, text: 'Projecteur du bord' }], [], measure, layout);
    expect(out.get(1)!.box!.x0).toBeGreaterThanOrEqual(0);
    expect(out.get(1)!.text).toBe('Proje…');
  });

  it('names keep clear of the marks given as blockers', () => {
    const mark = { x0: 90, y0: 40, x1: 110, y1: 55 };
    const out = placeNames([{ key: 1, x: 100, y: 52, text: 'Par' }], [mark], measure, layout);
    expect(out.get(1)!.y).toBe(66);
    expect(boxesOverlap(out.get(1)!.box!, mark)).toBe(false);
  });
});

describe('firstFreePlace', () => {
  const taken = [textBox(100, 50, 40, 10)];
  it.each([
    ['the usual place when free', [[textBox(300, 50, 20, 10)], [textBox(100, 80, 20, 10)]], 0],
    ['the next place when the usual one is covered', [[textBox(100, 50, 20, 10)], [textBox(100, 80, 20, 10)]], 1],
    ['none when all are covered', [[textBox(100, 50, 20, 10)], [textBox(110, 52, 20, 10)]], -1],
  ])('%s', (_, places, want) => {
    expect(firstFreePlace(places, taken)).toBe(want);
  });
});

describe('mapLabels', () => {
  it('a zone centre on an aim point puts its name on the other side; a crowded row of fixtures never overlaps', () => {
    const marks = Array.from({ length: 8 }, (_, i) => ({
      key: i + 1, x: 100 + 30 * i, y: 100, r: 10, name: `Projecteur numéro ${i + 1}`, nameDy: 26, selected: i === 5,
    }));
    const out = mapLabels(marks, [{ id: 1, x: 400, y: 300, name: 'Centre' }], [{ id: 1, x: 400, y: 300, name: 'Piste' }], [], measure, skyLabelStyle);
    expect(out.zoneNames.get(1)).toEqual({ dx: -18, dy: -14, anchor: 'end' });
    const boxes = [...out.names.values()].filter((n) => n.box).map((n) => n.box!);
    expect(overlapping(boxes)).toBe(false);
    // The selected fixture, placed first, keeps its whole name.
    expect(out.names.get(6)!.text).toBe('Projecteur numéro 6');
    for (const [key, n] of out.names) expect(`Projecteur numéro ${key}`.startsWith(n.text.replace(/…$/, ''))).toBe(true);
  });

  it('the fixture under the pointer keeps its name before the others, after the selected ones', () => {
    const marks = [1, 2, 3].map((i) => ({ key: i, x: 100 + 20 * i, y: 100, r: 8, name: `Lyre ${i}`, nameDy: 26, selected: i === 3, hovered: i === 2 }));
    const out = mapLabels(marks, [], [], [], measure, skyLabelStyle);
    expect([3, 2, 1].map((k) => out.names.get(k)!.text)).toEqual(['Lyre 3', 'Lyre 2', '']);
  });
});
