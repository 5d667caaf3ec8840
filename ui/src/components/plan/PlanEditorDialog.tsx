// "Plan de la salle": the room drawn to scale, its element library, the
// canvas with every drag, and the inspector column. Every change goes to the
// show through the show store; the dialog saves nothing of its own.
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import {
  faceAngles, faceOf, fixturesOnItem, formatMetres, handleCursor, hangOf, hasEdgeHandles, itemHandles, mountHeight, planOf,
  resizeItem, snapFixture, toItemLocal, type Plan, type PlanItem, type Point,
} from '../../model/plan';
import {
  arrowDirection, draggedCentre, dropPoint, DRAG_THRESHOLD_M, idsInBand, libraryHint, type Band, type PlanSelection,
} from '../../model/planEditor';
import { pointsOf, zonesOf, type Fixture, type ShowDocument } from '../../model/show';
import { listOf } from '../../model/util';
import { useShowStore } from '../../stores/showStore';
import { useUiStore } from '../../stores/uiStore';
import { mapLabels, textBox, type MapLabelStyle } from '../../model/labels';
import { PlanLayer } from '../PlanLayer';
import { textWidth } from '../textWidth';
import { ItemIcon } from './PlanControls';
import { FixtureMountInspector, ItemInspector, ZoneInspector, ZonesPanel } from './PlanInspectors';
import { QuickPlanWizard } from './QuickPlanWizard';
import { SavedPlansPanel } from './SavedPlansPanel';
import { DialogHead } from '../DialogHead';
import '../../styles/plan.css';

const PLAN_MIME = 'application/x-brivane-plan';

// The canvas's labels at 100 units per metre: names at 22 under the marks, a
// moved name goes below the height line.
const editorLabelStyle = (roomWidth: number): MapLabelStyle => ({
  nameSize: 22, pointSize: 22, pointName: { dx: 26, dy: -22 }, zoneName: { dx: 28, dy: -24, below: 44 }, markR: 28, gap: 6, step: 48,
  // The canvas shows 130 units on either side of the room.
  left: -125, right: roomWidth + 125,
});

type Drag =
  | { kind: 'item'; id: number; start: Point; centre: Point; carried: number[]; moved: boolean }
  | { kind: 'fixture'; id: number; start: Point; from: Point; moved: boolean }
  | { kind: 'point'; id: number; start: Point; moved: boolean }
  | { kind: 'zone'; id: number; start: Point; moved: boolean }
  | { kind: 'band'; zone: number; start: Point; additive: boolean; moved: boolean }
  | { kind: 'resize'; id: number; handle: string; item: PlanItem; carried: number[]; start: Point; moved: boolean };

const LIBRARY: { kind: string; shape?: string; name: string; label: string }[] = [
  { kind: 'stage', name: 'Scène', label: 'Scène' },
  { kind: 'booth', name: 'Régie DJ', label: 'Régie DJ' },
  { kind: 'totem', name: 'Totem', label: 'Totem' },
  { kind: 'floor', name: 'Piste de danse', label: 'Piste de danse' },
];
const TRUSSES: { shape: string; name: string }[] = [
  { shape: 'line', name: 'Longueur' },
  { shape: 'grid', name: 'Grille' },
  { shape: 'circle', name: 'Rond' },
  { shape: 't', name: 'T' },
];

const topFixtures = (show: ShowDocument): Fixture[] => listOf<Fixture>(show.fixtures);

/** The dialog keeps its selection and wizard flag while closed. */
export function PlanEditorDialog() {
  const open = useUiStore((s) => s.dialog === 'plan');
  const [sel, setSel] = useState<PlanSelection>(null);
  const [wizard, setWizard] = useState(false);
  if (!open) return null;
  return <PlanEditor sel={sel} setSel={setSel} wizard={wizard} setWizard={setWizard} />;
}

function PlanEditor({ sel, setSel, wizard, setWizard }: {
  sel: PlanSelection;
  setSel: (s: PlanSelection) => void;
  wizard: boolean;
  setWizard: (on: boolean) => void;
}) {
  const show = useShowStore((s) => s.show);
  const plan = planOf(show);
  const close = () => useUiStore.getState().close('plan');

  // A selection whose target is gone reads as none.
  const live = useMemo<PlanSelection>(() => {
    if (!sel) return null;
    if (sel.kind === 'item') return plan.items.some((i) => i.id === sel.id) ? sel : null;
    if (sel.kind === 'fixture') return topFixtures(show).some((f) => f.id === sel.id) ? sel : null;
    return zonesOf(show).some((z) => z.id === sel.id) ? sel : null;
  }, [sel, show, plan]);

  const keyState = useRef({ live, wizard });
  keyState.current = { live, wizard };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (useUiStore.getState().confirm) return;
      const t = e.target as HTMLElement | null;
      if (t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA')) return;
      const { live: s, wizard: w } = keyState.current;
      if (e.key === 'Escape') {
        e.preventDefault();
        if (w) setWizard(false);
        else if (s) setSel(null);
        else close();
        return;
      }
      if (!s || s.kind === 'zone') return;
      const store = useShowStore.getState();
      if ((e.key === 'Delete' || e.key === 'Backspace') && s.kind === 'item') {
        e.preventDefault();
        store.removeItem(s.id);
        setSel(null);
        return;
      }
      const dir = arrowDirection(e.key);
      if (!dir) return;
      e.preventDefault();
      const p = planOf(store.show);
      if (s.kind === 'item') {
        const it = p.items.find((i) => i.id === s.id);
        const step = e.altKey ? 0.1 : 0.5;
        if (it) store.updateItem(it.id, { x: it.x + dir.x * step, y: it.y + dir.y * step });
      } else {
        const f = topFixtures(store.show).find((x) => x.id === s.id);
        const step = e.altKey ? 0.1 : 0.25;
        if (f) store.placeFixture(f.id, f.x * p.w + dir.x * step, f.y * p.d + dir.y * step, e.altKey);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const emptyPlan = () =>
    useUiStore.getState().ask({
      text: 'Repartir d\'un plan vide (la salle et une piste de danse) ? Les appareils restent où ils sont.',
      ok: 'Plan vide',
      action: () => {
        const p = planOf(useShowStore.getState().show);
        const floor: PlanItem = { id: 1, kind: 'floor', name: 'Piste de danse', x: p.w / 2, y: p.d / 2, w: 8, d: 6, h: 0, rot: 0 };
        useShowStore.getState().applyPlan({ w: p.w, d: p.d, items: [floor] });
        setSel(null);
      },
    });

  const addFromLibrary = (kind: string, shape?: string, at?: Point) => {
    const id = useShowStore.getState().addItem(kind, shape, at);
    setSel({ kind: 'item', id });
  };

  const inspector = (() => {
    if (live?.kind === 'item') {
      const it = plan.items.find((i) => i.id === live.id)!;
      return <ItemInspector it={it} onSelect={setSel} />;
    }
    if (live?.kind === 'fixture') return <FixtureMountInspector f={topFixtures(show).find((f) => f.id === live.id)!} />;
    if (live?.kind === 'zone') return <ZoneInspector z={zonesOf(show).find((z) => z.id === live.id)!} onSelect={setSel} />;
    return <ZonesPanel onSelect={setSel} />;
  })();

  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="dialog dialog--plan" role="dialog" aria-modal="true" aria-labelledby="plan-title">
        <DialogHead title="Plan de la salle" titleId="plan-title" sub={`Salle de ${formatMetres(plan.w)} × ${formatMetres(plan.d)} · les lyres prennent la hauteur de ce qui les porte`} close={close}>
          <button className="btn btn--sm" onClick={() => setWizard(true)}>
            Assistant…
          </button>
        </DialogHead>
        <div className="pedit">
          <aside className="plib" aria-label="Éléments à poser">
            <div className="label">AJOUTER</div>
            {LIBRARY.map((l) => (
              <LibraryButton key={l.kind} kind={l.kind} name={l.name} onAdd={() => addFromLibrary(l.kind)} />
            ))}
            <div className="label">STRUCTURE</div>
            {TRUSSES.map((t) => (
              <LibraryButton key={t.shape} kind="truss" shape={t.shape} name={t.name} aria={`Structure ${t.name}`} onAdd={() => addFromLibrary('truss', t.shape)} />
            ))}
            <SavedPlansPanel />
            <button className="btn btn--sm plib__empty" onClick={emptyPlan}>
              Nouveau plan vide
            </button>
          </aside>
          <PlanCanvas plan={plan} show={show} sel={live} setSel={setSel} onDrop={(k, s, p) => addFromLibrary(k, s, p)}>
            {wizard && <QuickPlanWizard close={() => setWizard(false)} />}
          </PlanCanvas>
          <section className="pinsp" aria-label="Réglages">
            {inspector}
          </section>
        </div>
        <div className="dialog__foot">
          <span className="dim small grow">Enregistré automatiquement avec le show · Suppr enlève l'élément choisi, les flèches le déplacent</span>
          <button className="btn btn--gold" onClick={close}>
            Fermer
          </button>
        </div>
      </div>
    </div>
  );
}

function LibraryButton({ kind, shape, name, aria, onAdd }: { kind: string; shape?: string; name: string; aria?: string; onAdd: () => void }) {
  return (
    <button
      className="plib__btn"
      aria-label={aria}
      draggable
      onClick={onAdd}
      onDragStart={(e) => {
        e.dataTransfer.setData(PLAN_MIME, JSON.stringify(kind === 'truss' ? { kind, shape } : { kind }));
        e.dataTransfer.effectAllowed = 'copy';
      }}
    >
      <ItemIcon kind={kind} shape={shape} />
      <span className="plib__txt">
        <b>{name}</b>
        <span className="dim small">{libraryHint(kind, shape)}</span>
      </span>
    </button>
  );
}

function PlanCanvas({ plan, show, sel, setSel, onDrop, children }: {
  plan: Plan;
  show: ShowDocument;
  sel: PlanSelection;
  setSel: (s: PlanSelection) => void;
  onDrop: (kind: string, shape: string | undefined, at: Point) => void;
  children?: React.ReactNode;
}) {
  const svg = useRef<SVGSVGElement>(null);
  const drag = useRef<Drag | null>(null);
  const [ghost, setGhost] = useState<{ id: number; x: number; y: number } | null>(null);
  const [band, setBand] = useState<Band | null>(null);
  const store = useShowStore.getState;
  const fixtures = topFixtures(show);
  const zones = zonesOf(show);
  const zoneMode = sel?.kind === 'zone' ? zones.find((z) => z.id === sel.id) : undefined;

  const roomPoint = (clientX: number, clientY: number): Point => {
    const el = svg.current;
    const m = el?.getScreenCTM();
    if (!el || !m) return { x: 0, y: 0 };
    const p = new DOMPoint(clientX, clientY).matrixTransform(m.inverse());
    return { x: p.x / 100, y: p.y / 100 };
  };

  const begin = (e: ReactPointerEvent, d: Drag) => {
    e.stopPropagation();
    drag.current = d;
    svg.current?.setPointerCapture?.(e.pointerId);
  };

  const onItemDown = (e: ReactPointerEvent, it: PlanItem) => {
    setSel({ kind: 'item', id: it.id });
    begin(e, {
      kind: 'item', id: it.id, start: roomPoint(e.clientX, e.clientY), centre: { x: it.x, y: it.y },
      carried: fixturesOnItem(plan, fixtures, it.id).map((f) => f.id), moved: false,
    });
  };

  const onMove = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const P = roomPoint(e.clientX, e.clientY);
    if (d.kind === 'resize') {
      d.moved = true;
      store().updateItem(d.id, resizeItem(d.item, d.handle, toItemLocal(d.item, P), e.altKey, e.shiftKey), d.carried);
      return;
    }
    const off = { x: P.x - d.start.x, y: P.y - d.start.y };
    if (!d.moved && Math.hypot(off.x, off.y) < DRAG_THRESHOLD_M) return;
    d.moved = true;
    const cur = planOf(store().show);
    switch (d.kind) {
      case 'band':
        setBand({ x0: d.start.x, y0: d.start.y, x1: P.x, y1: P.y });
        break;
      case 'zone':
        store().moveZone(d.id, P.x / cur.w, P.y / cur.d, false);
        break;
      case 'point':
        store().movePoint(d.id, P.x / cur.w, P.y / cur.d, false);
        break;
      case 'item': {
        const it = cur.items.find((i) => i.id === d.id);
        if (!it) return;
        const c = draggedCentre(d.centre, off, e.altKey, cur.w, cur.d);
        if (Math.abs(c.x - it.x) > 1e-6 || Math.abs(c.y - it.y) > 1e-6) store().updateItem(d.id, c, d.carried);
        break;
      }
      case 'fixture': {
        const p = snapFixture(cur, { x: d.from.x + off.x, y: d.from.y + off.y }, e.altKey);
        setGhost({ id: d.id, x: p.x, y: p.y });
        break;
      }
    }
  };

  const onUp = () => {
    const d = drag.current;
    drag.current = null;
    if (!d) return;
    const s = store();
    const cur = planOf(s.show);
    if (d.kind === 'band') {
      const b = band;
      setBand(null);
      if (!d.moved || !b) {
        setSel(null);
        return;
      }
      const inside = idsInBand(b, topFixtures(s.show).map((f) => ({ id: f.id, x: f.x * cur.w, y: f.y * cur.d })));
      if (!d.additive) {
        const members = zonesOf(s.show).find((z) => z.id === d.zone)?.fixtures ?? [];
        if (members.length) s.setZoneOf([...members], 0);
      }
      if (inside.length) useShowStore.getState().setZoneOf(inside, d.zone);
      return;
    }
    if (d.kind === 'fixture' && !d.moved && zoneMode) {
      const inZone = zoneMode.fixtures.includes(d.id);
      s.setZoneOf([d.id], inZone ? 0 : zoneMode.id);
      return;
    }
    if (!d.moved) return;
    if (d.kind === 'fixture' && ghost) s.placeFixture(d.id, ghost.x, ghost.y, true);
    if (d.kind === 'point') {
      const p = pointsOf(s.show).find((q) => q.id === d.id);
      if (p) s.movePoint(d.id, p.x, p.y, true);
    }
    if (d.kind === 'zone') {
      const z = zonesOf(s.show).find((q) => q.id === d.id);
      if (z) s.moveZone(d.id, z.x, z.y, true);
    }
    setGhost(null);
  };

  const selectedItem = sel?.kind === 'item' ? plan.items.find((i) => i.id === sel.id) : undefined;
  const W = plan.w * 100;
  const D = plan.d * 100;
  const placeOf = (f: Fixture) => (ghost?.id === f.id ? ghost : { x: f.x * plan.w, y: f.y * plan.d });
  const heightText = (f: Fixture) => (hangOf(plan, f) === 'down' ? '▼ ' : '▲ ') + formatMetres(mountHeight(plan, f));
  // Names placed together, clear of each other, of the marks and of the
  // height lines; the elements' labels then keep clear of all of it.
  const labels = mapLabels(
    fixtures.map((f) => {
      const g = placeOf(f);
      return { key: f.id, x: g.x * 100, y: g.y * 100, r: 28, name: f.name, nameDy: 64, selected: sel?.kind === 'fixture' && sel.id === f.id };
    }),
    pointsOf(show).map((p) => ({ id: p.id, name: p.name, x: p.x * W, y: p.y * D })),
    zones.map((z) => ({ id: z.id, name: z.name, x: z.x * W, y: z.y * D })),
    fixtures.map((f) => {
      const g = placeOf(f);
      return textBox(g.x * 100, g.y * 100 + 88, textWidth(heightText(f), 18), 18);
    }),
    (text, size) => textWidth(text, size, 600),
    editorLabelStyle(W),
  );

  return (
    <div
      className="pcanvas"
      onDragOver={(e) => {
        if (e.dataTransfer.types.includes(PLAN_MIME)) {
          e.preventDefault();
          e.dataTransfer.dropEffect = 'copy';
        }
      }}
      onDrop={(e) => {
        const raw = e.dataTransfer.getData(PLAN_MIME);
        if (!raw) return;
        e.preventDefault();
        let payload: { kind?: string; shape?: string };
        try {
          payload = JSON.parse(raw);
        } catch {
          return;
        }
        if (typeof payload.kind !== 'string') return;
        onDrop(payload.kind, payload.shape, dropPoint(roomPoint(e.clientX, e.clientY), plan.w, plan.d));
      }}
    >
      <svg
        ref={svg}
        className="pcanvas__svg"
        viewBox={`-130 -130 ${W + 260} ${D + 260}`}
        preserveAspectRatio="xMidYMid meet"
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          if (zoneMode) begin(e, { kind: 'band', zone: zoneMode.id, start: roomPoint(e.clientX, e.clientY), additive: e.shiftKey || e.ctrlKey || e.metaKey, moved: false });
          else setSel(null);
        }}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerCancel={onUp}
      >
        <defs>
          <pattern id="pgrid" width={100} height={100} patternUnits="userSpaceOnUse">
            <path d="M100 0L0 0L0 100" fill="none" stroke="rgba(255,255,255,0.05)" strokeWidth={1.5} />
          </pattern>
        </defs>
        <rect x={0} y={0} width={W} height={D} fill="#0e0e15" stroke="#ffffff47" strokeWidth={4} />
        <rect x={0} y={0} width={W} height={D} fill="url(#pgrid)" pointerEvents="none" />
        <g className="pcanvas__dims">
          <path d={`M0 -55L${W} -55M0 -70L0 -40M${W} -70L${W} -40`} />
          <text x={W / 2} y={-72} textAnchor="middle">{formatMetres(plan.w)}</text>
          <path d={`M-55 0L-55 ${D}M-70 0L-40 0M-70 ${D}L-40 ${D}`} />
          <text x={-72} y={D / 2} textAnchor="middle" transform={`rotate(-90 -72 ${D / 2})`}>{formatMetres(plan.d)}</text>
        </g>
        <text className="pcanvas__front" x={W / 2} y={D + 80} textAnchor="middle">↓ SALLE (DEVANT)</text>
        <g className={zoneMode ? 'pl--faded' : undefined}>
          <PlanLayer plan={plan} mode="edit" selected={selectedItem?.id ?? null} onItemDown={zoneMode ? undefined : onItemDown} avoid={labels.taken} />
        </g>
        {selectedItem && <Handles it={selectedItem} onDown={(e, handle) => begin(e, {
          kind: 'resize', id: selectedItem.id, handle, item: { ...selectedItem }, start: roomPoint(e.clientX, e.clientY),
          carried: fixturesOnItem(plan, fixtures, selectedItem.id).map((f) => f.id), moved: false,
        })} />}
        {pointsOf(show).map((p) => (
          <g key={`p${p.id}`} className="pmark" data-point={p.id} transform={`translate(${p.x * W} ${p.y * D})`}
            onPointerDown={(e) => begin(e, { kind: 'point', id: p.id, start: roomPoint(e.clientX, e.clientY), moved: false })}>
            <circle r={30} fill="transparent" />
            <circle r={18} fill="#ffce6112" stroke="#ffce61" strokeWidth={2.5} strokeDasharray="7 5" />
            <path d="M10 0L28 0M-10 0L-28 0M0 10L0 28M0 -10L0 -28" stroke="#ffce61" strokeWidth={2.5} />
            <text x={26} y={-22} className="pmark__name">{p.name}</text>
          </g>
        ))}
        {zones.map((z) => {
          const on = zoneMode?.id === z.id;
          return (
            <g key={`z${z.id}`} className="pmark" data-zone={z.id} transform={`translate(${z.x * W} ${z.y * D})`}
              onPointerDown={(e) => {
                setSel({ kind: 'zone', id: z.id });
                begin(e, { kind: 'zone', id: z.id, start: roomPoint(e.clientX, e.clientY), moved: false });
              }}>
              <circle r={32} fill="transparent" />
              <circle r={on ? 22 : 17} fill={z.color} fillOpacity={0.18} stroke={z.color} strokeWidth={on ? 5 : 3} />
              <path d="M-30 0L30 0M0 -30L0 30" stroke={z.color} strokeWidth={3} />
              <text x={labels.zoneNames.get(z.id)?.dx ?? 28} y={labels.zoneNames.get(z.id)?.dy ?? -24} textAnchor={labels.zoneNames.get(z.id)?.anchor}
                fill={z.color} className="pmark__zname">{z.name}</text>
            </g>
          );
        })}
        {fixtures.map((f) => {
          const g = placeOf(f);
          const name = labels.names.get(f.id);
          const zone = zones.find((z) => z.fixtures.includes(f.id));
          const selected = sel?.kind === 'fixture' && sel.id === f.id;
          const hanging = hangOf(plan, f) === 'down';
          return (
            <g key={`f${f.id}`} className={`pfix${selected ? ' pfix--sel' : ''}`} data-fixture={f.id} transform={`translate(${g.x * 100} ${g.y * 100})`}
              onPointerDown={(e) => {
                if (!zoneMode) setSel({ kind: 'fixture', id: f.id });
                begin(e, { kind: 'fixture', id: f.id, start: roomPoint(e.clientX, e.clientY), from: { x: f.x * plan.w, y: f.y * plan.d }, moved: false });
              }}>
              <circle r={34} fill="transparent" />
              {zone && (
                <circle r={27} fill="none" stroke={zone.color} strokeWidth={zoneMode?.id === zone.id ? 7 : 4}
                  opacity={!zoneMode || zoneMode.id === zone.id ? 0.95 : 0.4} />
              )}
              <path className="pfix__face" d="M-11 25L11 25L0 40Z" transform={`rotate(${-faceAngles[faceOf(f)]})`} />
              <circle className="pfix__body" r={20} strokeDasharray={hanging ? '8 5' : undefined} />
              <circle className="pfix__dot" r={8} />
              {name?.text && <text className="pfix__name" y={Math.round(name.y - g.y * 100)} textAnchor="middle">{name.text}</text>}
              <text className="pfix__h" y={88} textAnchor="middle">{heightText(f)}</text>
            </g>
          );
        })}
        {band && (
          <rect className="pband" x={Math.min(band.x0, band.x1) * 100} y={Math.min(band.y0, band.y1) * 100}
            width={Math.abs(band.x1 - band.x0) * 100} height={Math.abs(band.y1 - band.y0) * 100}
            fill={zoneMode ? `${zoneMode.color}22` : 'rgba(255,206,97,0.08)'} stroke={zoneMode?.color ?? '#FFCE61'} />
        )}
      </svg>
      {zoneMode && (
        <div className="pcanvas__zone">
          <span className="swatch" style={{ background: zoneMode.color }} /> Zone {zoneMode.name} : clique des appareils ou trace un rectangle pour les choisir · Échap pour finir
        </div>
      )}
      {children}
    </div>
  );
}

function Handles({ it, onDown }: { it: PlanItem; onDown: (e: ReactPointerEvent, handle: string) => void }) {
  const handles = itemHandles(it);
  if (!handles.length) return null;
  const cx = it.x * 100, cy = it.y * 100, hw = (it.w * 100) / 2, hd = (it.d * 100) / 2;
  const edges: [string, number, number, number, number][] = [
    ['n', cx - hw, cy - hd, cx + hw, cy - hd],
    ['s', cx - hw, cy + hd, cx + hw, cy + hd],
    ['w', cx - hw, cy - hd, cx - hw, cy + hd],
    ['e', cx + hw, cy - hd, cx + hw, cy + hd],
  ];
  return (
    <g transform={it.rot ? `rotate(${it.rot} ${cx} ${cy})` : undefined}>
      {hasEdgeHandles(it) && edges.map(([h, x1, y1, x2, y2]) => (
        <line key={h} x1={x1} y1={y1} x2={x2} y2={y2} stroke="transparent" strokeWidth={26} style={{ cursor: handleCursor(h, it.rot) }}
          onPointerDown={(e) => onDown(e, h)} />
      ))}
      {handles.map((h) => (
        <rect key={h.h} className="phandle" data-handle={h.h} x={cx + h.x * 100 - 11} y={cy + h.y * 100 - 11} width={22} height={22} rx={4}
          style={{ cursor: handleCursor(h.h, it.rot) }} onPointerDown={(e) => onDown(e, h.h)} />
      ))}
    </g>
  );
}
