// The executor bar at the foot of the page: one strip per executor, the "+"
// tile, the effect masters and the master section. Every press calls a store
// action; what the strips show of the engine comes from the polled status.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { beatTiming, bigGoTarget, canRelease, execCountOf, executorOf, formatBpm, stripStatusOf, type StripStatus } from '../../model/executors';
import { cuesOf } from '../../model/show';
import { useShowStore } from '../../stores/showStore';
import { useUiStore } from '../../stores/uiStore';
import { useEngineStore } from '../../stores/engineStore';
import { useMasterEncoders } from '../programmer/EffectsPanel';
import { Encoder } from '../programmer/Encoder';
import { addExecutorTile, bigGo, modKey } from '../playback';
import { ExecutorMenu } from './ExecutorMenu';
import { ExecutorStrip } from './ExecutorStrip';
import { Fader } from './Fader';
import { useSwapDrag } from './useSwapDrag';
import '../../styles/executors.css';

// ---------------------------------------------------------------- masters

function MastersEncoders() {
  const encoders = useMasterEncoders();
  return (
    <section className="masters" aria-label="Réglages généraux">
      <div className="masters__head">
        <span className="label">MASTERS</span>
        <button
          className="btn btn--xs"
          title="Vitesse ×1, taille 100 %, déphasage 0°, fondu 0 s"
          onClick={() => useEngineStore.getState().setMasters({ speed: 1, size: 1, phase: 0, fade: 0 })}
        >
          Remettre
        </button>
      </div>
      <div className="masters__grid">
        {encoders.map((spec) => (
          <Encoder key={spec.label} spec={spec} />
        ))}
      </div>
    </section>
  );
}

// ---------------------------------------------------------------- master section

// A beat only turns the dot's class on and off: no render of the section.
function BeatDot() {
  const bpm = useEngineStore((s) => s.bpm);
  const dot = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    const { period, lit } = beatTiming(bpm);
    const light = (on: boolean) => dot.current?.classList.toggle('beat--on', on);
    let off: ReturnType<typeof setTimeout> | null = null;
    const t = setInterval(() => {
      light(true);
      if (off) clearTimeout(off);
      off = setTimeout(() => light(false), lit);
    }, period);
    return () => {
      clearInterval(t);
      if (off) clearTimeout(off);
      light(false);
    };
  }, [bpm]);
  return <span ref={dot} className="beat" aria-hidden="true" />;
}

function GrandMaster() {
  const sel = useUiStore((s) => s.execSel);
  // One string per poll keeps this section from drawing again when nothing it shows changed.
  const statusKey = useEngineStore((s) => sel.map((id) => JSON.stringify(stripStatusOf(s.status?.executors, id))).join('|'));
  const show = useShowStore((s) => s.show);
  const { master, blackout, bpm, frozen } = useEngineStore(
    useShallow((s) => ({ master: s.master, blackout: s.blackout, bpm: s.bpm, frozen: s.frozen })),
  );
  const live = useUiStore((s) => s.mode === 'live');
  const statuses = useMemo(() => statusKey.split('|').map((t) => (t ? (JSON.parse(t) as StripStatus | null) : null)), [statusKey]);
  const statusOf = (id: number) => statuses[sel.indexOf(id)] ?? null;
  const target = bigGoTarget(show, sel, statusOf, modKey());
  const withCues = sel.filter((id) => {
    const ex = executorOf(show, id);
    return !!ex && cuesOf(ex).length > 0;
  });
  const releasable = sel.filter((id) => {
    const st = statusOf(id);
    return !!st && canRelease(st);
  });
  const engine = useEngineStore.getState;
  return (
    <section className="gm" aria-label="Grand master">
      <div className="gm__col">
        <div className="gm__target" title={target.title}>
          {target.text}
        </div>
        <button className="gm__go" data-sc="master:go" onClick={bigGo}>
          GO
        </button>
        <div className="gm__row">
          <button className="btn btn--xs" data-sc="master:back" disabled={!withCues.length} onClick={() => engine().execBack()}>
            ◀ Retour
          </button>
          <button
            className="btn btn--xs"
            data-sc="master:release"
            title="Couper les exécuteurs choisis"
            disabled={!releasable.length}
            onClick={() => releasable.forEach((id) => engine().execRelease(id))}
          >
            ■ Couper
          </button>
          <button
            className={`btn btn--xs${frozen ? ' btn--goldline' : ''}`}
            data-sc="master:pause"
            title="Fige les effets et les fondus"
            aria-pressed={frozen}
            onClick={() => engine().toggleFrozen()}
          >
            {frozen ? 'Reprendre' : 'Pause'}
          </button>
        </div>
        <div className="gm__bpm">
          <BeatDot />
          <span className="label">BPM</span>
          <span className="gm__tempo">{formatBpm(bpm)}</span>
          <button className="btn btn--xs" data-sc="tap" title="Tape en rythme (au moins 2 fois)" onClick={() => engine().tap()}>
            TAP
          </button>
        </div>
        <button
          className={`gm__blackout${blackout ? ' gm__blackout--on' : ''}`}
          data-sc="blackout"
          aria-pressed={blackout}
          onClick={() => engine().toggleBlackout()}
        >
          {blackout ? 'BLACKOUT ACTIF' : 'BLACKOUT'}
        </button>
      </div>
      <div className="gm__master">
        <div className="gm__word">
          GRAND
          <br />
          MASTER
        </div>
        <Fader value={master} onChange={(v) => engine().setMaster(v)} label="Grand master" height={live ? 70 : 120} master />
        <div className="gm__pct">{Math.round(master * 100)} %</div>
      </div>
    </section>
  );
}

// ---------------------------------------------------------------- the bar

export function ExecutorBar() {
  const count = useShowStore((s) => execCountOf(s.show));
  const [menu, setMenu] = useState<{ id: number; x: number; y: number } | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const lastCount = useRef(count);
  const { drag, start: onMoveStart } = useSwapDrag(listRef);

  useEffect(() => {
    const el = listRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if ((e.target as Element | null)?.closest?.('.fader-hit')) return;
      if (Math.abs(e.deltaX) > Math.abs(e.deltaY) || e.deltaY === 0) return;
      e.preventDefault();
      el.scrollLeft += e.deltaY;
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  // A strip added shows at once; the strips of a show just loaded start from the left.
  const loaded = useShowStore((s) => s.loaded);
  const wasLoaded = useRef(loaded);
  useEffect(() => {
    if (wasLoaded.current && count > lastCount.current && listRef.current) listRef.current.scrollLeft = listRef.current.scrollWidth;
    lastCount.current = count;
    wasLoaded.current = loaded;
  }, [count, loaded]);

  const onMenu = useRef((id: number, x: number, y: number) => setMenu({ id, x, y })).current;

  const ids = useMemo(() => Array.from({ length: count }, (_, i) => i + 1), [count]);
  return (
    <footer className="execbar" aria-label="Exécuteurs">
      <div className="execbar__list" ref={listRef}>
        {ids.map((id) => (
          <ExecutorStrip
            key={id}
            id={id}
            onMenu={onMenu}
            onMoveStart={onMoveStart}
            moving={drag ? (drag.from === id ? 'from' : drag.target === id ? 'over' : null) : null}
          />
        ))}
        <button className="execbar__add" title="Ajouter un exécuteur" aria-label="Ajouter un exécuteur" onClick={addExecutorTile}>
          +
        </button>
      </div>
      <MastersEncoders />
      <GrandMaster />
      {menu && <ExecutorMenu id={menu.id} x={menu.x} y={menu.y} close={() => setMenu(null)} />}
      {drag && (
        <div className="swaplabel" style={{ left: drag.x + 14, top: drag.y - 34 }}>
          {drag.target !== null && drag.target !== drag.from ? `EXÉ ${drag.from} ⇄ ${drag.target}` : `EXÉ ${drag.from} → …`}
        </div>
      )}
    </footer>
  );
}
