// The formation pad of the programmer's position tab: where the selected
// moving heads meet the floor, moved together by dragging and gathered or
// spread around their middle with the "Écart" slider.
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { calibrationOf, fixtureAimSetup } from '../../model/aim';
import { fixtureSummary } from '../../model/color';
import {
  applyFormation, floorPointOf, formationMiddle, padGeometry, padPoint, padToRoom, takeSnapshot,
  type FloorPoint, type FormationSnapshot, type Participant,
} from '../../model/formation';
import { planOf } from '../../model/plan';
import { expandFixtures, pointsOf, programmerValue } from '../../model/show';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore } from '../../stores/programmerStore';
import '../../styles/views.css';
import { useLiveOutput } from './useLiveOutput';

function useSize(ref: React.RefObject<HTMLElement>): { width: number; height: number } {
  const [size, setSize] = useState({ width: 180, height: 120 });
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setSize({ width: el.clientWidth, height: el.clientHeight }));
    ro.observe(el);
    return () => ro.disconnect();
  }, [ref]);
  return size;
}

export function FormationPad({ ids }: { ids: readonly number[] }) {
  const show = useShowStore((s) => s.show);
  const { programmer, setValues } = useProgrammerStore(useShallow((s) => ({ programmer: s.values, setValues: s.setValues })));
  const live = useLiveOutput();
  const V = live ?? programmer;
  const padRef = useRef<HTMLDivElement>(null);
  const size = useSize(padRef);
  const snap = useRef<FormationSnapshot | null>(null);
  const [spread, setSpread] = useState(100);

  const plan = planOf(show);
  const pg = padGeometry(size.width, size.height, plan);
  const wanted = useMemo(() => new Set(ids), [ids]);
  const parts: (Participant & { name: string; colour: string; at: FloorPoint })[] = [];
  for (const e of expandFixtures(show)) {
    if (!wanted.has(e.id)) continue;
    const setup = fixtureAimSetup(e, calibrationOf(show, e.id), plan);
    if (!setup) continue;
    const pan = programmerValue(V, e, 'pan');
    const tilt = programmerValue(V, e, 'tilt');
    parts.push({ id: e.id, setup, pan, tilt, name: e.name, colour: fixtureSummary(e, V).css, at: floorPointOf(setup, pan, tilt) });
  }
  const middle = formationMiddle(parts.map((p) => p.at));
  const centre = pointsOf(show)[0];

  const snapshot = () => {
    snap.current = takeSnapshot(parts);
    setSpread(100);
  };
  const apply = (target: FloorPoint, k: number) => {
    const map = applyFormation(parts, snap.current, target, k);
    if (Object.keys(map).length) setValues(map);
  };
  const pointer = (e: { clientX: number; clientY: number }) => {
    const box = padRef.current!.getBoundingClientRect();
    return padToRoom(pg, e.clientX - box.left, e.clientY - box.top);
  };
  const onDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!parts.length) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    snapshot();
    apply(pointer(e), 1);
  };
  const onMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!e.currentTarget.hasPointerCapture?.(e.pointerId)) return;
    apply(pointer(e), spread / 100);
  };
  const onSpread = (v: number) => {
    if (!snap.current) snapshot();
    setSpread(v);
    if (snap.current) apply(snap.current.centre, v / 100);
  };

  const place = (p: FloorPoint) => {
    const q = padPoint(pg, p);
    return { left: q.left, top: q.top };
  };
  return (
    <div className="fpad__wrap">
      <div
        ref={padRef}
        className="fpad"
        role="slider"
        aria-label="Formation : déplacer les faisceaux au sol"
        aria-valuenow={spread}
        onPointerDown={onDown}
        onPointerMove={onMove}
      >
        <div className="fpad__room" style={{ left: pg.left, top: pg.top, width: plan.w * pg.g, height: plan.d * pg.g }} />
        {plan.items
          .filter((it) => (it.kind === 'floor' || it.kind === 'stage') && !it.rot)
          .map((it) => (
            <div
              key={it.id}
              className={`fpad__item fpad__item--${it.kind}`}
              style={{ left: pg.left + (it.x - it.w / 2) * pg.g, top: pg.top + (it.y - it.d / 2) * pg.g, width: it.w * pg.g, height: it.d * pg.g }}
            />
          ))}
        {centre && <div className="fpad__centre" title="Point central calibré" style={place({ x: centre.x * plan.w, y: centre.y * plan.d })} />}
        {parts.map((p) => <div key={p.id} className="fpad__dot" title={p.name} style={{ ...place(p.at), background: p.colour }} />)}
        {middle && <div className="fpad__mid" title="Milieu de la formation" style={place(middle)} />}
        {!parts.length && <div className="fpad__empty">Choisis des lyres</div>}
      </div>
      <label
        className="fpad__spread"
        title="Resserre (0 %) ou ouvre la formation autour de son milieu, en gardant ses proportions"
      >
        Écart
        <input
          type="range"
          className="mrange"
          min={0}
          max={200}
          value={spread}
          disabled={!parts.length}
          onPointerDown={snapshot}
          onKeyDown={() => {
            if (!snap.current) snapshot();
          }}
          onChange={(e) => onSpread(Number(e.target.value))}
        />
        <span className="fpad__val">{`${spread} %`}</span>
      </label>
    </div>
  );
}
