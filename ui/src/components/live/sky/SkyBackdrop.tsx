// Under everything in the sky view: the glow and the grid, and the plan.
import type { Box } from '../../../model/labels';
import type { Plan } from '../../../model/plan';
import { MIN_NAME_PX, VIEW_W, type SkyGeometry } from '../../../model/sky';
import { PlanLayer } from '../../PlanLayer';

/** `avoid` is what the plan's labels keep off; `pxPerUnit` the view's screen pixels per unit (0 until measured). */
export function SkyBackdrop({ plan, geo, avoid, pxPerUnit }: { plan: Plan; geo: SkyGeometry; avoid: Box[]; pxPerUnit: number }) {
  const scale = geo.unit / 100;
  return (
    <>
      <defs>
        <pattern id="grid" width={25} height={25} patternUnits="userSpaceOnUse">
          <path d="M25 0H0V25" fill="none" stroke="rgba(255,255,255,0.045)" strokeWidth={1} />
        </pattern>
        <radialGradient id="glow" cx="50%" cy="30%" r="70%">
          <stop offset={0} stopColor="#1d130a" />
          <stop offset={1} stopColor="#0B0B11" stopOpacity={0} />
        </radialGradient>
      </defs>
      <rect width={VIEW_W} height={geo.H} fill="url(#glow)" />
      <rect width={VIEW_W} height={geo.H} fill="url(#grid)" />
      <g transform={`scale(${scale})`} pointerEvents="none">
        <PlanLayer plan={plan} mode="sky" selected={null} avoid={avoid} least={pxPerUnit > 0 ? MIN_NAME_PX / (pxPerUnit * scale) : 0} />
      </g>
    </>
  );
}
