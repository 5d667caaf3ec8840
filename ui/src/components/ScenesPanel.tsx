// Where scenes are made and arranged: the record dialog, the executors
// dialog with each executor's cue list, the scenes tab of the side panel
// and the side panel's tabs.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { execCountOf, executorOf, sceneNameOf, sceneNames } from '../model/executors';
import {
  deleteSceneQuestion, executorsUsing, fadeOptions, formatFade, newSceneName, programmerSummary, recordedToast,
  SCENE_DRAG_TYPE, sceneColors, sceneContent, sceneEffectNames,
} from '../model/scenes';
import { cuesOf, findScene, scenesOf, type Scene } from '../model/show';
import { recordScene, updateSceneFromProgrammer } from '../stores/showAndProgrammer';
import { useShowStore } from '../stores/showStore';
import { useProgrammerStore } from '../stores/programmerStore';
import { useUiStore } from '../stores/uiStore';
import { useEngineStore } from '../stores/engineStore';
import { gotoCue } from './playback';
import { DialogFrame } from './ShowDialogs';
import '../styles/scenes.css';

const plural = (n: number): string => (n > 1 ? 's' : '');

function FadeSelect({ value, onChange, label = 'Fondu' }: { value: number; onChange: (v: number) => void; label?: string }) {
  return (
    <select className="field fadesel" aria-label={label} value={String(value)} onChange={(e) => onChange(Number(e.target.value))}>
      {fadeOptions(value).map((f) => (
        <option key={f} value={String(f)}>
          {formatFade(f)}
        </option>
      ))}
    </select>
  );
}

// ---------------------------------------------------------------- record dialog

export function RecordDialog() {
  const open = useUiStore((s) => s.dialog === 'record');
  return open ? <RecordBox /> : null;
}

function RecordBox() {
  const show = useShowStore((s) => s.show);
  const { values, effects, editing } = useProgrammerStore(
    useShallow((s) => ({ values: s.values, effects: s.effects, editing: s.editing })),
  );
  const edited = editing !== null ? findScene(show, editing) : undefined;
  // What the operator chose last time, kept by the view store for the life of the page.
  const { recordMemory: memory, rememberRecord: remember } = useUiStore.getState();
  const [name, setName] = useState(() => edited?.name ?? newSceneName(show));
  const [fade, setFadeState] = useState(() => (edited && typeof edited.fade === 'number' ? edited.fade : memory.fade));
  const [replace, setReplace] = useState(!!edited);
  const [exec, setExecState] = useState<number | null>(memory.exec);
  const [clear, setClearState] = useState(memory.clear);
  const nameRef = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => nameRef.current?.focus(), []);

  const setFade = (v: number) => {
    setFadeState(v);
    if (!edited) remember({ fade: v });
  };
  const setExec = (v: number | null) => {
    setExecState(v);
    remember({ exec: v });
  };
  const setClear = (v: boolean) => {
    setClearState(v);
    remember({ clear: v });
  };
  const close = () => useUiStore.getState().close('record');
  const record = () => {
    const finalName = name.trim() || newSceneName(useShowStore.getState().show);
    const replacing = replace && !!edited;
    recordScene(
      replacing
        ? { name: finalName, fade, exec: null, replace: edited!.id, clear }
        : { name: finalName, fade, exec, replace: null, clear },
    );
    if (!edited) remember({ fade });
    close();
    useUiStore.getState().showToast(recordedToast(finalName, replacing, replacing ? null : exec));
  };

  const count = execCountOf(show);
  const ids = Array.from({ length: count }, (_, i) => i + 1);
  return (
    <DialogFrame title="Enregistrer la scène" sub={programmerSummary(values, effects)} close={close} wide>
      <div className="dialog__body record">
        <div className="record__row">
          <label className="record__field">
            <span className="label">Nom</span>
            <input
              ref={nameRef}
              className="field record__name"
              value={name}
              onChange={(e) => setName(e.target.value)}
              onKeyDown={(e) => e.key === 'Enter' && record()}
            />
          </label>
          <label className="record__field">
            <span className="label">Fondu</span>
            <FadeSelect value={fade} onChange={setFade} />
          </label>
        </div>
        {edited && (
          <div className="record__row">
            <span className="label">Scène</span>
            <div className="seg" role="group" aria-label="Scène">
              <button className={`seg__btn${!replace ? ' seg__btn--on' : ''}`} aria-pressed={!replace} onClick={() => setReplace(false)}>
                Nouvelle scène
              </button>
              <button className={`seg__btn${replace ? ' seg__btn--on' : ''}`} aria-pressed={replace} onClick={() => setReplace(true)}>
                Remplacer « {edited.name} »
              </button>
            </div>
          </div>
        )}
        {!replace && (
          <>
            <div className="label record__q">AJOUTER AUSSI SUR UN EXÉCUTEUR ? (facultatif)</div>
            <div className="record__grid" role="group" aria-label="Exécuteur">
              <button className={`rtile${exec === null ? ' rtile--on' : ''}`} aria-pressed={exec === null} onClick={() => setExec(null)}>
                <b>NON</b>
                <span>Bibliothèque seule</span>
                <span className="muted">onglet Scènes</span>
              </button>
              {ids.map((id) => {
                const ex = executorOf(show, id);
                const c = ex ? cuesOf(ex).length : 0;
                return (
                  <button key={id} className={`rtile${exec === id ? ' rtile--on' : ''}`} aria-pressed={exec === id} onClick={() => setExec(id)}>
                    <b>EXÉ {id}</b>
                    <span className={ex?.name ? '' : 'dim'}>{ex?.name || 'vide'}</span>
                    <span className="muted">{c ? `${c} scène${plural(c)}` : ''}</span>
                  </button>
                );
              })}
            </div>
          </>
        )}
        <label className="switch">
          <input type="checkbox" checked={clear} onChange={(e) => setClear(e.target.checked)} />
          <span className="switch__track" />
          Vider le programmeur après
        </label>
        <p className="note">
          La scène garde seulement ce qui est dans le programmeur (valeurs et effets). Ce que tu n'as pas réglé, ou que tu as
          retiré (« Aucune », « Retirer »), n'y est pas : l'appareil garde alors ce que donnent les autres exécuteurs.
        </p>
      </div>
      <div className="dialog__foot">
        <button className="btn" onClick={close}>
          Annuler
        </button>
        <button className="btn btn--gold" onClick={record}>
          Enregistrer
        </button>
      </div>
    </DialogFrame>
  );
}

// ---------------------------------------------------------------- executors dialog

export function ExecutorsDialog() {
  const open = useUiStore((s) => s.dialog === 'scenes');
  return open ? <ExecutorsBox /> : null;
}

function ExecutorsBox() {
  const show = useShowStore((s) => s.show);
  const mainExec = useUiStore((s) => s.mainExec);
  const active = useEngineStore(useShallow((s) => (s.status?.executors ?? []).filter((e) => e.active).map((e) => e.id)));
  const [shown, setShown] = useState(mainExec);
  const current = useEngineStore((s) => s.status?.executors?.find((e) => e.id === shown)?.current ?? null);
  useEffect(() => setShown(mainExec), [mainExec]);
  const close = () => useUiStore.getState().close('scenes');
  const names = useMemo(() => sceneNames(show), [show]);
  const count = execCountOf(show);
  const ids = Array.from({ length: count }, (_, i) => i + 1);
  const ex = executorOf(show, shown);
  const cues = ex ? cuesOf(ex) : [];
  const store = useShowStore.getState;
  return (
    <DialogFrame
      title="Exécuteurs"
      sub="L'ordre des scènes de chaque exécuteur ; GO passe à la suivante avec son fondu. Les scènes elles-mêmes sont dans l'onglet Scènes."
      close={close}
      wide
    >
      <div className="dialog__body xdlg">
        <div className="xdlg__list" role="group" aria-label="Exécuteurs">
          <div className="label">EXÉCUTEURS</div>
          {ids.map((id) => {
            const e = executorOf(show, id);
            const c = e ? cuesOf(e).length : 0;
            return (
              <button key={id} aria-current={id === shown} className={`xdlg__exec${id === shown ? ' xdlg__exec--on' : ''}`} onClick={() => setShown(id)}>
                <span className={`xdlg__dot${active.includes(id) ? ' xdlg__dot--on' : ''}`} />
                <span className="xdlg__lines">
                  <span>
                    Exé {id} · {e?.name || 'vide'}
                  </span>
                  <span className="muted small">{c ? `${c} scène${plural(c)}` : 'aucune scène'}</span>
                </span>
              </button>
            );
          })}
        </div>
        <section className="xdlg__main" aria-label={`Scènes de l'exécuteur ${shown}`}>
          <div className="xdlg__namerow">
            <label className="record__field">
              <span className="label">Nom de l'exécuteur</span>
              <input
                className="field xdlg__name"
                placeholder={`Exé ${shown}`}
                value={ex?.name ?? ''}
                onChange={(e) => store().renameExecutor(shown, e.target.value)}
              />
            </label>
            <div className="grow" />
            <button className={`btn${shown === mainExec ? ' btn--goldline' : ''}`} onClick={() => useUiStore.getState().setMainExec(shown)}>
              {shown === mainExec ? 'Piloté par le grand GO' : 'Piloter avec le grand GO'}
            </button>
          </div>
          {cues.length ? (
            <table className="xdlg__table">
              <thead>
                <tr>
                  <th>N°</th>
                  <th>SCÈNE</th>
                  <th>FONDU</th>
                  <th>CONTENU</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {cues.map((sid, i) => {
                  const scene = findScene(show, sid);
                  return (
                    <tr key={i} className={i === current ? 'xdlg__row--current' : ''}>
                      <td className="gold xdlg__n">{i + 1}</td>
                      <td>{sceneNameOf(names, sid)}</td>
                      <td>{scene && typeof scene.fade === 'number' ? formatFade(scene.fade) : ''}</td>
                      <td className="muted">{sceneEffectNames(scene)}</td>
                      <td className="xdlg__acts">
                        <button className="btn btn--xs" title="Aller à cette scène" onClick={() => void gotoCue(shown, i)}>
                          ▶
                        </button>
                        <button className="btn btn--xs" aria-label="Monter" disabled={i === 0} onClick={() => store().moveInExec(shown, i, -1)}>
                          ▲
                        </button>
                        <button
                          className="btn btn--xs"
                          aria-label="Descendre"
                          disabled={i === cues.length - 1}
                          onClick={() => store().moveInExec(shown, i, 1)}
                        >
                          ▼
                        </button>
                        <button
                          className="btn btn--xs btn--danger"
                          aria-label="Retirer de l'exécuteur"
                          title="Retirer de l'exécuteur (la scène reste dans la bibliothèque)"
                          onClick={() => store().removeFromExec(shown, i)}
                        >
                          ✕
                        </button>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          ) : (
            <p className="note xdlg__empty">
              Aucune scène. Glisse des scènes de l'onglet Scènes sur cet exécuteur (en bas de l'écran).
            </p>
          )}
        </section>
      </div>
      <div className="dialog__foot">
        <span className="muted small grow">Enregistré automatiquement</span>
        <button className="btn" onClick={close}>
          Fermer
        </button>
      </div>
    </DialogFrame>
  );
}

// ---------------------------------------------------------------- scenes tab

const programmerEmpty = (s: { values: Record<string, number>; effects: unknown[]; matrix: unknown }): boolean =>
  Object.keys(s.values).length === 0 && s.effects.length === 0 && !s.matrix;

function ScenesTab() {
  const show = useShowStore((s) => s.show);
  const editing = useProgrammerStore((s) => s.editing);
  const empty = useProgrammerStore((s) => programmerEmpty(s));
  const [selected, setSelected] = useState<number | null>(null);
  const [showAuto, setShowAuto] = useState(false);
  const all = scenesOf(show);
  const autoCount = all.filter((s) => s.auto === true).length;
  const shown = showAuto ? all : all.filter((s) => s.auto !== true);
  const sel = selected !== null ? shown.find((s) => s.id === selected) : undefined;
  const ui = useUiStore.getState;
  const store = useShowStore.getState;

  const edit = (scene: Scene) => {
    useProgrammerStore.getState().loadScene(scene.id);
    ui().setPanelTab('programmer');
  };
  return (
    <div className="scenes">
      <div className="scenes__head">
        <span className="label">{`${shown.length} scène${plural(shown.length)}`}</span>
        {autoCount > 0 && (
          <button
            className={`chip${showAuto ? ' chip--on' : ''}`}
            aria-pressed={showAuto}
            title="Scènes créées par la programmation automatique"
            onClick={() => setShowAuto(!showAuto)}
          >
            Scènes auto ({autoCount})
          </button>
        )}
        {sel && (
          <>
            <button
              className="btn btn--xs"
              onClick={() => {
                edit(sel);
                ui().showToast(`« ${sel.name} » est dans le programmeur : modifie-la puis « Enregistrer… » pour la remplacer.`);
              }}
            >
              Modifier
            </button>
            <button
              className="btn btn--xs"
              disabled={empty}
              onClick={() =>
                ui().ask({
                  text: `Remplacer le contenu de « ${sel.name} » par celui du programmeur ?`,
                  ok: 'Mettre à jour',
                  action: () => {
                    updateSceneFromProgrammer(sel.id);
                    useUiStore.getState().showToast(`« ${sel.name} » mise à jour.`);
                  },
                })
              }
            >
              Mettre à jour
            </button>
            <button
              className="btn btn--xs"
              onClick={() => {
                const id = store().duplicateScene(sel.id);
                setSelected(id >= 0 ? id : null);
              }}
            >
              Dupliquer
            </button>
            <button
              className="btn btn--xs btn--danger"
              onClick={() =>
                ui().ask({
                  text: deleteSceneQuestion(store().show, sel),
                  ok: 'Supprimer',
                  danger: true,
                  action: () => {
                    useShowStore.getState().deleteScene(sel.id);
                    setSelected(null);
                  },
                })
              }
            >
              Supprimer
            </button>
          </>
        )}
        <div className="grow" />
        <button
          className="btn btn--xs btn--gold"
          onClick={() => {
            if (programmerEmpty(useProgrammerStore.getState())) ui().showToast('Le programmeur est vide : règle d\'abord des appareils.');
            else ui().open('record');
          }}
        >
          Enregistrer…
        </button>
      </div>
      {shown.length === 0 ? (
        <p className="note scenes__empty">
          Aucune scène. Règle des appareils dans le programmeur, puis « Enregistrer… ». Les scènes s'affichent ici et se glissent sur
          les exécuteurs.
        </p>
      ) : (
        <div className="scenes__grid">
          {shown.map((scene, i) => (
            <SceneTile
              key={scene.id}
              scene={scene}
              position={i + 1}
              selected={scene.id === selected}
              editing={scene.id === editing}
              onSelect={() => setSelected(scene.id)}
              onEdit={() => edit(scene)}
            />
          ))}
        </div>
      )}
      {sel && (
        <div className="scenes__edit">
          <label className="record__field">
            <span className="label">Nom</span>
            <input className="field" value={sel.name} onChange={(e) => store().updateScene(sel.id, { name: e.target.value })} />
          </label>
          <label className="record__field">
            <span className="label">Fondu</span>
            <FadeSelect value={typeof sel.fade === 'number' ? sel.fade : 0} onChange={(v) => store().updateScene(sel.id, { fade: v })} />
          </label>
          <span className="note">Glisse la tuile sur un exécuteur · clic droit sur un exécuteur pour retirer une scène</span>
        </div>
      )}
    </div>
  );
}

function SceneTile({
  scene, position, selected, editing, onSelect, onEdit,
}: { scene: Scene; position: number; selected: boolean; editing: boolean; onSelect: () => void; onEdit: () => void }) {
  const show = useShowStore((s) => s.show);
  const { colors, dim } = useMemo(() => sceneColors(show, scene), [show, scene]);
  const used = executorsUsing(show, scene.id);
  const classes = ['stile'];
  if (selected) classes.push('stile--on');
  if (editing) classes.push('stile--editing');
  return (
    <div
      className={classes.join(' ')}
      role="button"
      tabIndex={0}
      draggable
      data-scene={scene.id}
      title="Glisse-la sur un exécuteur · double-clic : la modifier"
      onClick={onSelect}
      onDoubleClick={onEdit}
      onDragStart={(e) => {
        onSelect();
        e.dataTransfer.setData(SCENE_DRAG_TYPE, String(scene.id));
        e.dataTransfer.effectAllowed = 'copy';
      }}
    >
      <div className="stile__top">
        <span className="stile__n">{position}</span>
        <span className="stile__chips">
          {colors.length ? (
            colors.map((c) => <span key={c} className="stile__chip" style={{ background: c }} />)
          ) : (
            <span className="stile__chip stile__chip--none" />
          )}
        </span>
        <span className="stile__fade">{formatFade(typeof scene.fade === 'number' ? scene.fade : 0)}</span>
      </div>
      <div className="stile__name">{scene.name}</div>
      <div className="stile__content">
        {dim >= 0 && (
          <span className="stile__dim" title={`Gradateur ${Math.round(dim * 100)} %`}>
            <span style={{ width: `${dim * 100}%` }} />
          </span>
        )}
        <span>{sceneContent(scene)}</span>
      </div>
      <div className="stile__execs">
        {used.length ? used.map((id) => <b key={id}>EXÉ {id}</b>) : <span className="dim">sur aucun exécuteur</span>}
      </div>
    </div>
  );
}

// ---------------------------------------------------------------- side tabs

/** The side panel: the programmer or the scenes, one tab each. */
export function SideTabs({ programmer }: { programmer: ReactNode }) {
  const tab = useUiStore((s) => s.panelTab);
  const count = useShowStore((s) => scenesOf(s.show).length);
  const scenes = tab === 'scenes';
  const ui = useUiStore.getState;
  return (
    <section className="frame side sidetabs" aria-label="Programmeur et scènes">
      <div className="sidetabs__bar" role="tablist">
        <button role="tab" aria-selected={!scenes} className={`sidetabs__tab${!scenes ? ' sidetabs__tab--on' : ''}`} onClick={() => ui().setPanelTab('programmer')}>
          Programmeur
        </button>
        <button role="tab" aria-selected={scenes} className={`sidetabs__tab${scenes ? ' sidetabs__tab--on' : ''}`} onClick={() => ui().setPanelTab('scenes')}>
          Scènes{count > 0 ? ` (${count})` : ''}
        </button>
      </div>
      <div className="sidetabs__body">{scenes ? <ScenesTab /> : programmer}</div>
    </section>
  );
}
