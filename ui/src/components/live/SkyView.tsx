// The rig from above: the plan, every beam from the live values, the effect
// glyphs, bars, aim points, zone centres and fixture marks; fixtures are
// selected by click or band and moved by dragging, as are points and zones.
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import type { AimFixture, LiveValues } from '../../api/types';
import { calibrationOf, fixtureAimSetup } from '../../model/aim';
import { planOf } from '../../model/plan';
import { getProfile } from '../../model/profiles';
import {
  bandSelection, barBody, barCentre, dragStarted, markStyle, movePreview, nameDyAt, skyBeam, skyEffectGlyph, skyGeometry, skyLabels,
  skyLabelStyleAt, MIN_NAME_PX, type SkyBeam, type SkyGeometry, type SkyGlyph, VIEW_W,
} from '../../model/sky';
import type { MapMark, PlacedName, ZonePlace } from '../../model/labels';
import {
  expandFixtures, fixtureAndPartIds, fixtureParts, isPartEntry, isPartId, parentFixtureId, pointsOf, zonesOf, type FixtureEntry, type ShowDocument,
} from '../../model/show';
import type { Zone } from '../../model/plan';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore } from '../../stores/programmerStore';
import { useUiStore } from '../../stores/uiStore';
import { PlanLayer } from '../PlanLayer';
import { textWidth } from '../textWidth';
import { useViewLevel } from './useLiveOutput';
import { FixtureContextMenu } from '../pools/AutoUseMenu';

type Pos = { x: number; y: number };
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

const f1 = (v: number) => Math.round(v * 10) / 10;
// Text sizes are rounded up, so that a name at the least size is never drawn a little under it.
const up1 = (v: number) => Math.ceil(v * 10 - 1e-9) / 10;

/** Aim setups of every pan and tilt fixture, from their stored positions. */
function aimSetups(show: ShowDocument, entries: readonly FixtureEntry[]): Map<number, AimFixture> {
  const plan = planOf(show);
  const out = new Map<number, AimFixture>();
  for (const e of entries) {
    const a = fixtureAimSetup(e, calibrationOf(show, e.id), plan);
    if (a) out.set(e.id, a);
  }
  return out;
}

function GlyphShape({ g }: { g: SkyGlyph }) {
  switch (g.type) {
    case 'fog':
      return (
        <g opacity={g.opacity}>
          {g.discs.map((d, k) => <circle key={k} cx={f1(d.cx)} cy={f1(d.cy)} r={f1(d.r)} fill="#c9c5d6" />)}
        </g>
      );
    case 'flash':
      return <circle cx={f1(g.cx)} cy={f1(g.cy)} r={f1(g.r)} fill={g.fill} opacity={g.opacity} />;
    case 'rays':
      return (
        <g opacity={g.opacity}>
          {g.lines.map((l, k) => <line key={k} x1={f1(l.x1)} y1={f1(l.y1)} x2={f1(l.x2)} y2={f1(l.y2)} stroke={l.stroke} strokeWidth={1.4} />)}
        </g>
      );
    case 'dots':
      return (
        <g opacity={g.opacity}>
          {g.dots.map((d, k) => <circle key={k} cx={f1(d.cx)} cy={f1(d.cy)} r={4} fill={d.fill} />)}
        </g>
      );
  }
}

const SVG_NS = 'http://www.w3.org/2000/svg';

/**
 * The beams, kept out of React: they change at every output reply, so the
 * polygons are reused in place and only attributes that changed are set.
 */
function BeamLayer({ beams }: { beams: SkyBeam[] }) {
  const ref = useRef<SVGGElement>(null);
  useLayoutEffect(() => {
    const g = ref.current;
    if (!g) return;
    const nodes = g.children;
    for (let i = 0; i < beams.length; i++) {
      const b = beams[i];
      let el = nodes[i] as SVGPolygonElement | undefined;
      if (!el) {
        el = document.createElementNS(SVG_NS, 'polygon');
        g.appendChild(el);
      }
      const q = b.pts;
      let points = '';
      for (let k = 0; k < q.length; k += 2) points += `${k ? ' ' : ''}${f1(q[k])},${f1(q[k + 1])}`;
      const id = String(b.id);
      const opacity = String(Math.round(b.opacity * 1000) / 1000);
      if (el.getAttribute('data-beam') !== id) el.setAttribute('data-beam', id);
      if (el.getAttribute('points') !== points) el.setAttribute('points', points);
      if (el.getAttribute('fill') !== b.fill) el.setAttribute('fill', b.fill);
      if (el.getAttribute('opacity') !== opacity) el.setAttribute('opacity', opacity);
    }
    while (nodes.length > beams.length) g.lastChild!.remove();
  });
  return <g ref={ref} />;
}

interface MarkProps {
  id: number;
  cx: number;
  cy: number;
  part: boolean;
  kind: string | undefined;
  selected: boolean;
  /** The name as placed among the others (cut, moved down, or left out). */
  label: PlacedName | undefined;
  /** Its size in the view's units. */
  nameSize: number;
  title: string;
  zoneColor: string | null;
  zoneId: number | null;
  cursor: string;
}

const FixtureMark = memo(function FixtureMark({ id, cx, cy, part, kind, selected, label, nameSize, title, zoneColor, zoneId, cursor }: MarkProps) {
  const r = part ? 6.5 : 10;
  const st = markStyle(kind);
  const stroke = selected ? '#FFCE61' : 'rgba(255,255,255,0.45)';
  const sw = selected ? 3 : 1.5;
  let body;
  if (st.shape === 'diamond') {
    const k = r + 2;
    body = <path d={`M${cx} ${cy - k}L${cx + k} ${cy}L${cx} ${cy + k}L${cx - k} ${cy}Z`} fill="#1b1b22" stroke={stroke} strokeWidth={sw} />;
  } else if (st.shape === 'box') {
    body = <rect x={cx - r - 1} y={cy - r + 2} width={2 * r + 2} height={2 * r - 4} rx={st.corner} fill="#1b1b22" stroke={stroke} strokeWidth={sw} />;
  } else {
    body = <circle cx={cx} cy={cy} r={r} fill="#1b1b22" stroke={stroke} strokeWidth={sw} strokeDasharray={st.shape === 'dashed' ? (part ? '2 2' : '3 2') : undefined} />;
  }
  return (
    <g className="fx" data-fixture={id} style={{ cursor }}>
      <title>{title}</title>
      <circle cx={cx} cy={cy} r={part ? 9 : 16} fill="transparent" />
      {zoneColor !== null && <circle cx={cx} cy={cy} r={r + 5} fill="none" stroke={zoneColor} strokeWidth={2.5} opacity={0.9} data-zone={zoneId ?? undefined} />}
      {body}
      <circle cx={cx} cy={cy} r={part ? 2.5 : 4} fill={selected ? '#FFCE61' : st.dot} />
      {!part && label?.text && (
        <text x={cx} y={f1(label.y)} textAnchor="middle" className={`fx__name${selected ? ' fx__name--on' : ''}`} style={{ fontSize: up1(nameSize) }}>
          {label.text}
        </text>
      )}
    </g>
  );
});

function AimPointMark({ id, name, cx, cy, size }: { id: number; name: string; cx: number; cy: number; size: number }) {
  return (
    <g className="aimpt" data-point={id} style={{ cursor: 'move' }}>
      <circle cx={cx} cy={cy} r={22} fill="transparent" />
      <circle cx={cx} cy={cy} r={15} fill="rgba(255,206,97,0.07)" stroke="#FFCE61" strokeWidth={1.5} strokeDasharray="4 3" />
      <path d={`M${cx - 22} ${cy}H${cx - 8}M${cx + 8} ${cy}H${cx + 22}M${cx} ${cy - 22}V${cy - 8}M${cx} ${cy + 8}V${cy + 22}`} stroke="#FFCE61" strokeWidth={1.5} />
      <circle cx={cx} cy={cy} r={3} fill="#FFCE61" />
      <text x={cx + 20} y={cy - 16} className="aimpt__name" style={{ fontSize: up1(size) }}>{name}</text>
    </g>
  );
}

function ZoneMark({ zone, cx, cy, place, size }: { zone: Zone; cx: number; cy: number; place: ZonePlace | undefined; size: number }) {
  const p: ZonePlace = place ?? { dx: 18, dy: -14, anchor: 'start' };
  const c = zone.color;
  return (
    <g className="zonept" data-zone={zone.id} style={{ cursor: 'move' }}>
      <title>{`Centre de la zone ${zone.name} : ses lyres le visent au repos`}</title>
      <circle cx={cx} cy={cy} r={22} fill="transparent" />
      <circle cx={cx} cy={cy} r={13} fill={c} fillOpacity={0.16} stroke={c} strokeWidth={2} />
      <path d={`M${cx - 20} ${cy}H${cx + 20}M${cx} ${cy - 20}V${cy + 20}`} stroke={c} strokeWidth={1.6} />
      <circle cx={cx} cy={cy} r={3.5} fill={c} />
      <text x={cx + p.dx} y={cy + p.dy} textAnchor={p.anchor} className="zonept__name" fill={c} style={{ fontSize: up1(size) }}>{zone.name}</text>
    </g>
  );
}

/** Turns a pointer position into room fractions through the SVG's screen transform ((0, 0) without one). */
function roomPoint(svg: SVGSVGElement, clientX: number, clientY: number, geo: SkyGeometry): Pos {
  const m = svg.getScreenCTM();
  if (!m) return { x: 0, y: 0 };
  const p = new DOMPoint(clientX, clientY).matrixTransform(m.inverse());
  return { x: p.x / VIEW_W, y: p.y / geo.H };
}

export function SkyView({ live }: { live: LiveValues | null }) {
  const show = useShowStore((s) => s.show);
  const { selected, programmer } = useProgrammerStore(useShallow((s) => ({ selected: s.selected, programmer: s.values })));
  const mode = useUiStore((s) => s.mode);
  const level = useViewLevel();
  const values: unknown = live ?? programmer;
  const [preview, setPreview] = useState<Map<number, Pos> | null>(null);
  const [band, setBand] = useState<Rect | null>(null);
  const [menu, setMenu] = useState<{ ids: number[]; x: number; y: number } | null>(null);
  // Stable, so that the menu keeps its key listener across the redraws of every live reply.
  const closeMenu = useCallback(() => setMenu(null), []);
  const drag = useRef<Drag | null>(null);
  const svgRef = useRef<SVGSVGElement>(null);
  // Screen pixels per view unit (0 until measured), so that no name is drawn too small to read.
  const [pxPerUnit, setPxPerUnit] = useState(0);
  // The fixture (or bar, by minus its id) under the pointer: its name is kept before the others.
  const [hovered, setHovered] = useState<number | null>(null);

  const plan = planOf(show);
  const geo = skyGeometry(plan);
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
  const entries = expandFixtures(show);
  const aims = useMemo(() => aimSetups(show, entries), [show, entries]);
  const byId = useMemo(() => new Map(entries.map((e) => [e.id, e])), [entries]);
  const zoneByFixture = useMemo(() => {
    const m = new Map<number, Zone>();
    for (const z of zonesOf(show)) for (const id of Array.isArray(z.fixtures) ? z.fixtures : []) if (!m.has(id)) m.set(id, z);
    return m;
  }, [show]);
  const bars = useMemo(() => {
    const out: { f: ShowDocument['fixtures'][number]; parts: FixtureEntry[] }[] = [];
    for (const f of Array.isArray(show.fixtures) ? show.fixtures : []) {
      const parts = fixtureParts(f);
      if (!parts) continue;
      out.push({ f, parts: entries.filter((e) => isPartEntry(e) && e.parent === f.id) });
    }
    return out;
  }, [show.fixtures, entries]);
  const sel = useMemo(() => new Set(selected), [selected]);

  const t = performance.now() / 1000;
  const at = (e: FixtureEntry): Pos => preview?.get(e.id) ?? e;
  const cursor = mode === 'prog' ? 'grab' : 'pointer';

  // Names placed together, so that none is drawn over another or over a mark.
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

  const beams: SkyBeam[] = [];
  const glyphs = [];
  for (const e of entries) {
    const b = skyBeam(e, at(e), values, level, aims.get(e.id), plan, geo);
    if (b) beams.push(b);
  }
  for (const e of entries) {
    const g = skyEffectGlyph(e, at(e), values, level, t, geo);
    if (g) glyphs.push(<GlyphShape key={e.id} g={g} />);
  }

  // ---- pointer handling ----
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

  const onPointerDown = (ev: ReactPointerEvent<SVGSVGElement>) => {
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

  const onPointerMove = (ev: ReactPointerEvent<SVGSVGElement>) => {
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

  const onContextMenu = (ev: React.MouseEvent) => {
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

  const onPointerOver = (ev: ReactPointerEvent<SVGSVGElement>) => {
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

  const scale = geo.unit / 100;
  return (
    <>
      <svg
        ref={svgRef}
        className="plan__svg"
        viewBox={`0 0 ${VIEW_W} ${f1(geo.H)}`}
        preserveAspectRatio="xMidYMid meet"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={finish}
        onPointerCancel={finish}
        onPointerOver={onPointerOver}
        onPointerLeave={() => setHovered(null)}
        onContextMenu={onContextMenu}
      >
        <defs>
          <pattern id="grid" width={25} height={25} patternUnits="userSpaceOnUse">
            <path d="M25 0H0V25" fill="none" stroke="rgba(255,255,255,0.045)" strokeWidth={1} />
          </pattern>
          <radialGradient id="glow" cx="50%" cy="30%" r="70%">
            <stop offset={0} stopColor="#1d130a" />
            <stop offset={1} stopColor="#0B0B11" stopOpacity={0} />
          </radialGradient>
        </defs>
        <rect width={VIEW_W} height={geo.H} fill="url(#glow)" />
        <rect width={VIEW_W} height={geo.H} fill="url(#grid)" />
        <g transform={`scale(${scale})`} pointerEvents="none">
          <PlanLayer plan={plan} mode="sky" selected={null} avoid={planAvoid} least={pxPerUnit > 0 ? MIN_NAME_PX / (pxPerUnit * scale) : 0} />
        </g>
        <g className="sky__beams" style={{ mixBlendMode: 'screen' }}>
          <BeamLayer beams={beams} />
          {glyphs}
        </g>
        <g>
          {bars.map(({ f, parts }) => {
            const c = barCentre(f, parts, preview);
            const b = barBody(f, parts.length, c, geo);
            const all = parts.length > 0 && parts.every((p) => sel.has(p.id));
            const zone = zoneByFixture.get(f.id);
            const L = b.len;
            return (
              <g key={f.id} className="fx" data-bar={f.id} style={{ cursor }}>
                <g transform={`rotate(${b.rot} ${f1(b.cx)} ${f1(b.cy)})`}>
                  {zone && (
                    <rect x={b.cx - (L + 10) / 2} y={b.cy - 14} width={L + 10} height={28} rx={14} fill="none" stroke={zone.color} strokeWidth={2.5} opacity={0.9} data-zone={zone.id} />
                  )}
                  <rect
                    x={b.cx - L / 2} y={b.cy - 9} width={L} height={18} rx={9} fill="#15151b"
                    stroke={all ? '#FFCE61' : 'rgba(255,255,255,0.3)'} strokeWidth={all ? 2.5 : 1.2}
                  />
                </g>
                {labels.names.get(-f.id)?.text && (
                  <text x={f1(b.cx)} y={f1(labels.names.get(-f.id)!.y)} textAnchor="middle" className={`fx__name${all ? ' fx__name--on' : ''}`} style={{ fontSize: up1(style.nameSize) }}>
                    {labels.names.get(-f.id)!.text}
                  </text>
                )}
              </g>
            );
          })}
        </g>
        <g>
          {pointsOf(show).map((p) => <AimPointMark key={p.id} id={p.id} name={p.name} cx={f1(VIEW_W * p.x)} cy={f1(geo.H * p.y)} size={style.pointSize} />)}
          {zonesOf(show).map((z) => <ZoneMark key={z.id} zone={z} cx={f1(VIEW_W * z.x)} cy={f1(geo.H * z.y)} place={labels.zoneNames.get(z.id)} size={style.pointSize} />)}
        </g>
        <g>
          {entries.map((e) => {
            const p = at(e);
            const part = isPartEntry(e);
            const zone = part ? undefined : zoneByFixture.get(e.id);
            return (
              <FixtureMark
                key={e.id}
                id={e.id}
                cx={f1(VIEW_W * p.x)}
                cy={f1(geo.H * p.y)}
                part={part}
                kind={getProfile(e.profile)?.kind}
                selected={sel.has(e.id)}
                label={labels.names.get(e.id)}
                nameSize={style.nameSize}
                title={zone ? `${e.name} · zone ${zone.name}` : e.name}
                zoneColor={zone ? zone.color : null}
                zoneId={zone ? zone.id : null}
                cursor={cursor}
              />
            );
          })}
        </g>
        {band && (
          <rect
            x={VIEW_W * Math.min(band.x0, band.x1)} y={geo.H * Math.min(band.y0, band.y1)}
            width={VIEW_W * Math.abs(band.x1 - band.x0)} height={geo.H * Math.abs(band.y1 - band.y0)}
            fill="rgba(255,206,97,0.08)" stroke="#FFCE61" strokeDasharray="5 4"
          />
        )}
      </svg>
      {menu && <FixtureContextMenu ids={menu.ids} x={menu.x} y={menu.y} withZones close={closeMenu} />}
    </>
  );
}
