// The calibration's list of moving heads: the zone to calibrate, one line per
// head with what is set on it, and the quick selections.
import { calibrationOf } from '../../model/aim';
import { isCalibrated, listedMovers, type ZoneFilter } from '../../model/calibration';
import { formatMetres, hangOf, mountHeight } from '../../model/plan';
import { getProfile, shortName } from '../../model/profiles';
import { useUiStore } from '../../stores/uiStore';
import { programmer, show } from './calibrationMoves';
import type { CalibrationTarget } from './useCalibrationTarget';

export function MoverList({ target }: { target: CalibrationTarget }) {
  const { doc, plan, zones, filter, selected, movers, listed, zoneOfEntry } = target;

  // Another zone selects its first head still to aim (else its first head).
  const pickFilter = (f: ZoneFilter) => {
    useUiStore.getState().setCalibFilter(f);
    const list = listedMovers(show(), movers, f);
    const next = list.find((e) => !isCalibrated(calibrationOf(show(), e.id))) ?? list[0];
    programmer().select(next ? [next.id] : [], 'set');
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

  return (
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
  );
}
