// The marks of the sky view: fixtures and their parts, the bars of fixtures
// of several parts, aim points and zone centres, each with its name as the
// labels placed it.
import { memo } from 'react';
import type { MapLabels, MapLabelStyle, PlacedName, ZonePlace } from '../../../model/labels';
import type { Zone } from '../../../model/plan';
import { getProfile } from '../../../model/profiles';
import { barBody, barCentre, markStyle, VIEW_W, type SkyGeometry } from '../../../model/sky';
import { isPartEntry, pointsOf, zonesOf, type FixtureEntry, type ShowDocument } from '../../../model/show';
import { f1, up1 } from './round';
import type { Pos } from './useSkyGestures';
import type { SkyBar, SkyRig } from './useSkyRig';

interface MarkProps {
  id: number;
  cx: number;
  cy: number;
  part: boolean;
  kind: string | undefined;
  selected: boolean;
  /** The name as placed among the others (cut, moved down, or left out). */
  label: PlacedName | undefined;
  /** Its size in the view's units. */
  nameSize: number;
  title: string;
  zoneColor: string | null;
  zoneId: number | null;
  cursor: string;
}

const FixtureMark = memo(function FixtureMark({ id, cx, cy, part, kind, selected, label, nameSize, title, zoneColor, zoneId, cursor }: MarkProps) {
  const r = part ? 6.5 : 10;
  const st = markStyle(kind);
  const stroke = selected ? '#FFCE61' : 'rgba(255,255,255,0.45)';
  const sw = selected ? 3 : 1.5;
  let body;
  if (st.shape === 'diamond') {
    const k = r + 2;
    body = <path d={`M${cx} ${cy - k}L${cx + k} ${cy}L${cx} ${cy + k}L${cx - k} ${cy}Z`} fill="#1b1b22" stroke={stroke} strokeWidth={sw} />;
  } else if (st.shape === 'box') {
    body = <rect x={cx - r - 1} y={cy - r + 2} width={2 * r + 2} height={2 * r - 4} rx={st.corner} fill="#1b1b22" stroke={stroke} strokeWidth={sw} />;
  } else {
    body = <circle cx={cx} cy={cy} r={r} fill="#1b1b22" stroke={stroke} strokeWidth={sw} strokeDasharray={st.shape === 'dashed' ? (part ? '2 2' : '3 2') : undefined} />;
  }
  return (
    <g className="fx" data-fixture={id} style={{ cursor }}>
      <title>{title}</title>
      <circle cx={cx} cy={cy} r={part ? 9 : 16} fill="transparent" />
      {zoneColor !== null && <circle cx={cx} cy={cy} r={r + 5} fill="none" stroke={zoneColor} strokeWidth={2.5} opacity={0.9} data-zone={zoneId ?? undefined} />}
      {body}
      <circle cx={cx} cy={cy} r={part ? 2.5 : 4} fill={selected ? '#FFCE61' : st.dot} />
      {!part && label?.text && (
        <text x={cx} y={f1(label.y)} textAnchor="middle" className={`fx__name${selected ? ' fx__name--on' : ''}`} style={{ fontSize: up1(nameSize) }}>
          {label.text}
        </text>
      )}
    </g>
  );
});

function AimPointMark({ id, name, cx, cy, size }: { id: number; name: string; cx: number; cy: number; size: number }) {
  return (
    <g className="aimpt" data-point={id} style={{ cursor: 'move' }}>
      <circle cx={cx} cy={cy} r={22} fill="transparent" />
      <circle cx={cx} cy={cy} r={15} fill="rgba(255,206,97,0.07)" stroke="#FFCE61" strokeWidth={1.5} strokeDasharray="4 3" />
      <path d={`M${cx - 22} ${cy}H${cx - 8}M${cx + 8} ${cy}H${cx + 22}M${cx} ${cy - 22}V${cy - 8}M${cx} ${cy + 8}V${cy + 22}`} stroke="#FFCE61" strokeWidth={1.5} />
      <circle cx={cx} cy={cy} r={3} fill="#FFCE61" />
      <text x={cx + 20} y={cy - 16} className="aimpt__name" style={{ fontSize: up1(size) }}>{name}</text>
    </g>
  );
}

function ZoneMark({ zone, cx, cy, place, size }: { zone: Zone; cx: number; cy: number; place: ZonePlace | undefined; size: number }) {
  const p: ZonePlace = place ?? { dx: 18, dy: -14, anchor: 'start' };
  const c = zone.color;
  return (
    <g className="zonept" data-zone={zone.id} style={{ cursor: 'move' }}>
      <title>{`Centre de la zone ${zone.name} : ses lyres le visent au repos`}</title>
      <circle cx={cx} cy={cy} r={22} fill="transparent" />
      <circle cx={cx} cy={cy} r={13} fill={c} fillOpacity={0.16} stroke={c} strokeWidth={2} />
      <path d={`M${cx - 20} ${cy}H${cx + 20}M${cx} ${cy - 20}V${cy + 20}`} stroke={c} strokeWidth={1.6} />
      <circle cx={cx} cy={cy} r={3.5} fill={c} />
      <text x={cx + p.dx} y={cy + p.dy} textAnchor={p.anchor} className="zonept__name" fill={c} style={{ fontSize: up1(size) }}>{zone.name}</text>
    </g>
  );
}

interface BarMarkProps {
  bar: SkyBar;
  preview: Map<number, Pos> | null;
  sel: ReadonlySet<number>;
  zone: Zone | undefined;
  name: PlacedName | undefined;
  nameSize: number;
  geo: SkyGeometry;
  cursor: string;
}

/** A fixture's bar under its parts, ringed in its zone's colour, lit when all its parts are selected. */
function BarMark({ bar: { f, parts }, preview, sel, zone, name, nameSize, geo, cursor }: BarMarkProps) {
  const c = barCentre(f, parts, preview);
  const b = barBody(f, parts.length, c, geo);
  const all = parts.length > 0 && parts.every((p) => sel.has(p.id));
  const L = b.len;
  return (
    <g className="fx" data-bar={f.id} style={{ cursor }}>
      <g transform={`rotate(${b.rot} ${f1(b.cx)} ${f1(b.cy)})`}>
        {zone && (
          <rect x={b.cx - (L + 10) / 2} y={b.cy - 14} width={L + 10} height={28} rx={14} fill="none" stroke={zone.color} strokeWidth={2.5} opacity={0.9} data-zone={zone.id} />
        )}
        <rect
          x={b.cx - L / 2} y={b.cy - 9} width={L} height={18} rx={9} fill="#15151b"
          stroke={all ? '#FFCE61' : 'rgba(255,255,255,0.3)'} strokeWidth={all ? 2.5 : 1.2}
        />
      </g>
      {name?.text && (
        <text x={f1(b.cx)} y={f1(name.y)} textAnchor="middle" className={`fx__name${all ? ' fx__name--on' : ''}`} style={{ fontSize: up1(nameSize) }}>
          {name.text}
        </text>
      )}
    </g>
  );
}

interface LayerProps {
  rig: SkyRig;
  labels: MapLabels;
  style: MapLabelStyle;
  geo: SkyGeometry;
  cursor: string;
}

export function BarMarks({ rig, labels, style, geo, cursor, preview }: LayerProps & { preview: Map<number, Pos> | null }) {
  return (
    <g>
      {rig.bars.map((bar) => (
        <BarMark
          key={bar.f.id} bar={bar} preview={preview} sel={rig.sel} zone={rig.zoneByFixture.get(bar.f.id)} name={labels.names.get(-bar.f.id)}
          nameSize={style.nameSize} geo={geo} cursor={cursor}
        />
      ))}
    </g>
  );
}

/** The show's aim points and zone centres. */
export function PlaceMarks({ show, labels, style, geo }: { show: ShowDocument; labels: MapLabels; style: MapLabelStyle; geo: SkyGeometry }) {
  return (
    <g>
      {pointsOf(show).map((p) => <AimPointMark key={p.id} id={p.id} name={p.name} cx={f1(VIEW_W * p.x)} cy={f1(geo.H * p.y)} size={style.pointSize} />)}
      {zonesOf(show).map((z) => <ZoneMark key={z.id} zone={z} cx={f1(VIEW_W * z.x)} cy={f1(geo.H * z.y)} place={labels.zoneNames.get(z.id)} size={style.pointSize} />)}
    </g>
  );
}

export function FixtureMarks({ rig, labels, style, geo, cursor, at }: LayerProps & { at: (e: FixtureEntry) => Pos }) {
  return (
    <g>
      {rig.entries.map((e) => {
        const p = at(e);
        const part = isPartEntry(e);
        const zone = part ? undefined : rig.zoneByFixture.get(e.id);
        return (
          <FixtureMark
            key={e.id}
            id={e.id}
            cx={f1(VIEW_W * p.x)}
            cy={f1(geo.H * p.y)}
            part={part}
            kind={getProfile(e.profile)?.kind}
            selected={rig.sel.has(e.id)}
            label={labels.names.get(e.id)}
            nameSize={style.nameSize}
            title={zone ? `${e.name} · zone ${zone.name}` : e.name}
            zoneColor={zone ? zone.color : null}
            zoneId={zone ? zone.id : null}
            cursor={cursor}
          />
        );
      })}
    </g>
  );
}
