// "Calibration": one centre shot per moving head fixes its offsets so that it
// follows any point; the movement window, its test, the inversions and the
// extra aim points. Everything lands in the show's calibration entries; the
// fixtures move through the programmer meanwhile.
import { formatMetres } from '../../model/plan';
import { useUiStore } from '../../stores/uiStore';
import { DialogHead } from '../DialogHead';
import { useEscapeClose } from '../ShowDialogs';
import { CentreCard } from './CentreCard';
import { MoverList } from './MoverList';
import { useCalibrationTarget } from './useCalibrationTarget';
import { WindowCard } from './WindowCard';
import '../../styles/plan.css';

export function CalibrationDialog() {
  const open = useUiStore((s) => s.dialog === 'calib');
  return open ? <Calibration /> : null;
}

function Calibration() {
  const target = useCalibrationTarget();
  const { plan } = target;
  const close = () => useUiStore.getState().close('calib');
  useEscapeClose(close);

  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="dialog dialog--wide" role="dialog" aria-modal="true" aria-labelledby="calib-title">
        <DialogHead title="Calibration" titleId="calib-title" sub={`Salle de ${formatMetres(plan.w)} × ${formatMetres(plan.d)} : la hauteur de chaque lyre vient du plan de la salle.`} close={close}>
          <button className="btn btn--sm" onClick={() => useUiStore.getState().open('plan')}>Plan de la salle…</button>
        </DialogHead>
        <div className="calbody">
          <MoverList target={target} />
          <section className="form calform" aria-label="Réglages de calibration">
            <CentreCard target={target} />
            <WindowCard target={target} />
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
