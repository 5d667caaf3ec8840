// Where the names drawn on a plan go so that none covers another: a name
// that would land on one already placed is cut (ending with "…") to the room
// it has, or moved one line down, or left out; a lower label (an element's
// name under the fixtures) takes the first of its places that is free.
// Widths come from the caller's `measure`, so the model stays pure.

export interface Box { x0: number; y0: number; x1: number; y1: number }

/** Measures a text at a font size, in the drawing's units. */
export type Measure = (text: string, size: number) => number;

export const boxesOverlap = (a: Box, b: Box): boolean => a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;

/** The box of a text line whose baseline is at y, anchored at x (the font's whole height, as the page measures it). */
export function textBox(x: number, y: number, width: number, size: number, anchor: 'start' | 'middle' | 'end' = 'middle'): Box {
  const x0 = anchor === 'start' ? x : anchor === 'end' ? x - width : x - width / 2;
  return { x0, y0: y - 0.95 * size, x1: x0 + width, y1: y + 0.3 * size };
}

/** The longest start of `text` that, followed by "…", fits in `max`; the text itself when it fits. */
export function cutToWidth(text: string, max: number, size: number, measure: Measure): string {
  if (measure(text, size) <= max) return text;
  let lo = 0;
  let hi = text.length;
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (measure(`${text.slice(0, mid).trimEnd()}…`, size) <= max) lo = mid;
    else hi = mid - 1;
  }
  return lo === 0 ? '' : `${text.slice(0, lo).trimEnd()}…`;
}

interface NameLabel {
  key: number;
  /** Centre of the text line and its baseline. */
  x: number;
  y: number;
  text: string;
}

export interface PlacedName { text: string; y: number; box: Box | null }

interface NameLayout {
  size: number;
  /** Free space kept between two names. */
  gap: number;
  /** How far down the second line is. */
  step: number;
  /** The fewest letters a cut name keeps; fewer, and it moves or is left out. */
  minChars: number;
  /** The drawing's visible width: names stay inside it. */
  left: number;
  right: number;
}

/** The width left for a centred line at x between the boxes already taken on its row. */
function roomAt(x: number, row: Box, taken: readonly Box[], gap: number, o: NameLayout): number {
  let left = o.left;
  let right = o.right;
  for (const b of taken) {
    if (b.y0 >= row.y1 || row.y0 >= b.y1) continue;
    if (b.x1 <= x) left = Math.max(left, b.x1);
    else if (b.x0 >= x) right = Math.min(right, b.x0);
    else return 0;
  }
  return 2 * Math.max(0, Math.min(x - left, right - x) - gap);
}

/**
 * Places centred names in the order given (put the ones that matter first),
 * each kept clear of `blockers` (the marks) and of the names placed before it.
 * An empty text means the name is left out (its mark still tells it).
 */
export function placeNames(labels: readonly NameLabel[], blockers: readonly Box[], measure: Measure, o: NameLayout): Map<number, PlacedName> {
  const taken: Box[] = [...blockers];
  const out = new Map<number, PlacedName>();
  for (const l of labels) {
    let placed: PlacedName | null = null;
    for (const y of [l.y, l.y + o.step]) {
      const full = textBox(l.x, y, measure(l.text, o.size), o.size);
      const pad = { x0: full.x0 - o.gap, y0: full.y0, x1: full.x1 + o.gap, y1: full.y1 };
      if (full.x0 >= o.left && full.x1 <= o.right && !taken.some((b) => boxesOverlap(pad, b))) {
        placed = { text: l.text, y, box: full };
        break;
      }
      const cut = cutToWidth(l.text, roomAt(l.x, full, taken, o.gap, o), o.size, measure);
      if (cut.replace('…', '').length >= Math.min(o.minChars, l.text.length)) {
        placed = { text: cut, y, box: textBox(l.x, y, measure(cut, o.size), o.size) };
        break;
      }
    }
    placed ??= { text: '', y: l.y, box: null };
    if (placed.box) taken.push(placed.box);
    out.set(l.key, placed);
  }
  return out;
}

/** The first of a label's places whose boxes are all free, or -1. */
export function firstFreePlace(places: readonly (readonly Box[])[], taken: readonly Box[]): number {
  return places.findIndex((boxes) => boxes.every((b) => !taken.some((t) => boxesOverlap(b, t))));
}

export interface MapMark {
  key: number;
  x: number;
  y: number;
  /** Radius of the mark (its box blocks names). */
  r: number;
  /** The name drawn under it, and how far under; none for parts. */
  name?: string;
  nameDy: number;
  selected: boolean;
  /** Under the pointer: its name is kept before the others (after the selected ones). */
  hovered?: boolean;
}
export interface MapPoint { id: number; x: number; y: number; name: string }
export type ZonePlace = { dx: number; dy: number; anchor: 'start' | 'end' };

export interface MapLabels {
  names: Map<number, PlacedName>;
  /** Where each zone's name goes, beside its centre, clear of the aim point names. */
  zoneNames: Map<number, ZonePlace>;
  /** Everything drawn over the plan, for its own labels to keep clear of. */
  taken: Box[];
}

export interface MapLabelStyle {
  nameSize: number;
  pointSize: number;
  /** Aim point names start there from the point. */
  pointName: { dx: number; dy: number };
  /** Zone names: that offset, mirrored to the left, then `below` the centre on either side. */
  zoneName: { dx: number; dy: number; below: number };
  /** Half the size of an aim point or zone mark. */
  markR: number;
  gap: number;
  step: number;
  /** The drawing's visible width. */
  left: number;
  right: number;
}

/**
 * The labels of a drawing of the room: aim point names first (they never
 * move), zone names on the first free side of their centre, then fixture
 * names, the selected ones first, then the one under the pointer, cut or moved so that none covers another
 * or a mark. `extra` are further boxes already drawn (height lines).
 */
export function mapLabels(
  marks: readonly MapMark[], points: readonly MapPoint[], zones: readonly MapPoint[], extra: readonly Box[], measure: Measure, st: MapLabelStyle,
): MapLabels {
  const taken: Box[] = marks.map((m) => ({ x0: m.x - m.r, y0: m.y - m.r, x1: m.x + m.r, y1: m.y + m.r }));
  taken.push(...extra);
  for (const p of [...points, ...zones]) taken.push({ x0: p.x - st.markR, y0: p.y - st.markR, x1: p.x + st.markR, y1: p.y + st.markR });
  for (const p of points) taken.push(textBox(p.x + st.pointName.dx, p.y + st.pointName.dy, measure(p.name, st.pointSize), st.pointSize, 'start'));
  const z0 = st.zoneName;
  const places: ZonePlace[] = [
    { dx: z0.dx, dy: z0.dy, anchor: 'start' },
    { dx: -z0.dx, dy: z0.dy, anchor: 'end' },
    { dx: z0.dx, dy: z0.below, anchor: 'start' },
    { dx: -z0.dx, dy: z0.below, anchor: 'end' },
  ];
  const zoneNames = new Map<number, ZonePlace>();
  for (const z of zones) {
    const w = measure(z.name, st.pointSize);
    const boxes = places.map((p) => [textBox(z.x + p.dx, z.y + p.dy, w, st.pointSize, p.anchor)]);
    const i = Math.max(0, firstFreePlace(boxes, taken));
    zoneNames.set(z.id, places[i]);
    taken.push(boxes[i][0]);
  }
  const named = marks.filter((m) => m.name);
  const order = [...named.filter((m) => m.selected), ...named.filter((m) => !m.selected && m.hovered), ...named.filter((m) => !m.selected && !m.hovered)];
  const names = placeNames(
    order.map((m) => ({ key: m.key, x: m.x, y: m.y + m.nameDy, text: m.name! })),
    taken,
    measure,
    { size: st.nameSize, gap: st.gap, step: st.step, minChars: 4, left: st.left, right: st.right },
  );
  for (const n of names.values()) if (n.box) taken.push(n.box);
  return { names, zoneNames, taken };
}
