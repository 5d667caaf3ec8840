// The second card of the calibration: the movement window (XY), which
// movements, effects and scenes never leave once it is set.
import { currentStep, degrees, liresLabel, windowSteps, type WindowScope } from '../../model/calibration';
import { useUiStore } from '../../stores/uiStore';
import { AimControls } from './AimControls';
import { CalibrationPad } from './CalibrationPad';
import { store, toast, windowOf } from './calibrationMoves';
import type { CalibrationTarget } from './useCalibrationTarget';
import { useWindowCapture, useWindowTest, windowTargets } from './useMovementWindow';

export function WindowCard({ target }: { target: CalibrationTarget }) {
  const { doc, listed, working, lead, pan, tilt, panDeg, tiltDeg, leadWindow, aimAll } = target;
  const scope = useUiStore((s) => s.calibScope);
  const test = useWindowTest(working);
  const { capture, start, take, cancel } = useWindowCapture(target, scope);
  const step = capture ? currentStep(capture.lim) : undefined;

  const startCapture = () => {
    test.stop();
    start();
  };
  const noLimit = () => {
    const targets = windowTargets(scope, listed, working);
    store().setCalib(targets, { window: undefined });
    toast(`Plus de limite pour ${liresLabel(targets.length)}.`);
  };

  return (
    <div className="calcard">
      <div className="label">2 · FENÊTRE XY</div>
      <p className="small muted">Elle se règle avec la lyre, en 4 étapes : pousse-la jusqu'à chaque limite et valide. Ensuite, mouvements, effets et scènes ne sortent plus de ce rectangle.</p>
      <div className="prow">
        <span className="small">Appliquer à</span>
        <div className="seg">
          {([['selection', `la sélection (${working.length})`], ['model', 'tous ceux du même modèle'], ['all', 'toutes les lyres']] as [WindowScope, string][]).map(([k, l]) => (
            <button key={k} className={`seg__btn${scope === k ? ' seg__btn--on' : ''}`} aria-pressed={scope === k} onClick={() => useUiStore.getState().setCalibScope(k)}>{l}</button>
          ))}
        </div>
      </div>
      {lead ? (
        <div className="calaim">
          <CalibrationPad pan={pan} tilt={tilt} label="Régler la fenêtre (pan / tilt)" onAim={aimAll}
            win={capture ? undefined : leadWindow}
            ghost={capture ? capture.old.get(lead.id) : undefined}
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
                          <button className="btn btn--xs" onClick={() => take(s.key)}>Refaire ici</button>
                        </>
                      ) : cur ? (
                        <>
                          <span className="small muted">{s.hint}</span>
                          <button className="btn btn--sm btn--gold" onClick={() => take(s.key)}>{s.button}</button>
                        </>
                      ) : (
                        <span className="small dim">à faire</span>
                      )}
                    </div>
                  );
                })}
                <div className="calstep calstep--indent"><AimControls target={target} /><button className="btn btn--sm" onClick={cancel}>Annuler</button></div>
              </>
            ) : (
              <>
                <div className="calstep">
                  <button className="btn btn--sm btn--gold" onClick={startCapture}>Régler avec la lyre</button>
                  <span className="small">{leadWindow
                    ? `Actuelle : pan de ${degrees(leadWindow[0], panDeg)} à ${degrees(leadWindow[1], panDeg)} · tilt de ${degrees(leadWindow[2], tiltDeg)} à ${degrees(leadWindow[3], tiltDeg)}`
                    : 'Pas de limite pour l\'instant.'}</span>
                </div>
                <div className="calstep">
                  <button className="btn btn--sm" disabled={!test.testing && !working.some((w) => windowOf(doc, w.id))} onClick={test.run}>
                    {test.testing ? 'Arrêter le test' : 'Tester : la lyre fait le tour'}
                  </button>
                  <button className="btn btn--sm" disabled={!leadWindow} onClick={noLimit}>Pas de limite</button>
                </div>
              </>
            )}
          </div>
        </div>
      ) : (
        <p className="warn small">Sélectionne une lyre (ou un groupe avec la sélection rapide).</p>
      )}
    </div>
  );
}
