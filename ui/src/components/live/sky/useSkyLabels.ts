// The names of the sky view, placed together so that none is drawn over
// another or over a mark, at sizes read from the view's size on the screen.
import { useLayoutEffect, useMemo, useState, type RefObject } from 'react';
import type { Box, MapLabels, MapLabelStyle, MapMark } from '../../../model/labels';
import { barCentre, nameDyAt, skyLabels, skyLabelStyleAt, VIEW_W, type SkyGeometry } from '../../../model/sky';
import { isPartEntry, pointsOf, zonesOf, type ShowDocument } from '../../../model/show';
import { textWidth } from '../../textWidth';
import type { Pos } from './useSkyGestures';
import type { SkyRig } from './useSkyRig';

interface SkyLabels {
  /** Screen pixels per view unit, 0 until measured. */
  pxPerUnit: number;
  style: MapLabelStyle;
  labels: MapLabels;
  /** What the plan's own labels keep off, in the plan's units. */
  planAvoid: Box[];
}

/**
 * `preview` holds the places of fixtures being dragged; `hovered` is the
 * fixture (or bar, by minus its id) under the pointer, whose name is kept
 * before the others.
 */
export function useSkyLabels(
  svgRef: RefObject<SVGSVGElement>, geo: SkyGeometry, show: ShowDocument, rig: SkyRig, preview: Map<number, Pos> | null, hovered: number | null,
): SkyLabels {
  const { entries, bars, sel } = rig;
  // Screen pixels per view unit (0 until measured), so that no name is drawn too small to read.
  const [pxPerUnit, setPxPerUnit] = useState(0);
  useLayoutEffect(() => {
    const svg = svgRef.current;
    if (!svg) return;
    const measure = () => {
      const r = svg.getBoundingClientRect();
      setPxPerUnit(r.width > 0 && r.height > 0 ? Math.min(r.width / VIEW_W, r.height / geo.H) : 0);
    };
    measure();
    const watch = new ResizeObserver(measure);
    watch.observe(svg);
    return () => watch.disconnect();
  }, [geo.H]);
  const style = useMemo(() => skyLabelStyleAt(pxPerUnit), [pxPerUnit]);
  const labels = useMemo(() => {
    const marks: MapMark[] = entries.map((e) => {
      const p = preview?.get(e.id) ?? e;
      const part = isPartEntry(e);
      return { key: e.id, x: VIEW_W * p.x, y: geo.H * p.y, r: part ? 7 : 11, name: part ? undefined : e.name, nameDy: nameDyAt(26, style), selected: sel.has(e.id), hovered: hovered === e.id };
    });
    for (const { f, parts } of bars) {
      const c = barCentre(f, parts, preview);
      const all = parts.length > 0 && parts.every((p) => sel.has(p.id));
      marks.push({ key: -f.id, x: VIEW_W * c.x, y: geo.H * c.y, r: 9, name: f.name, nameDy: nameDyAt(30, style), selected: all, hovered: hovered === -f.id });
    }
    const at = (p: { id: number; name: string; x: number; y: number }) => ({ id: p.id, name: p.name, x: VIEW_W * p.x, y: geo.H * p.y });
    return skyLabels(marks, pointsOf(show).map(at), zonesOf(show).map(at), (text, size) => textWidth(text, size, 700), style);
  }, [entries, bars, preview, sel, show, geo.H, style, hovered]);
  const planAvoid = useMemo(() => {
    const k = 100 / geo.unit;
    return labels.taken.map((b) => ({ x0: b.x0 * k, y0: b.y0 * k, x1: b.x1 * k, y1: b.y1 * k }));
  }, [labels, geo.unit]);
  return { pxPerUnit, style, labels, planAvoid };
}
