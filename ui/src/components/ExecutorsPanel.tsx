// The executor bar at the foot of the page: one strip per executor, the "+"
// tile, the effect masters and the master section. Every press calls a store
// action; what the strips show of the engine comes from the polled status.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { useShallow } from 'zustand/react/shallow';
import {
  beatTiming, bigGoTarget, canRelease, chipLabel, execCountOf, executorMenuModel, executorOf, faderKey, faderValueAt,
  faderWheel, formatBpm, priorityLevel, priorityLevels, sceneNameOf, sceneNames, shownExecutorName, stripStatusOf,
  stripView, type StripStatus,
} from '../model/executors';
import { droppedSceneId, SCENE_DRAG_TYPE } from '../model/scenes';
import { cuesOf, findScene } from '../model/show';
import { useShowStore } from '../stores/showStore';
import { useUiStore } from '../stores/uiStore';
import { useEngineStore } from '../stores/engineStore';
import { holdFlash, letGoFlash } from './flashHold';
import { Marquee } from './Marquee';
import { useMasterEncoders } from './programmer/EffectsPanel';
import { Encoder } from './programmer/Encoder';
import { addExecutorTile, bigGo, hasMod, modKey, stripGo } from './playback';
import '../styles/executors.css';

// ---------------------------------------------------------------- Fader

export interface FaderProps {
  value: number;
  onChange: (value: number) => void;
  label: string;
  height?: number;
  master?: boolean;
  lit?: boolean;
  meter?: number;
}

export function Fader({ value, onChange, label, height = 96, master = false, lit = false, meter }: FaderProps) {
  const track = useRef<HTMLDivElement>(null);
  const hit = useRef<HTMLDivElement>(null);
  const dragging = useRef<number | null>(null);
  const latest = useRef({ value, onChange });
  latest.current = { value, onChange };

  // Wheel listeners must not be passive, so that the page does not scroll.
  useEffect(() => {
    const el = hit.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (e.deltaY === 0) return;
      e.preventDefault();
      latest.current.onChange(faderWheel(latest.current.value, e.deltaY));
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  const at = (clientY: number) => {
    const r = track.current!.getBoundingClientRect();
    onChange(faderValueAt(clientY, r.top, r.height));
  };
  const down = (e: ReactPointerEvent) => {
    // Only the primary button, a touch or a pen contact moves it: the
    // secondary button opens the strip's menu and must change nothing live.
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    dragging.current = e.pointerId;
    at(e.clientY);
  };
  const move = (e: ReactPointerEvent) => {
    if (dragging.current === e.pointerId) at(e.clientY);
  };
  const up = (e: ReactPointerEvent) => {
    if (dragging.current === e.pointerId) dragging.current = null;
  };

  const shown = lit ? 1 : value;
  const fill = (meter ?? shown) * 100;
  return (
    <div
      ref={hit}
      className={`fader-hit${master ? ' fader-hit--master' : ''}`}
      style={master ? { minHeight: height } : { height }}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      onLostPointerCapture={up}
    >
      <div
        ref={track}
        className={`fader${master ? ' fader--master' : ''}${lit ? ' fader--lit' : ''}`}
        role="slider"
        tabIndex={0}
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(value * 100)}
        onKeyDown={(e) => {
          const v = faderKey(value, e.key, e.shiftKey);
          if (v === null) return;
          e.preventDefault();
          e.stopPropagation();
          onChange(v);
        }}
      >
        <div className="fader__fill" style={{ height: `${fill}%` }} />
        <div className="fader__knob" style={{ bottom: `calc(${shown * 100}% - 6px)` }} />
      </div>
    </div>
  );
}

// ---------------------------------------------------------------- strip

const emptyCues: number[] = [];

function useStripStatus(id: number): StripStatus | null {
  return useEngineStore(useShallow((s) => stripStatusOf(s.status?.executors, id)));
}

function useSceneNames() {
  const scenes = useShowStore((s) => s.show.scenes);
  return useMemo(() => sceneNames({ version: 1, fixtures: [], scenes }), [scenes]);
}

// A scrolling name measures the page when it draws: it draws again only when its text changes.
const NameMarquee = memo(function NameMarquee({ text, className, title }: { text: string; className: string; title?: string }) {
  return (
    <Marquee className={className} title={title}>
      {text}
    </Marquee>
  );
});

interface CueListState { left: number; bottom: number; over: number | null }

export interface ExecutorStripProps {
  id: number;
  onMenu: (id: number, x: number, y: number) => void;
  onMoveStart: (id: number, e: ReactPointerEvent) => void;
  moving?: 'from' | 'over' | null;
}

/** Each strip draws again only when its own executor, status entry, fader or choice changes. */
export const ExecutorStrip = memo(function ExecutorStrip({ id, onMenu, onMoveStart, moving = null }: ExecutorStripProps) {
  const ex = useShowStore((s) => executorOf(s.show, id));
  const names = useSceneNames();
  const ui = useEngineStore(useShallow((s) => ({ level: s.executors[id - 1]?.level ?? 0, flash: s.executors[id - 1]?.flash ?? false })));
  const st = useStripStatus(id);
  const chosen = useEngineStore((s) => s.execSel.includes(id));
  const live = useUiStore((s) => s.mode === 'live');
  const cues = ex ? cuesOf(ex) : emptyCues;
  const view = stripView(cues.length, ui, st);
  const prio = priorityLevel(ex?.priority);
  const name = shownExecutorName(ex, names);
  const playing = view.playing !== null ? sceneNameOf(names, cues[view.playing]) : null;
  const enCue = view.cue !== null ? sceneNameOf(names, cues[view.cue]) : null;

  const [renaming, setRenaming] = useState(false);
  const [drop, setDrop] = useState(false);
  const [list, setList] = useState<CueListState | null>(null);
  const listRef = useRef<CueListState | null>(null);
  listRef.current = list;
  const press = useRef<{ pointer: number; x: number; y: number; timer: ReturnType<typeof setTimeout> } | null>(null);
  const held = useRef(false);
  const cueBtn = useRef<HTMLButtonElement>(null);
  const flashBtn = useRef<HTMLButtonElement>(null);
  const ownFlash = useRef<number | null>(null);

  const openList = () => {
    const b = cueBtn.current;
    if (!b) return;
    const r = b.getBoundingClientRect();
    setList({ left: Math.min(r.left, window.innerWidth - 250), bottom: window.innerHeight - r.top + 4, over: null });
  };
  const rowAt = (x: number, y: number): number | null => {
    const el = document.elementFromPoint(x, y)?.closest('[data-cue]') as HTMLElement | null;
    if (!el || el.dataset.exec !== String(id)) return null;
    return Number(el.dataset.cue);
  };
  const endPress = () => {
    if (press.current) clearTimeout(press.current.timer);
    press.current = null;
  };

  const cueDown = (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0 || hasMod(e) || !cues.length) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    press.current = { pointer: e.pointerId, x: e.clientX, y: e.clientY, timer: setTimeout(openList, 350) };
  };
  const cueMove = (e: ReactPointerEvent) => {
    const p = press.current;
    if (!p || p.pointer !== e.pointerId) return;
    if (!listRef.current) {
      if (Math.hypot(e.clientX - p.x, e.clientY - p.y) > 8) {
        clearTimeout(p.timer);
        openList();
      }
      return;
    }
    const over = rowAt(e.clientX, e.clientY);
    if (over !== listRef.current.over) setList({ ...listRef.current, over });
  };
  const cueUp = (e: ReactPointerEvent) => {
    const p = press.current;
    if (!p || p.pointer !== e.pointerId) return;
    endPress();
    if (!listRef.current) return;
    const row = rowAt(e.clientX, e.clientY);
    setList(null);
    held.current = true;
    setTimeout(() => (held.current = false), 0);
    if (row !== null) useEngineStore.getState().execCue(id, row);
  };
  const cueCancel = () => {
    endPress();
    setList(null);
  };
  const cueClick = (e: React.MouseEvent) => {
    if (held.current) return;
    const s = useEngineStore.getState();
    if (hasMod(e)) {
      s.toggleExecSel(id);
      return;
    }
    if (view.cue !== null) s.execCue(id, (view.cue + 1) % cues.length);
  };

  // The flash follows the pointer that holds it; it also lets go when the
  // pointer leaves the button or the release can no longer arrive.
  const flashDown = (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0 || hasMod(e)) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    ownFlash.current = e.pointerId;
    holdFlash(id, `pointer:${e.pointerId}`);
  };
  const flashOff = (e: { pointerId: number }) => {
    if (ownFlash.current !== e.pointerId) return;
    ownFlash.current = null;
    letGoFlash(id, `pointer:${e.pointerId}`);
  };
  const flashMove = (e: ReactPointerEvent) => {
    if (ownFlash.current !== e.pointerId || !flashBtn.current) return;
    const r = flashBtn.current.getBoundingClientRect();
    if (e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom) flashOff(e);
  };
  const flashKey = (e: React.KeyboardEvent, down: boolean) => {
    if (e.key !== ' ' && e.key !== 'Enter') return;
    e.preventDefault();
    e.stopPropagation();
    if (down && !e.repeat) holdFlash(id, 'key:strip');
    if (!down) letGoFlash(id, 'key:strip');
  };
  useEffect(
    () => () => {
      if (ownFlash.current !== null) letGoFlash(id, `pointer:${ownFlash.current}`);
      letGoFlash(id, 'key:strip');
    },
    [id],
  );

  // Just after a flash ends the held status still shows the scene: "FL" stays
  // until two newer polls answer, so a quick second press never lands on stop.
  const [keepFlash, setKeepFlash] = useState(false);
  const wasFlash = useRef(ui.flash);
  useEffect(() => {
    if (wasFlash.current && !ui.flash) setKeepFlash(true);
    wasFlash.current = ui.flash;
  }, [ui.flash]);
  useEffect(() => {
    if (!keepFlash) return;
    let polls = 0;
    return useEngineStore.getState().onStatusAnswer(() => {
      if (++polls >= 2) setKeepFlash(false);
    });
  }, [keepFlash]);
  const showStop = view.stop && !keepFlash;

  const classes = ['exec'];
  if (view.live) classes.push('exec--live');
  if (chosen) classes.push('exec--main');
  if (drop) classes.push('exec--drop');
  if (moving === 'from') classes.push('exec--moving');
  if (moving === 'over') classes.push('exec--swap');

  return (
    <div
      className={classes.join(' ')}
      data-exec={id}
      title={`Glisse une scène ici · clic droit : scènes de l'exécuteur · ${modKey()} + glisser sur un autre : les échanger`}
      onPointerDownCapture={(e) => {
        if (e.button === 0 && hasMod(e)) {
          e.stopPropagation();
          e.preventDefault();
          onMoveStart(id, e);
        }
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        if ((e.target as HTMLElement).closest('.exec__id')) {
          setRenaming(true);
          return;
        }
        onMenu(id, e.clientX, e.clientY);
      }}
      onDragOver={(e) => {
        if (!e.dataTransfer.types.includes(SCENE_DRAG_TYPE)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
        if (!drop) setDrop(true);
      }}
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDrop(false);
      }}
      onDrop={(e) => {
        setDrop(false);
        if (!e.dataTransfer.types.includes(SCENE_DRAG_TYPE)) return;
        e.preventDefault();
        const sceneId = droppedSceneId(e.dataTransfer.getData(SCENE_DRAG_TYPE));
        if (sceneId === null) return;
        const store = useShowStore.getState();
        const index = store.addToExec(id, sceneId);
        const scene = findScene(store.show, sceneId);
        useUiStore.getState().showToast(`« ${scene?.name ?? 'Scène'} » ajoutée à l'exécuteur ${id} (scène ${index + 1}).`);
      }}
    >
      {renaming ? (
        <RenameField id={id} initial={name} close={() => setRenaming(false)} />
      ) : (
        <button
          className="exec__head"
          title={`${modKey()} + clic : choisir pour le grand GO (ou retirer)`}
          onClick={(e) => hasMod(e) && useEngineStore.getState().toggleExecSel(id)}
        >
          <span className="exec__line1">
            <span className="exec__id" title="Clic droit : renommer">
              EXÉ {id}
            </span>
            {prio.mark && (
              <span className="exec__prio" title={`Priorité ${prio.label.toLowerCase()}`}>
                {prio.mark}
              </span>
            )}
            {name && <span className="exec__name"> · {name}</span>}
          </span>
          {playing !== null ? (
            <NameMarquee className="exec__playing" title={`Scène active : ${playing}`} text={playing} />
          ) : (
            <span className="exec__playing dim">{cues.length ? 'à l\'arrêt' : '—'}</span>
          )}
        </button>
      )}
      <button
        ref={cueBtn}
        className="exec__cue"
        disabled={!cues.length}
        title="Scène en cue, lancée par le prochain GO · clic : la suivante · appui long : la liste, glisse et relâche sur une scène · clic droit : en choisir une"
        aria-label={enCue === null ? `Exécuteur ${id} vide` : `Scène en cue de l'exécuteur ${id} : ${enCue}`}
        onPointerDown={cueDown}
        onPointerMove={cueMove}
        onPointerUp={cueUp}
        onPointerCancel={cueCancel}
        onClick={cueClick}
      >
        {enCue === null ? (
          'vide'
        ) : (
          <>
            <span className="exec__cuen">
              ▸ {view.cue! + 1}/{cues.length}
            </span>
            <NameMarquee className="exec__cuename" text={enCue} />
          </>
        )}
      </button>
      <div className="exec__fade">
        <span style={{ width: `${view.fade * 100}%` }} />
      </div>
      <Fader
        value={ui.level}
        onChange={(v) => useEngineStore.getState().setExecLevel(id, v)}
        label={`Exécuteur ${id}`}
        height={live ? 44 : 80}
        lit={ui.flash}
        meter={view.meter ?? 0}
      />
      <div className="exec__pct">{view.percent}</div>
      <div className="exec__btns">
        <button className="btn btn--xs exec__go" data-sc={`exec:${id}:go`} onClick={() => stripGo(id)}>
          GO
        </button>
        {showStop ? (
          <button
            key="stop"
            className="btn btn--xs exec__stop"
            data-sc={`exec:${id}:flash`}
            title="Stop : couper l'exécuteur"
            aria-label={`Couper l'exécuteur ${id}`}
            onClick={() => useEngineStore.getState().execRelease(id)}
          >
            <span className="exec__square" />
          </button>
        ) : (
          // Its own element: the click that ends a flash must never reach the stop button.
          <button
            key="flash"
            ref={flashBtn}
            className={`btn btn--xs exec__fl${ui.flash ? ' exec__fl--on' : ''}`}
            data-sc={`exec:${id}:flash`}
            aria-label={`Flash de l'exécuteur ${id}`}
            onPointerDown={flashDown}
            onPointerMove={flashMove}
            onPointerUp={flashOff}
            onPointerCancel={flashOff}
            onLostPointerCapture={flashOff}
            onKeyDown={(e) => flashKey(e, true)}
            onKeyUp={(e) => flashKey(e, false)}
            onBlur={() => letGoFlash(id, 'key:strip')}
          >
            FL
          </button>
        )}
      </div>
      {list &&
        createPortal(
          <div className="cuelist" style={{ left: list.left, bottom: list.bottom }} aria-label={`Scènes de l'exécuteur ${id}`}>
            <div className="cuelist__title">EXÉ {id} · relâche sur une scène pour la mettre en cue</div>
            {cues.map((sid, i) => (
              <div
                key={i}
                className={`cuelist__row${i === view.cue ? ' cuelist__row--cue' : ''}${i === list.over ? ' cuelist__row--over' : ''}`}
                data-exec={id}
                data-cue={i}
              >
                <span className="cuelist__n">{i + 1}</span>
                <span className="cuelist__name">{sceneNameOf(names, sid)}</span>
                {st?.current === i && <span className="tag tag--active">active</span>}
                {i === view.cue && <span className="tag tag--cue">en cue</span>}
              </div>
            ))}
          </div>,
          document.body,
        )}
    </div>
  );
});

function RenameField({ id, initial, close }: { id: number; initial: string; close: () => void }) {
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useLayoutEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    if (save) useShowStore.getState().renameExecutor(id, (ref.current?.value ?? '').trim());
    close();
  };
  return (
    <input
      ref={ref}
      className="field exec__rename"
      defaultValue={initial}
      placeholder={`EXÉ ${id}`}
      aria-label={`Nom de l'exécuteur ${id}`}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') finish(true);
        if (e.key === 'Escape') finish(false);
      }}
      onBlur={() => finish(true)}
    />
  );
}

// ---------------------------------------------------------------- menu

export function ExecutorMenu({ id, x, y, close }: { id: number; x: number; y: number; close: () => void }) {
  const show = useShowStore((s) => s.show);
  const st = useStripStatus(id);
  const m = executorMenuModel(show, id, st);
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (!(e.target as Element | null)?.closest?.('.ctxmenu')) closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeRef.current();
    };
    window.addEventListener('mousedown', onDown, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('keydown', onKey);
    };
  }, []);
  const ui = useUiStore.getState;
  const engine = useEngineStore.getState;
  const store = useShowStore.getState;
  return createPortal(
    <div
      className="ctxmenu"
      role="menu"
      aria-label={`Exécuteur ${id}`}
      style={{ left: Math.min(x, window.innerWidth - 290), bottom: window.innerHeight - y + 4 }}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div className="ctxmenu__title">{m.title}</div>
      {m.empty && <div className="ctxmenu__note muted">Aucune scène : glisse-en une depuis l'onglet Scènes.</div>}
      {m.rows.map((r) => (
        <div key={r.index} className={`ctxmenu__cue${r.active ? ' ctxmenu__cue--active' : ''}`}>
          <span className="ctxmenu__n">{r.index + 1}</span>
          <button
            className="ctxmenu__scene"
            title="Mettre en cue : le prochain GO lance cette scène"
            onClick={() => {
              engine().execCue(id, r.index);
              close();
            }}
          >
            {r.name}
          </button>
          {r.active && <span className="tag tag--active">active</span>}
          {r.enCue && <span className="tag tag--cue">en cue</span>}
          <button
            className="ctxmenu__x"
            aria-label="Retirer"
            title="Retirer de cet exécuteur (la scène reste dans l'onglet Scènes)"
            onClick={() => store().removeFromExec(id, r.index)}
          >
            ✕
          </button>
        </div>
      ))}
      <div className="ctxmenu__sep" />
      <div className="ctxmenu__prio" role="group" aria-label="Priorité">
        <span
          className="label"
          title="Sur les mêmes canaux, l'exécuteur de priorité plus haute prend le dessus (intensité comprise). À priorité égale : la plus forte intensité, et le dernier lancé pour le reste."
        >
          Priorité
        </span>
        {priorityLevels.map((p) => (
          <button
            key={p.value}
            className={`chip${p.value === m.priority ? ' chip--on' : ''}`}
            aria-pressed={p.value === m.priority}
            onClick={() => store().setExecPriority(id, p.value)}
          >
            {chipLabel(p)}
          </button>
        ))}
      </div>
      <div className="ctxmenu__sep" />
      <button
        className="ctxmenu__item"
        disabled={!m.canCut}
        onClick={() => {
          engine().execRelease(id);
          close();
        }}
      >
        <span className="ctxmenu__mark">■</span> Couper l'exécuteur
      </button>
      <button
        className="ctxmenu__item"
        onClick={() => {
          engine().focusExecutor(id);
          ui().open('scenes');
          close();
        }}
      >
        <span className="ctxmenu__mark" /> Ordre des scènes…
      </button>
      <button
        className="ctxmenu__item"
        disabled={!m.canClear}
        onClick={() => {
          close();
          ui().ask({
            text: `Retirer toutes les scènes de l'exécuteur ${id} ? Elles restent dans l'onglet Scènes.`,
            ok: 'Vider',
            danger: true,
            action: () => {
              useEngineStore.getState().execRelease(id);
              useShowStore.getState().clearExec(id);
            },
          });
        }}
      >
        <span className="ctxmenu__mark" /> Vider l'exécuteur
      </button>
      {m.canDelete && (
        <button
          className="ctxmenu__item ctxmenu__item--danger"
          onClick={() => {
            store().removeLastExecutor();
            close();
          }}
        >
          <span className="ctxmenu__mark" /> Supprimer cet exécuteur
        </button>
      )}
    </div>,
    document.body,
  );
}

// ---------------------------------------------------------------- masters

export function MastersEncoders() {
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

function BeatDot() {
  const bpm = useEngineStore((s) => s.bpm);
  const [on, setOn] = useState(false);
  useEffect(() => {
    const { period, lit } = beatTiming(bpm);
    let off: ReturnType<typeof setTimeout> | null = null;
    const t = setInterval(() => {
      setOn(true);
      if (off) clearTimeout(off);
      off = setTimeout(() => setOn(false), lit);
    }, period);
    return () => {
      clearInterval(t);
      if (off) clearTimeout(off);
      setOn(false);
    };
  }, [bpm]);
  return <span className={`beat${on ? ' beat--on' : ''}`} aria-hidden="true" />;
}

export function GrandMaster() {
  const sel = useEngineStore((s) => s.execSel);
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

interface DragState { from: number; target: number | null; x: number; y: number }

export function ExecutorBar() {
  const count = useShowStore((s) => execCountOf(s.show));
  const [menu, setMenu] = useState<{ id: number; x: number; y: number } | null>(null);
  const [drag, setDrag] = useState<DragState | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const lastCount = useRef(count);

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
  const onMoveStart = useRef((from: number, e: ReactPointerEvent) => {
    const start = { x: e.clientX, y: e.clientY };
    let began = false;
    let state: DragState | null = null;
    const move = (ev: PointerEvent) => {
      if (!began && Math.hypot(ev.clientX - start.x, ev.clientY - start.y) < 6) return;
      began = true;
      const el = document.elementFromPoint(ev.clientX, ev.clientY)?.closest('.exec[data-exec]') as HTMLElement | null;
      const list = listRef.current;
      if (list) {
        const r = list.getBoundingClientRect();
        if (ev.clientX - r.left < 40) list.scrollLeft -= 14;
        else if (r.right - ev.clientX < 40) list.scrollLeft += 14;
      }
      state = { from, target: el ? Number(el.dataset.exec) : null, x: ev.clientX, y: ev.clientY };
      setDrag(state);
    };
    const end = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      if (!began) return;
      const swallow = (ev: MouseEvent) => {
        ev.stopPropagation();
        ev.preventDefault();
      };
      window.addEventListener('click', swallow, { capture: true, once: true });
      setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
      setDrag(null);
      const target = state?.target ?? null;
      if (target !== null && target !== from) {
        useEngineStore.getState().swapExecs(from, target);
        useUiStore.getState().showToast(`Exécuteurs ${from} et ${target} échangés.`);
      }
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  }).current;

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
