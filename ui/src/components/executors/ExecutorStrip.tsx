// One executor strip: its head, the scene en cue, the fader, GO and flash or
// stop, with the cue list of a long press and the rename field. It takes
// scenes dropped from the Scenes tab; a right click opens its menu.
import { memo, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { useShallow } from 'zustand/react/shallow';
import {
  executorOf, priorityLevel, sceneNameOf, sceneNames, shownExecutorName, stripStatusOf, stripView, type SceneNames, type StripStatus,
} from '../../model/executors';
import { droppedSceneId, SCENE_DRAG_TYPE } from '../../model/scenes';
import { cuesOf, findScene } from '../../model/show';
import { useShowStore } from '../../stores/showStore';
import { useUiStore } from '../../stores/uiStore';
import { useEngineStore } from '../../stores/engineStore';
import { Marquee } from '../Marquee';
import { hasMod, modKey, stripGo } from '../playback';
import { Fader } from './Fader';
import { useCuePress, type CueListState } from './useCuePress';
import { useFlashAfterglow, useFlashPress } from './useFlashPress';

const emptyCues: number[] = [];

/** What the polled status says of executor id, drawn again only when that entry changes. */
export function useStripStatus(id: number): StripStatus | null {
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

interface ExecutorStripProps {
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
  const chosen = useUiStore((s) => s.execSel.includes(id));
  const live = useUiStore((s) => s.mode === 'live');
  const cues = ex ? cuesOf(ex) : emptyCues;
  const view = stripView(cues.length, ui, st);
  const prio = priorityLevel(ex?.priority);
  const name = shownExecutorName(ex, names);
  const playing = view.playing !== null ? sceneNameOf(names, cues[view.playing]) : null;
  const enCue = view.cue !== null ? sceneNameOf(names, cues[view.cue]) : null;

  const [renaming, setRenaming] = useState(false);
  const [drop, setDrop] = useState(false);
  const cue = useCuePress(id, cues.length, view.cue);
  const flash = useFlashPress(id);
  const afterglow = useFlashAfterglow(ui.flash);
  const showStop = view.stop && !afterglow;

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
          onClick={(e) => hasMod(e) && useUiStore.getState().toggleExecSel(id)}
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
        ref={cue.button}
        className="exec__cue"
        disabled={!cues.length}
        title="Scène en cue, lancée par le prochain GO · clic : la suivante · appui long : la liste, glisse et relâche sur une scène · clic droit : en choisir une"
        aria-label={enCue === null ? `Exécuteur ${id} vide` : `Scène en cue de l'exécuteur ${id} : ${enCue}`}
        {...cue.handlers}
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
            ref={flash.button}
            className={`btn btn--xs exec__fl${ui.flash ? ' exec__fl--on' : ''}`}
            data-sc={`exec:${id}:flash`}
            aria-label={`Flash de l'exécuteur ${id}`}
            {...flash.handlers}
          >
            FL
          </button>
        )}
      </div>
      {cue.list && <CueList id={id} list={cue.list} cues={cues} names={names} cueIndex={view.cue} current={st?.current} />}
    </div>
  );
});

/** The cue list of a long press, over the strip: the row under the pointer is lit. */
function CueList({ id, list, cues, names, cueIndex, current }: {
  id: number;
  list: CueListState;
  cues: readonly number[];
  names: SceneNames;
  cueIndex: number | null;
  current: number | null | undefined;
}) {
  return createPortal(
    <div className="cuelist" style={{ left: list.left, bottom: list.bottom }} aria-label={`Scènes de l'exécuteur ${id}`}>
      <div className="cuelist__title">EXÉ {id} · relâche sur une scène pour la mettre en cue</div>
      {cues.map((sid, i) => (
        <div
          key={i}
          className={`cuelist__row${i === cueIndex ? ' cuelist__row--cue' : ''}${i === list.over ? ' cuelist__row--over' : ''}`}
          data-exec={id}
          data-cue={i}
        >
          <span className="cuelist__n">{i + 1}</span>
          <span className="cuelist__name">{sceneNameOf(names, sid)}</span>
          {current === i && <span className="tag tag--active">active</span>}
          {i === cueIndex && <span className="tag tag--cue">en cue</span>}
        </div>
      ))}
    </div>,
    document.body,
  );
}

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

