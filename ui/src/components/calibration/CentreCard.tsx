// The first card of the calibration: one centre shot per moving head fixes
// its offsets so that it follows any point, then a check that all of them do,
// the inversions, and the extra aim points of special scenes.
import { calibrationOf, fixtureAimSetup, solvePanTilt } from '../../model/aim';
import { isCalibrated, liresLabel } from '../../model/calibration';
import { planOf } from '../../model/plan';
import { homePointOf, pointsOf } from '../../model/show';
import { calibrateCenter } from '../../stores/showAndProgrammer';
import { AimControls } from './AimControls';
import { CalibrationPad } from './CalibrationPad';
import { aimAtHome, programmer, show, store, toast } from './calibrationMoves';
import type { CalibrationTarget } from './useCalibrationTarget';

export function CentreCard({ target }: { target: CalibrationTarget }) {
  const { doc, plan, zones, listed, working, lead, pan, tilt, targetZone, targetWords, leadCalibration, leadWindow, aimAll } = target;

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

  const firstPoint = pointsOf(doc)[0];

  return (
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
      {lead ? (
        <div className="calaim">
          <CalibrationPad pan={pan} tilt={tilt} win={leadWindow} label="Viser (pan / tilt)" onAim={aimAll} />
          <div className="calsteps">
            <div className="calstep"><span className="gold">1.</span><button className="btn btn--sm" onClick={lightToAim}>Allumer pour viser</button>
              <span className="small">{liresLabel(working.length)} : {working.map((e) => e.name).join(', ')}</span></div>
            <div className="calstep"><span className="gold">2.</span>
              <span className="small">Vise {targetZone ? `le centre de ${targetZone.name}` : 'le centre de la piste'} avec le pavé, puis affine :</span><AimControls target={target} /></div>
            <div className="calstep"><span className="gold">3.</span>
              <button className="btn btn--sm btn--gold" onClick={validate}>Valider : {working.length > 1 ? 'elles visent' : 'elle vise'} {targetWords}</button>
              <span className="small">puis la lyre suivante est sélectionnée.</span></div>
            <div className="calstep"><span className="gold">4.</span>
              <button className="btn btn--sm" onClick={check}>Vérifier : toutes sur {zones.length ? 'leur centre' : 'le centre'}</button>
              <span className="small">elles doivent suivre la cible quand tu la déplaces.</span></div>
            <div className="calstep calstep--indent">
              <span className="small">Si une lyre part du mauvais côté :</span>
              <label className="small"><input type="checkbox" checked={!!leadCalibration?.panInv} onChange={(e) => store().setCalib(working.map((w) => w.id), { panInv: e.target.checked })} /> Pan inversé</label>
              <label className="small"><input type="checkbox" checked={!!leadCalibration?.tiltInv} onChange={(e) => store().setCalib(working.map((w) => w.id), { tiltInv: e.target.checked })} /> Tilt inversé</label>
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
  );
}
