// The arrows that nudge the working fixtures and the first one's angles, under
// either pad of the calibration.
import { degrees } from '../../model/calibration';
import type { CalibrationTarget } from './useCalibrationTarget';

export function AimControls({ target }: { target: CalibrationTarget }) {
  const { nudge, pan, tilt, panDeg, tiltDeg } = target;
  return (
    <>
      <span className="calnudge">
        <button className="btn btn--xs" aria-label="Pan à gauche" onClick={() => nudge(-1, 0)}>◀</button>
        <button className="btn btn--xs" aria-label="Pan à droite" onClick={() => nudge(1, 0)}>▶</button>
        <button className="btn btn--xs" aria-label="Tilt vers le haut" onClick={() => nudge(0, 1)}>▲</button>
        <button className="btn btn--xs" aria-label="Tilt vers le bas" onClick={() => nudge(0, -1)}>▼</button>
      </span>
      <span className="mono">pan {degrees(pan, panDeg)} · tilt {degrees(tilt, tiltDeg)}</span>
    </>
  );
}
