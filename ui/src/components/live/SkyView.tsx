// The rig from above: the plan, every beam from the live values, the effect
// glyphs, bars, aim points, zone centres and fixture marks; fixtures are
// selected by click or band and moved by dragging, as are points and zones.
// Its parts are in sky/: the rig as drawn, the labels, the gestures, the
// light and the marks.
import { useRef } from 'react';
import { useShallow } from 'zustand/react/shallow';
import type { LiveValues } from '../../api/types';
import { planOf } from '../../model/plan';
import { skyGeometry, VIEW_W } from '../../model/sky';
import type { FixtureEntry } from '../../model/show';
import { useProgrammerStore } from '../../stores/programmerStore';
import { useShowStore } from '../../stores/showStore';
import { useUiStore } from '../../stores/uiStore';
import { FixtureContextMenu } from '../pools/AutoUseMenu';
import { f1 } from './sky/round';
import { SkyBackdrop } from './sky/SkyBackdrop';
import { SkyLight } from './sky/SkyLight';
import { BarMarks, FixtureMarks, PlaceMarks } from './sky/SkyMarks';
import { useSkyGestures, type Pos } from './sky/useSkyGestures';
import { useSkyLabels } from './sky/useSkyLabels';
import { useSkyRig } from './sky/useSkyRig';
import { useViewLevel } from './useLiveOutput';

export function SkyView({ live }: { live: LiveValues | null }) {
  const show = useShowStore((s) => s.show);
  const { selected, programmer } = useProgrammerStore(useShallow((s) => ({ selected: s.selected, programmer: s.values })));
  const mode = useUiStore((s) => s.mode);
  const level = useViewLevel();
  const values: unknown = live ?? programmer;
  const svgRef = useRef<SVGSVGElement>(null);
  const plan = planOf(show);
  const geo = skyGeometry(plan);
  const rig = useSkyRig(show, selected);
  const { preview, band, menu, closeMenu, hovered, handlers } = useSkyGestures(svgRef, geo, show, rig.byId);
  const { pxPerUnit, style, labels, planAvoid } = useSkyLabels(svgRef, geo, show, rig, preview, hovered);
  const at = (e: FixtureEntry): Pos => preview?.get(e.id) ?? e;
  const cursor = mode === 'prog' ? 'grab' : 'pointer';
  return (
    <>
      <svg ref={svgRef} className="plan__svg" viewBox={`0 0 ${VIEW_W} ${f1(geo.H)}`} preserveAspectRatio="xMidYMid meet" {...handlers}>
        <SkyBackdrop plan={plan} geo={geo} avoid={planAvoid} pxPerUnit={pxPerUnit} />
        <SkyLight entries={rig.entries} at={at} values={values} level={level} aims={rig.aims} plan={plan} geo={geo} />
        <BarMarks rig={rig} preview={preview} labels={labels} style={style} geo={geo} cursor={cursor} />
        <PlaceMarks show={show} labels={labels} style={style} geo={geo} />
        <FixtureMarks rig={rig} at={at} labels={labels} style={style} geo={geo} cursor={cursor} />
        {band && (
          <rect
            x={VIEW_W * Math.min(band.x0, band.x1)} y={geo.H * Math.min(band.y0, band.y1)}
            width={VIEW_W * Math.abs(band.x1 - band.x0)} height={geo.H * Math.abs(band.y1 - band.y0)}
            fill="rgba(255,206,97,0.08)" stroke="#FFCE61" strokeDasharray="5 4"
          />
        )}
      </svg>
      {menu && <FixtureContextMenu ids={menu.ids} x={menu.x} y={menu.y} withZones close={closeMenu} />}
    </>
  );
}
