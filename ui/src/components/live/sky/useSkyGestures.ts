// The sky view's pointer gestures: a click or a band selects fixtures, a drag
// moves them (in programming mode), or an aim point or a zone centre; a right
// click opens the fixtures' menu; the hovered fixture is followed.
import { useCallback, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { bandSelection, dragStarted, movePreview, VIEW_W, type SkyGeometry } from '../../../model/sky';
import { expandFixtures, fixtureAndPartIds, isPartId, parentFixtureId, pointsOf, zonesOf, type FixtureEntry, type ShowDocument } from '../../../model/show';
import { useProgrammerStore } from '../../../stores/programmerStore';
import { useShowStore } from '../../../stores/showStore';
import { useUiStore } from '../../../stores/uiStore';

export type Pos = { x: number; y: number };
type Rect = { x0: number; y0: number; x1: number; y1: number };

interface Drag {
  kind: 'move' | 'point' | 'zone' | 'band';
  x0: number;
  y0: number;
  moved: boolean;
  additive: boolean;
  start: Map<number, Pos>;
  point: number;
}

type SvgPointer = ReactPointerEvent<SVGSVGElement>;

interface SkyGestures {
  /** Where the dragged fixtures would go, while they are dragged. */
  preview: Map<number, Pos> | null;
  /** The selection band, in room fractions, while it is drawn. */
  band: Rect | null;
  menu: { ids: number[]; x: number; y: number } | null;
  closeMenu: () => void;
  /** The fixture (or bar, by minus its id) under the pointer. */
  hovered: number | null;
  handlers: {
    onPointerDown(ev: SvgPointer): void;
    onPointerMove(ev: SvgPointer): void;
    onPointerUp(): void;
    onPointerCancel(): void;
    onPointerOver(ev: SvgPointer): void;
    onPointerLeave(): void;
    onContextMenu(ev: ReactMouseEvent): void;
  };
}

/** Turns a pointer position into room fractions through the SVG's screen transform ((0, 0) without one). */
function roomPoint(svg: SVGSVGElement, clientX: number, clientY: number, geo: SkyGeometry): Pos {
  const m = svg.getScreenCTM();
  if (!m) return { x: 0, y: 0 };
  const p = new DOMPoint(clientX, clientY).matrixTransform(m.inverse());
  return { x: p.x / VIEW_W, y: p.y / geo.H };
}

export function useSkyGestures(svgRef: RefObject<SVGSVGElement>, geo: SkyGeometry, show: ShowDocument, byId: ReadonlyMap<number, FixtureEntry>): SkyGestures {
  const [preview, setPreview] = useState<Map<number, Pos> | null>(null);
  const [band, setBand] = useState<Rect | null>(null);
  const [menu, setMenu] = useState<{ ids: number[]; x: number; y: number } | null>(null);
  // Stable, so that the menu keeps its key listener across the redraws of every live reply.
  const closeMenu = useCallback(() => setMenu(null), []);
  const drag = useRef<Drag | null>(null);
  const [hovered, setHovered] = useState<number | null>(null);

  const store = () => useShowStore.getState();
  const picks = () => useProgrammerStore.getState();
  const pos = (e: { clientX: number; clientY: number }) => (svgRef.current ? roomPoint(svgRef.current, e.clientX, e.clientY, geo) : { x: 0, y: 0 });
  const startsOf = (ids: readonly number[]) => {
    const m = new Map<number, Pos>();
    for (const id of ids) {
      const e = byId.get(id);
      if (e) m.set(id, { x: e.x, y: e.y });
    }
    return m;
  };

  const onPointerDown = (ev: SvgPointer) => {
    const target = ev.target as Element;
    const additive = ev.shiftKey || ev.ctrlKey || ev.metaKey;
    const mark = target.closest('[data-fixture]');
    const bar = target.closest('[data-bar]');
    const point = target.closest('.aimpt');
    const zone = target.closest('.zonept');
    const onItem = mark || bar || point || zone;
    if (onItem && ev.button !== 0) return;
    if (!onItem && ev.button !== 0) return;
    const p = pos(ev);
    const base = { x0: p.x, y0: p.y, moved: false, additive, start: new Map<number, Pos>(), point: 0 };
    if (mark) {
      const id = Number(mark.getAttribute('data-fixture'));
      let ids = picks().selected;
      if (additive) {
        picks().select([id], 'toggle');
        ids = picks().selected;
      } else if (!ids.includes(id)) {
        picks().select([id]);
        ids = [id];
      }
      drag.current = { ...base, kind: 'move', start: startsOf(ids) };
    } else if (bar) {
      const parts = fixtureAndPartIds(show, Number(bar.getAttribute('data-bar')));
      const cur = picks().selected;
      const ids = additive ? [...cur, ...parts.filter((id) => !cur.includes(id))] : parts;
      picks().select(ids);
      drag.current = { ...base, kind: 'move', start: startsOf(ids) };
    } else if (point) {
      drag.current = { ...base, kind: 'point', point: Number(point.getAttribute('data-point')) };
    } else if (zone) {
      drag.current = { ...base, kind: 'zone', point: Number(zone.getAttribute('data-zone')) };
    } else {
      drag.current = { ...base, kind: 'band' };
    }
    ev.currentTarget.setPointerCapture?.(ev.pointerId);
    ev.stopPropagation();
  };

  const onPointerMove = (ev: SvgPointer) => {
    const d = drag.current;
    if (!d) return;
    const p = pos(ev);
    if (!d.moved) {
      if (!dragStarted(d.x0, d.y0, p.x, p.y, geo)) return;
      d.moved = true;
    }
    if (d.kind === 'point') store().movePoint(d.point, p.x, p.y, false);
    else if (d.kind === 'zone') store().moveZone(d.point, p.x, p.y, false);
    else if (d.kind === 'move') {
      if (useUiStore.getState().mode === 'prog') setPreview(movePreview(d.start, p.x - d.x0, p.y - d.y0));
    } else setBand({ x0: d.x0, y0: d.y0, x1: p.x, y1: p.y });
  };

  const finish = () => {
    const d = drag.current;
    drag.current = null;
    if (!d) return;
    const s = store();
    if (d.kind === 'point' && d.moved) {
      const pt = pointsOf(s.show).find((x) => x.id === d.point);
      if (pt) s.movePoint(d.point, pt.x, pt.y, true);
    } else if (d.kind === 'zone' && d.moved) {
      const z = zonesOf(s.show).find((x) => x.id === d.point);
      if (z) s.moveZone(d.point, z.x, z.y, true);
    } else if (d.kind === 'move') {
      if (d.moved && preview) s.moveFixtures(Object.fromEntries(preview));
      setPreview(null);
    } else if (d.kind === 'band') {
      if (d.moved && band) picks().select(bandSelection(expandFixtures(s.show), band), d.additive ? 'add' : 'set');
      else if (!d.moved && !d.additive) picks().select([]);
      setBand(null);
    }
  };

  const onContextMenu = (ev: ReactMouseEvent) => {
    const target = ev.target as Element;
    const mark = target.closest('[data-fixture]');
    const bar = target.closest('[data-bar]');
    if (!mark && !bar) return;
    ev.preventDefault();
    ev.stopPropagation();
    // A part or a bar stands for all the parts of its fixture.
    const id = Number(mark ? mark.getAttribute('data-fixture') : bar!.getAttribute('data-bar'));
    const ids = bar || isPartId(id) ? fixtureAndPartIds(show, parentFixtureId(id)) : [id];
    const cur = picks().selected;
    setMenu({ ids: ids.every((x) => cur.includes(x)) ? [...cur] : ids, x: ev.clientX, y: ev.clientY });
  };

  const onPointerOver = (ev: SvgPointer) => {
    const target = ev.target as Element;
    const mark = target.closest('[data-fixture]');
    const bar = target.closest('[data-bar]');
    let id: number | null = null;
    if (mark) {
      const n = Number(mark.getAttribute('data-fixture'));
      id = isPartId(n) ? -parentFixtureId(n) : n;
    } else if (bar) id = -Number(bar.getAttribute('data-bar'));
    setHovered((h) => (h === id ? h : id));
  };

  return {
    preview,
    band,
    menu,
    closeMenu,
    hovered,
    handlers: {
      onPointerDown,
      onPointerMove,
      onPointerUp: finish,
      onPointerCancel: finish,
      onPointerOver,
      onPointerLeave: () => setHovered(null),
      onContextMenu,
    },
  };
}
