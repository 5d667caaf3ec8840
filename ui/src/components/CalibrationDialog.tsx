// "Calibration": one centre shot per moving head fixes its offsets so that it
// follows any point; the movement window, its test, the inversions and the
// extra aim points. Everything lands in the show's calibration entries; the
// fixtures move through the programmer meanwhile.
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { calibrationOf, fixtureAimSetup, solvePanTilt } from '../model/aim';
import {
  centresOutside, checkWindow, currentStep, degrees, isCalibrated, listedMovers, liresLabel, moversOf, NUDGE, testCorner,
  TEST_STEP_MS, windowSteps, type Limits, type WindowRect, type ZoneFilter,
} from '../model/calibration';
import { formatMetres, hangOf, mountHeight, planOf } from '../model/plan';
import { getProfile, shortName } from '../model/profiles';
import { homePointOf, pointsOf, programmerValue, zonesOf, type FixtureEntry, type ShowDocument } from '../model/show';
import { listOf } from '../model/util';
import { calibrateCenter } from '../stores/showAndProgrammer';
import { useShowStore } from '../stores/showStore';
import { useProgrammerStore } from '../stores/programmerStore';
import { useUiStore } from '../stores/uiStore';
import { useEscapeClose } from './ShowDialogs';
import { DialogHead } from './DialogHead';
import '../styles/plan.css';

type Scope = 'selection' | 'model' | 'all';
interface Capture { ids: number[]; old: Map<number, WindowRect | undefined>; lim: Limits }

const show = () => useShowStore.getState().show;
const store = useShowStore.getState;
const programmer = useProgrammerStore.getState;
const toast = (t: string) => useUiStore.getState().showToast(t);
const windowOf = (s: ShowDocument, id: number): WindowRect | undefined => {
  const w = calibrationOf(s, id)?.window;
  return Array.isArray(w) && w.length === 4 ? (w as WindowRect) : undefined;
};

/** Sends each fixture towards its home point by the programmer's "aim" attribute. */
export function aimAtHome(ids: number[]): void {
  const groups = new Map<number, number[]>();
  for (const id of ids) {
    const home = homePointOf(show(), id).id;
    groups.set(home, [...(groups.get(home) ?? []), id]);
  }
  for (const [point, members] of groups) programmer().setValue('aim', point, members);
}

export function CalibrationPad({ pan, tilt, win, ghost, marks, label, onAim }: {
  pan: number;
  tilt: number;
  win?: WindowRect;
  ghost?: WindowRect;
  marks?: [number[], number[]];
  label: string;
  onAim: (pan: number, tilt: number) => void;
}) {
  const el = useRef<HTMLDivElement>(null);
  const aim = (e: ReactPointerEvent) => {
    const r = el.current!.getBoundingClientRect();
    const x = Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
    const y = Math.min(1, Math.max(0, (r.bottom - e.clientY) / r.height));
    onAim(x * 65535, y * 65535);
  };
  const rect = (w: WindowRect | undefined, cls: string) =>
    w && w[0] < w[1] ? (
      <div className={cls} style={{
        left: `${(w[0] / 65535) * 100}%`, width: `${((w[1] - w[0]) / 65535) * 100}%`,
        bottom: `${(w[2] / 65535) * 100}%`, height: `${((w[3] - w[2]) / 65535) * 100}%`,
      }} />
    ) : null;
  return (
    <div ref={el} className="cpad" role="slider" aria-label={label} aria-valuenow={Math.round(pan)} tabIndex={0}
      onPointerDown={(e) => {
        el.current?.setPointerCapture?.(e.pointerId);
        aim(e);
      }}
      onPointerMove={(e) => {
        if (el.current?.hasPointerCapture?.(e.pointerId)) aim(e);
      }}>
      <div className="xy__cross" />
      {rect(win, 'cpad__win')}
      {rect(ghost, 'cpad__win cpad__win--ghost')}
      {marks?.[0].map((v, i) => <div key={`x${i}`} className="cpad__mark--x" style={{ left: `${(v / 65535) * 100}%` }} />)}
      {marks?.[1].map((v, i) => <div key={`y${i}`} className="cpad__mark--y" style={{ bottom: `${(v / 65535) * 100}%` }} />)}
      <div className="xy__dot" style={{ left: `${(pan / 65535) * 100}%`, bottom: `${(tilt / 65535) * 100}%` }} />
      <span className="cpad__lbl cpad__lbl--pan">PAN</span>
      <span className="cpad__lbl cpad__lbl--tilt">TILT</span>
    </div>
  );
}

// Scope and zone filter carry over from one opening to the next.
let keptScope: Scope = 'selection';
let keptFilter: ZoneFilter = 'all';

export function CalibrationDialog() {
  const open = useUiStore((s) => s.dialog === 'calib');
  return open ? <Calibration /> : null;
}

function Calibration() {
  const doc = useShowStore((s) => s.show);
  const selected = useProgrammerStore((s) => s.selected);
  const values = useProgrammerStore((s) => s.values);
  const [scope, setScopeState] = useState<Scope>(keptScope);
  const [filterState, setFilterState] = useState<ZoneFilter>(keptFilter);
  const [capture, setCapture] = useState<Capture | null>(null);
  const [testing, setTesting] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const captureRef = useRef<Capture | null>(null);
  captureRef.current = capture;

  const plan = planOf(doc);
  const zones = zonesOf(doc);
  const filter: ZoneFilter = filterState !== 'all' && filterState !== 0 && !zones.some((z) => z.id === filterState) ? 'all' : filterState;
  const movers = useMemo(() => moversOf(doc), [doc]);
  const listed = useMemo(() => listedMovers(doc, movers, filter), [doc, movers, filter]);
  const working = listed.filter((e) => selected.includes(e.id));
  const R = working[0];
  const rPan = R ? programmerValue(values, R, 'pan') : 32768;
  const rTilt = R ? programmerValue(values, R, 'tilt') : 32768;
  const profile = R ? getProfile(R.profile) : undefined;
  const panDeg = profile?.panDeg ?? 540;
  const tiltDeg = profile?.tiltDeg ?? 270;
  const zoneOfEntry = (e: FixtureEntry) => zones.find((z) => listOf<number>(z.fixtures).includes(typeof e.parent === 'number' ? e.parent : e.id));
  const targetZone = R ? zoneOfEntry(R) : typeof filter === 'number' && filter > 0 ? zones.find((z) => z.id === filter) : undefined;
  const targetWords = targetZone ? `le centre de ${targetZone.name}` : 'le centre';
  const rCal = R ? calibrationOf(doc, R.id) : undefined;
  const rWin = R ? windowOf(doc, R.id) : undefined;

  const windowTargets = (): number[] => {
    if (scope === 'all') return listed.map((e) => e.id);
    if (scope === 'model') {
      const profiles = new Set(working.map((e) => e.profile));
      return listed.filter((e) => profiles.has(e.profile)).map((e) => e.id);
    }
    return working.map((e) => e.id);
  };

  const stopTest = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setTesting(false);
  };
  const restore = (c: Capture) => {
    for (const id of c.ids) store().setCalib([id], { window: c.old.get(id) });
  };

  // Closing the dialog restores a capture and stops a test.
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
      if (captureRef.current) restore(captureRef.current);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  // A selection other than exactly the captured fixtures ends the capture.
  useEffect(() => {
    const c = captureRef.current;
    if (!c) return;
    if (selected.length !== c.ids.length || c.ids.some((id) => !selected.includes(id))) {
      restore(c);
      setCapture(null);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected]);

  const close = () => useUiStore.getState().close('calib');
  useEscapeClose(close);
  const setScope = (s: Scope) => setScopeState((keptScope = s));

  const pickFilter = (f: ZoneFilter) => {
    setFilterState((keptFilter = f));
    const list = listedMovers(show(), movers, f);
    const next = list.find((e) => !isCalibrated(calibrationOf(show(), e.id))) ?? list[0];
    programmer().select(next ? [next.id] : [], 'set');
  };

  const moveAll = (pan: number, tilt: number) => {
    const map: Record<number, Record<string, number>> = {};
    for (const e of working) map[e.id] = { pan, tilt };
    programmer().setValues(map);
  };
  const nudge = (dp: number, dt: number) =>
    moveAll(Math.min(65535, Math.max(0, rPan + dp * NUDGE)), Math.min(65535, Math.max(0, rTilt + dt * NUDGE)));

  const lightToAim = () => {
    const map: Record<number, Record<string, number>> = {};
    for (const e of working) {
      const a = fixtureAimSetup(e, calibrationOf(show(), e.id), planOf(show()));
      if (!a) continue;
      const home = homePointOf(show(), e.id);
      const p = solvePanTilt(a, home.x * plan.w, home.y * plan.d);
      map[e.id] = { pan: p.pan, tilt: p.tilt, dimmer: 65535 };
    }
    programmer().setValues(map);
  };

  const validate = () => {
    const before = new Set(listed.filter((e) => isCalibrated(calibrationOf(show(), e.id))).map((e) => e.id));
    const ids = working.map((e) => e.id);
    if (calibrateCenter(ids) === 0) return;
    toast(`${working.map((e) => e.name).join(', ')} : visée de ${targetWords} enregistrée.`);
    const next = listed.find((e) => !before.has(e.id) && !ids.includes(e.id));
    if (next) programmer().select([next.id], 'set');
  };

  const check = () => {
    const done = listed.filter((e) => isCalibrated(calibrationOf(show(), e.id))).map((e) => e.id);
    if (!done.length) {
      toast('Aucune lyre n\'est encore calibrée.');
      return;
    }
    programmer().select(done, 'set');
    aimAtHome(done);
    toast(zones.length
      ? 'Les lyres calibrées visent le centre de leur zone (sinon le point central) : déplace les repères dans la vue du ciel pour vérifier qu\'elles les suivent.'
      : 'Les lyres calibrées visent le centre : déplace la cible dans la vue du ciel pour vérifier qu\'elles la suivent.');
  };

  const startCapture = () => {
    stopTest();
    const ids = working.map((e) => e.id);
    const old = new Map(ids.map((id) => [id, windowOf(show(), id)]));
    store().setCalib(ids, { window: undefined });
    const anyCal = ids.some((id) => isCalibrated(calibrationOf(show(), id)));
    const map: Record<number, Record<string, number>> = {};
    for (const id of ids) {
      const c = calibrationOf(show(), id);
      map[id] = anyCal ? { dimmer: 65535, pan: c?.panC ?? rPan, tilt: c?.tiltC ?? rTilt } : { dimmer: 65535 };
    }
    programmer().setValues(map);
    setCapture({ ids, old, lim: {} });
  };

  const validateStep = (key: keyof Limits) => {
    if (!capture) return;
    const lim: Limits = { ...capture.lim, [key]: Math.round(key === 'left' || key === 'right' ? rPan : rTilt) };
    const r = checkWindow(lim);
    if (r.kind === 'more') setCapture({ ...capture, lim });
    else if (r.kind === 'refused') {
      toast(r.message);
      setCapture({ ...capture, lim: r.keep });
    } else {
      const targets = windowTargets();
      store().setCalib(targets, { window: r.window });
      setCapture(null);
      const outside = centresOutside(show(), targets, r.window);
      const names = outside.map((id) => movers.find((e) => e.id === id)?.name ?? String(id));
      toast(outside.length
        ? `Fenêtre appliquée à ${liresLabel(targets.length)}. Attention : le centre est hors de la fenêtre pour ${names.join(', ')}.`
        : `Fenêtre appliquée à ${liresLabel(targets.length)}. « Tester » lui fait faire le tour.`);
    }
  };

  const cancelCapture = () => {
    if (capture) restore(capture);
    setCapture(null);
  };

  const noLimit = () => {
    const targets = windowTargets();
    store().setCalib(targets, { window: undefined });
    toast(`Plus de limite pour ${liresLabel(targets.length)}.`);
  };

  const runTest = () => {
    if (testing) {
      stopTest();
      return;
    }
    const ids = working.filter((e) => windowOf(show(), e.id)).map((e) => e.id);
    if (!ids.length) {
      toast('Aucune fenêtre à tester sur la sélection.');
      return;
    }
    const dimmers: Record<number, Record<string, number>> = {};
    for (const id of ids) dimmers[id] = { dimmer: 65535 };
    programmer().setValues(dimmers);
    setTesting(true);
    let n = 0;
    const step = () => {
      if (n > 4) {
        aimAtHome(ids.filter((id) => isCalibrated(calibrationOf(show(), id))));
        timer.current = null;
        setTesting(false);
        return;
      }
      const map: Record<number, Record<string, number>> = {};
      for (const id of ids) map[id] = testCorner(windowOf(show(), id), n);
      programmer().setValues(map);
      n++;
      timer.current = setTimeout(step, TEST_STEP_MS);
    };
    step();
  };

  const quick: { label: string; ids: number[] }[] = [
    { label: 'Toutes', ids: listed.map((e) => e.id) },
    ...(filter === 'all' ? zones.map((z) => ({ label: `Zone ${z.name}`, ids: listed.filter((e) => zoneOfEntry(e)?.id === z.id).map((e) => e.id) })) : []),
    ...[...new Set(listed.map((e) => e.profile))].map((pid) => {
      const p = getProfile(pid);
      return { label: `Tous les ${p ? shortName(p) : pid}`, ids: listed.filter((e) => e.profile === pid).map((e) => e.id) };
    }),
    { label: 'Gauche', ids: listed.filter((e) => e.x < 0.5).map((e) => e.id) },
    { label: 'Droite', ids: listed.filter((e) => e.x >= 0.5).map((e) => e.id) },
    { label: 'À viser', ids: listed.filter((e) => !isCalibrated(calibrationOf(doc, e.id))).map((e) => e.id) },
  ].filter((g) => g.ids.length > 0);

  const nudges = (
    <span className="calnudge">
      <button className="btn btn--xs" aria-label="Pan à gauche" onClick={() => nudge(-1, 0)}>◀</button>
      <button className="btn btn--xs" aria-label="Pan à droite" onClick={() => nudge(1, 0)}>▶</button>
      <button className="btn btn--xs" aria-label="Tilt vers le haut" onClick={() => nudge(0, 1)}>▲</button>
      <button className="btn btn--xs" aria-label="Tilt vers le bas" onClick={() => nudge(0, -1)}>▼</button>
    </span>
  );
  const angles = <span className="mono">pan {degrees(rPan, panDeg)} · tilt {degrees(rTilt, tiltDeg)}</span>;
  const step = capture ? currentStep(capture.lim) : undefined;
  const firstPoint = pointsOf(doc)[0];

  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="dialog dialog--wide" role="dialog" aria-modal="true" aria-labelledby="calib-title">
        <DialogHead title="Calibration" titleId="calib-title" sub={`Salle de ${formatMetres(plan.w)} × ${formatMetres(plan.d)} : la hauteur de chaque lyre vient du plan de la salle.`} close={close}>
          <button className="btn btn--sm" onClick={() => useUiStore.getState().open('plan')}>Plan de la salle…</button>
        </DialogHead>
        <div className="calbody">
          <aside className="nodes" aria-label="Appareils">
            {zones.length > 0 && (
              <>
                <div className="label">ZONE À CALIBRER</div>
                <select className="field" aria-label="Zone à calibrer" value={String(filter)}
                  onChange={(e) => pickFilter(e.target.value === 'all' ? 'all' : Number(e.target.value))}>
                  <option value="all">Toutes les lyres</option>
                  {zones.map((z) => <option key={z.id} value={String(z.id)}>{z.name} : ses lyres visent son centre</option>)}
                  <option value="0">Sans zone : le point central</option>
                </select>
              </>
            )}
            <div className="label">LYRES</div>
            {listed.length === 0 && <p className="small dim">{movers.length ? 'Aucune lyre dans cette zone.' : 'Aucune lyre dans le show.'}</p>}
            {listed.map((e) => {
              const c = calibrationOf(doc, e.id);
              const z = zoneOfEntry(e);
              const cal = isCalibrated(c);
              return (
                <button key={e.id} className={`node${selected.includes(e.id) ? ' node--sel' : ''}`}
                  onClick={(ev) => programmer().select([e.id], ev.shiftKey || ev.ctrlKey || ev.metaKey ? 'toggle' : 'set')}>
                  <span className={`dot ${cal ? 'dot--sending' : 'dot--unconfigured'}`} />
                  <span className="node__txt">
                    <b>{e.name}</b>
                    <span className="small dim">
                      {z ? `${z.name} · ` : ''}{cal ? 'centre visé' : 'à viser · d\'après le plan'}
                      {c?.panInv ? ' · pan inversé' : ''}{c?.tiltInv ? ' · tilt inversé' : ''}{c?.window ? ' · fenêtre' : ''}
                    </span>
                    <span className="small dim">{hangOf(plan, e) === 'down' ? 'suspendue' : 'posée'} à {formatMetres(mountHeight(plan, e))}</span>
                  </span>
                </button>
              );
            })}
            {quick.length > 0 && <div className="label">SÉLECTION RAPIDE</div>}
            <div className="calquick">
              {quick.map((g) => <button key={g.label} className="chip" onClick={() => programmer().select(g.ids, 'set')}>{g.label}</button>)}
            </div>
          </aside>
          <section className="form calform" aria-label="Réglages de calibration">
            <div className="calcard">
              <div className="label">1 · {targetZone ? `CENTRE DE LA ZONE ${targetZone.name.toUpperCase()}` : `POINT CENTRAL (${(firstPoint?.name ?? '').toUpperCase()})`}</div>
              <p className="small muted">
                {targetZone
                  ? `Les lyres de la zone ${targetZone.name} se calibrent sur son centre (le repère coloré « ${targetZone.name} » de la vue du ciel). Vise chaque lyre une fois dessus : ensuite elles le suivent quand tu le déplaces, leur position de repos est sur lui et les effets tournent autour.`
                  : `Le point central est la cible dorée de la vue du ciel (au centre de la piste au départ). Vise chaque lyre une fois dessus : ensuite elles le suivent quand tu le déplaces, leur position de repos est sur lui et les effets tournent autour.${zones.length ? ' Les lyres d\'une zone se calibrent, elles, sur le centre de leur zone.' : ''}`}
              </p>
              <p className="small muted">
                Sans calibration, une lyre vise déjà d'après le plan de la salle (sa place, sa hauteur, sa fixation, sa face) : tu peux tout préparer sans les lumières. Sur place, <b>« Allumer pour viser »</b> part de cette visée : il reste à corriger l'écart avec les flèches, puis à valider.
              </p>
              {R ? (
                <div className="calaim">
                  <CalibrationPad pan={rPan} tilt={rTilt} win={rWin} label="Viser (pan / tilt)" onAim={moveAll} />
                  <div className="calsteps">
                    <div className="calstep"><span className="gold">1.</span><button className="btn btn--sm" onClick={lightToAim}>Allumer pour viser</button>
                      <span className="small">{liresLabel(working.length)} : {working.map((e) => e.name).join(', ')}</span></div>
                    <div className="calstep"><span className="gold">2.</span>
                      <span className="small">Vise {targetZone ? `le centre de ${targetZone.name}` : 'le centre de la piste'} avec le pavé, puis affine :</span>{nudges}{angles}</div>
                    <div className="calstep"><span className="gold">3.</span>
                      <button className="btn btn--sm btn--gold" onClick={validate}>Valider : {working.length > 1 ? 'elles visent' : 'elle vise'} {targetWords}</button>
                      <span className="small">puis la lyre suivante est sélectionnée.</span></div>
                    <div className="calstep"><span className="gold">4.</span>
                      <button className="btn btn--sm" onClick={check}>Vérifier : toutes sur {zones.length ? 'leur centre' : 'le centre'}</button>
                      <span className="small">elles doivent suivre la cible quand tu la déplaces.</span></div>
                    <div className="calstep calstep--indent">
                      <span className="small">Si une lyre part du mauvais côté :</span>
                      <label className="small"><input type="checkbox" checked={!!rCal?.panInv} onChange={(e) => store().setCalib(working.map((w) => w.id), { panInv: e.target.checked })} /> Pan inversé</label>
                      <label className="small"><input type="checkbox" checked={!!rCal?.tiltInv} onChange={(e) => store().setCalib(working.map((w) => w.id), { tiltInv: e.target.checked })} /> Tilt inversé</label>
                      <div className="grow" />
                      <button className="btn btn--sm btn--danger" disabled={!working.some((w) => isCalibrated(calibrationOf(doc, w.id)))}
                        onClick={() => store().clearCalib(working.map((w) => w.id))}>Effacer la visée</button>
                    </div>
                  </div>
                </div>
              ) : (
                <p className="warn small">Sélectionne une lyre dans la liste (ou dans la vue du ciel).</p>
              )}
              <div className="calpoints">
                <span className="small">Autres points pour les scènes spéciales :</span>
                {pointsOf(doc).filter((p) => p.id !== 1).map((p) => (
                  <span key={p.id} className="calpoint">
                    <input className="field" aria-label="Nom du point" value={p.name} onChange={(e) => store().renamePoint(p.id, e.target.value)} />
                    <button className="btn btn--xs" aria-label={`Supprimer ${p.name}`} onClick={() => store().deletePoint(p.id)}>✕</button>
                  </span>
                ))}
                <button className="btn btn--sm btn--dashed" onClick={() => store().addPoint(`Point ${pointsOf(show()).length + 1}`)}>+ Point</button>
              </div>
            </div>
            <div className="calcard">
              <div className="label">2 · FENÊTRE XY</div>
              <p className="small muted">Elle se règle avec la lyre, en 4 étapes : pousse-la jusqu'à chaque limite et valide. Ensuite, mouvements, effets et scènes ne sortent plus de ce rectangle.</p>
              <div className="prow">
                <span className="small">Appliquer à</span>
                <div className="seg">
                  {([['selection', `la sélection (${working.length})`], ['model', 'tous ceux du même modèle'], ['all', 'toutes les lyres']] as [Scope, string][]).map(([k, l]) => (
                    <button key={k} className={`seg__btn${scope === k ? ' seg__btn--on' : ''}`} aria-pressed={scope === k} onClick={() => setScope(k)}>{l}</button>
                  ))}
                </div>
              </div>
              {R ? (
                <div className="calaim">
                  <CalibrationPad pan={rPan} tilt={rTilt} label="Régler la fenêtre (pan / tilt)" onAim={moveAll}
                    win={capture ? undefined : rWin}
                    ghost={capture ? capture.old.get(R.id) : undefined}
                    marks={capture ? [[capture.lim.left, capture.lim.right].filter((v): v is number => v !== undefined), [capture.lim.top, capture.lim.bottom].filter((v): v is number => v !== undefined)] : undefined} />
                  <div className="calsteps">
                    {capture ? (
                      <>
                        {windowSteps.map((s, i) => {
                          const v = capture.lim[s.key];
                          const cur = step?.key === s.key;
                          return (
                            <div key={s.key} className={`calstep calstep--lim${cur ? ' calstep--cur' : ''}`}>
                              <span className="gold">{i + 1}.</span>
                              <b>{s.name}</b>
                              {v !== undefined ? (
                                <>
                                  <span className="small">✓ {s.axis} {degrees(v, s.axis === 'pan' ? panDeg : tiltDeg)}</span>
                                  <button className="btn btn--xs" onClick={() => validateStep(s.key)}>Refaire ici</button>
                                </>
                              ) : cur ? (
                                <>
                                  <span className="small muted">{s.hint}</span>
                                  <button className="btn btn--sm btn--gold" onClick={() => validateStep(s.key)}>{s.button}</button>
                                </>
                              ) : (
                                <span className="small dim">à faire</span>
                              )}
                            </div>
                          );
                        })}
                        <div className="calstep calstep--indent">{nudges}{angles}<button className="btn btn--sm" onClick={cancelCapture}>Annuler</button></div>
                      </>
                    ) : (
                      <>
                        <div className="calstep">
                          <button className="btn btn--sm btn--gold" onClick={startCapture}>Régler avec la lyre</button>
                          <span className="small">{rWin
                            ? `Actuelle : pan de ${degrees(rWin[0], panDeg)} à ${degrees(rWin[1], panDeg)} · tilt de ${degrees(rWin[2], tiltDeg)} à ${degrees(rWin[3], tiltDeg)}`
                            : 'Pas de limite pour l\'instant.'}</span>
                        </div>
                        <div className="calstep">
                          <button className="btn btn--sm" disabled={!testing && !working.some((w) => windowOf(doc, w.id))} onClick={runTest}>
                            {testing ? 'Arrêter le test' : 'Tester : la lyre fait le tour'}
                          </button>
                          <button className="btn btn--sm" disabled={!rWin} onClick={noLimit}>Pas de limite</button>
                        </div>
                      </>
                    )}
                  </div>
                </div>
              ) : (
                <p className="warn small">Sélectionne une lyre (ou un groupe avec la sélection rapide).</p>
              )}
            </div>
          </section>
        </div>
        <div className="dialog__foot">
          <span className="dim small grow">Enregistré automatiquement avec le show</span>
          <button className="btn btn--gold" onClick={close}>Fermer</button>
        </div>
      </div>
    </div>
  );
}
