// The plan editor's right-hand column: the element, fixture and zone
// inspectors, and the zones and room panel shown when nothing is chosen.
import { calibrationOf } from '../../model/aim';
import {
  defaultItemSize, fixturesOnItem, formatMetres, hangOf, itemKindNames, mountHeight, mountItemOf, planOf, snapOntoItem,
  trussShapeNames, faceOf, type Face, type PlanItem, type Zone,
} from '../../model/plan';
import { heightField, sizeFields, stepRotation, type PlanSelection } from '../../model/planEditor';
import { getProfile } from '../../model/profiles';
import { pointsOf, zoneColors, zoneNames, zoneOfFixture, zonesOf, type Fixture } from '../../model/show';
import { clamp01, listOf } from '../../model/util';
import { useShowStore } from '../../stores/showStore';
import { useUiStore } from '../../stores/uiStore';
import { countLabel } from '../platform';
import { NumberField } from './PlanControls';

type OnSelect = (s: PlanSelection) => void;

const fixturesOf = (show: unknown): Fixture[] => listOf<Fixture>((show as { fixtures?: unknown }).fixtures);

export function ItemInspector({ it, onSelect }: { it: PlanItem; onSelect: OnSelect }) {
  const show = useShowStore((s) => s.show);
  const plan = planOf(show);
  const store = useShowStore.getState;
  const shape = it.shape ?? 'line';
  const write = (changes: Partial<PlanItem>) => store().updateItem(it.id, changes);
  const heading = it.kind === 'truss' ? `STRUCTURE · ${(trussShapeNames.get(shape) ?? shape).toUpperCase()}` : (itemKindNames.get(it.kind) ?? it.kind).toUpperCase();
  const height = heightField(it.kind);
  const on = fixturesOnItem(plan, fixturesOf(show), it.id);
  const turn = (step: number) => write({ rot: stepRotation(it.rot || 0, step) });
  return (
    <div className="ppanel">
      <div className="label">{heading}</div>
      <input className="field" aria-label="Nom de l'élément" value={it.name} onChange={(e) => write({ name: e.target.value })} />
      {it.kind === 'truss' && (
        <div className="seg seg--light" role="group" aria-label="Forme">
          {(['line', 'grid', 'circle', 't'] as const).map((s) => (
            <button key={s} className={`seg__btn${s === shape ? ' seg__btn--on' : ''}`} aria-pressed={s === shape}
              onClick={() => {
                const { w, d } = defaultItemSize('truss', s);
                write({ shape: s, w, d });
              }}>
              {trussShapeNames.get(s)}
            </button>
          ))}
        </div>
      )}
      {sizeFields(it).map((f) => (
        <NumberField key={f.label} label={f.label} value={f.read(it)} step={0.5} min={f.min} max={100} onChange={(v) => write(f.write(v))} />
      ))}
      {height && <NumberField label={height.label} value={it.h} step={height.step} min={0} max={20} onChange={(h) => write({ h })} />}
      <div className="prow">
        <span className="pnum__lbl">Rotation</span>
        <button className="btn btn--xs" aria-label="Tourner à gauche" onClick={() => turn(-15)}>⟲</button>
        <span className="mono">{Math.round(it.rot || 0)}°</span>
        <button className="btn btn--xs" aria-label="Tourner à droite" onClick={() => turn(15)}>⟳</button>
        <button className="btn btn--xs" onClick={() => turn(90)}>¼ de tour</button>
      </div>
      <button className="btn btn--sm" onClick={() => write(defaultItemSize(it.kind, shape))}>Tailles par défaut</button>
      {it.kind === 'floor' && (
        <button className="btn btn--sm" onClick={() => {
          const p = pointsOf(store().show)[0];
          if (p) store().movePoint(p.id, clamp01(it.x / plan.w), clamp01(it.y / plan.d), true);
          useUiStore.getState().showToast('Le point central est au milieu de la piste.');
        }}>
          Point central au milieu de la piste
        </button>
      )}
      {it.kind !== 'floor' && (
        <p className="small muted">
          {on.length
            ? `Dessus : ${on.map((f) => f.name).join(', ')}.`
            : it.kind === 'truss' || it.kind === 'totem'
              ? 'Aucun appareil dessus : glisse une lyre dessus pour l\'accrocher.'
              : 'Aucun appareil dessus.'}
        </p>
      )}
      <div className="prow">
        <button className="btn btn--sm" onClick={() => onSelect({ kind: 'item', id: store().duplicateItem(it.id) })}>Dupliquer</button>
        <button className="btn btn--sm" title="Copie symétrique de l'autre côté de la salle"
          onClick={() => onSelect({ kind: 'item', id: store().duplicateItem(it.id, true) })}>Miroir</button>
        <button className="btn btn--sm btn--danger" onClick={() => {
          store().removeItem(it.id);
          onSelect(null);
        }}>Supprimer</button>
      </div>
    </div>
  );
}

const faceButtons: { face: Face; label: string; arrow: string; cell: string }[] = [
  { face: 'back', label: 'Derrière', arrow: '↑', cell: '1 / 2' },
  { face: 'left', label: 'Gauche', arrow: '←', cell: '2 / 1' },
  { face: 'right', label: 'Droite', arrow: '→', cell: '2 / 3' },
  { face: 'front', label: 'Devant', arrow: '↓', cell: '3 / 2' },
];

export function FixtureMountInspector({ f }: { f: Fixture }) {
  const show = useShowStore((s) => s.show);
  const plan = planOf(show);
  const store = useShowStore.getState;
  const carrier = mountItemOf(plan, f);
  const mount = f.mount ?? {};
  const profile = getProfile(f.profile);
  const zones = zonesOf(show);
  const hang = hangOf(plan, f);
  const face = faceOf(f);
  const onSupport = (v: string) => {
    if (v === 'auto') store().setMount(f.id, { on: undefined });
    else if (v === '0') store().setMount(f.id, { on: 0 });
    else {
      const e = plan.items.find((i) => i.id === Number(v));
      if (!e) return;
      const p = snapOntoItem(e, { x: f.x * plan.w, y: f.y * plan.d });
      const { hang: _drop, ...rest } = mount;
      store().updateFixture(f.id, { x: clamp01(p.x / plan.w), y: clamp01(p.y / plan.d), mount: { ...rest, on: e.id } });
    }
  };
  return (
    <div className="ppanel">
      <div className="label">APPAREIL</div>
      <div className="ppanel__title">{f.name}</div>
      <div className="small muted">{profile ? `${profile.maker} ${profile.model}` : f.profile}</div>
      <label className="pnum__lbl">Support</label>
      <select className="field" aria-label="Support" value={typeof mount.on === 'number' ? String(mount.on) : 'auto'} onChange={(e) => onSupport(e.target.value)}>
        <option value="auto">Automatique : {carrier ? carrier.name : 'au sol'}</option>
        <option value="0">Au sol</option>
        {plan.items.filter((i) => i.kind !== 'floor').map((i) => (
          <option key={i.id} value={String(i.id)}>{i.name}</option>
        ))}
      </select>
      <label className="pnum__lbl">Fixation</label>
      <div className="seg seg--light" role="group" aria-label="Fixation">
        {(['up', 'down'] as const).map((h) => (
          <button key={h} className={`seg__btn${hang === h ? ' seg__btn--on' : ''}`} aria-pressed={hang === h} onClick={() => store().setMount(f.id, { hang: h })}>
            {h === 'up' ? '▲ Posée' : '▼ Suspendue'}
          </button>
        ))}
      </div>
      <p className="small dim">Posée : tête en haut (au sol, sur un totem, sur une structure). Suspendue : tête en bas, sous une structure.</p>
      <NumberField label="Hauteur de la tête" value={mountHeight(plan, f)} step={0.1} min={0} max={20} onChange={(z) => store().setMount(f.id, { z })} />
      {typeof mount.z === 'number' ? (
        <button className="btn btn--sm" onClick={() => store().setMount(f.id, { z: undefined })}>
          Hauteur du support ({carrier ? carrier.name : 'sol'})
        </button>
      ) : (
        <p className="small dim">Prise sur {carrier ? carrier.name : 'le sol'}.</p>
      )}
      <label className="pnum__lbl">Face</label>
      <div className="pface">
        {faceButtons.map((b) => (
          <button key={b.face} className={`pface__btn${face === b.face ? ' pface__btn--on' : ''}`} style={{ gridArea: `${b.cell}` }}
            aria-label={`Face : ${b.label}`} title={b.label} onClick={() => store().setMount(f.id, { face: b.face })}>
            <span>{b.arrow}</span>
            <span className="small">{b.label}</span>
          </button>
        ))}
        <span className="pface__mid" />
      </div>
      <p className="small muted">Devant = vers la salle (le bas du plan). La face sert au dessin des lyres pas encore calibrées.</p>
      {zones.length > 0 && (
        <>
          <label className="pnum__lbl">Zone</label>
          <select className="field" aria-label="Zone" value={String(zoneOfFixture(show, f.id)?.id ?? 0)}
            onChange={(e) => store().setZoneOf([f.id], Number(e.target.value))}>
            <option value="0">Aucune</option>
            {zones.map((z) => <option key={z.id} value={String(z.id)}>{z.name}</option>)}
          </select>
        </>
      )}
      {typeof calibrationOf(show, f.id)?.panC === 'number' && (
        <p className="warn small">Elle est déjà calibrée : si tu changes sa fixation ou sa hauteur, refais sa visée du centre.</p>
      )}
    </div>
  );
}

function ZoneList({ onSelect }: { onSelect: OnSelect }) {
  const show = useShowStore((s) => s.show);
  const zones = zonesOf(show);
  return (
    <div className="ppanel">
      <div className="label">ZONES</div>
      {zones.length === 0 && <p className="small dim">Piste, Bar, Scène… : les lyres d'une zone visent son centre (repos, calibration, page auto).</p>}
      {zones.map((z) => (
        <button key={z.id} className="pzone" onClick={() => onSelect({ kind: 'zone', id: z.id })}>
          <span className="swatch" style={{ background: z.color }} />
          <span className="grow">{z.name}</span>
          <span className="dim small">{countLabel(listOf(z.fixtures).length, 'appareil')}</span>
        </button>
      ))}
      <button className="btn btn--sm btn--dashed" onClick={() => onSelect({ kind: 'zone', id: useShowStore.getState().addZone() })}>+ Zone</button>
    </div>
  );
}

export function ZonesPanel({ onSelect }: { onSelect: OnSelect }) {
  const show = useShowStore((s) => s.show);
  const plan = planOf(show);
  const setRoom = useShowStore((s) => s.setRoom);
  return (
    <>
      <ZoneList onSelect={onSelect} />
      <div className="ppanel">
        <div className="label">SALLE</div>
        <NumberField label="Largeur" value={plan.w} step={1} min={3} max={200} onChange={(w) => setRoom(w, plan.d)} />
        <NumberField label="Profondeur" value={plan.d} step={1} min={3} max={200} onChange={(d) => setRoom(plan.w, d)} />
        <p className="small muted">Glisse un élément depuis la gauche (ou clique dessus), puis déplace-le sur le plan : il s'aimante tous les 50 cm (Alt pour le placer librement). Chaque élément arrive avec des tailles et une hauteur par défaut : ne change un chiffre que si tu veux.</p>
        <p className="small muted">Pour changer la taille, choisis l'élément puis tire un bord (largeur ou longueur) ou un coin (les deux ; Maj garde les proportions), comme pour une image.</p>
        <p className="small muted">Les lyres glissées sur une structure ou un totem s'y accrochent et prennent sa hauteur ; ailleurs elles sont au sol. Clique une lyre pour régler sa fixation et sa face.</p>
        <p className="small dim">{countLabel(plan.items.length, 'élément')} · {countLabel(fixturesOf(show).length, 'appareil')}</p>
      </div>
    </>
  );
}

export function ZoneInspector({ z, onSelect }: { z: Zone; onSelect: OnSelect }) {
  const show = useShowStore((s) => s.show);
  const plan = planOf(show);
  const store = useShowStore.getState;
  const zones = zonesOf(show);
  const fixtures = fixturesOf(show);
  const members = fixtures.filter((f) => listOf<number>(z.fixtures).includes(f.id));
  const others = new Set(zones.filter((o) => o.id !== z.id).map((o) => o.name));
  const floor = plan.items.find((i) => i.kind === 'floor');
  return (
    <div className="ppanel">
      <div className="label">ZONE</div>
      <input className="field" aria-label="Nom de la zone" value={z.name} onChange={(e) => store().updateZone(z.id, { name: e.target.value })} />
      <div className="prow prow--wrap">
        {zoneNames.filter((n) => n !== z.name && !others.has(n)).map((n) => (
          <button key={n} className="chip" onClick={() => store().updateZone(z.id, { name: n })}>{n}</button>
        ))}
      </div>
      <div className="prow" role="radiogroup" aria-label="Couleur de la zone">
        {zoneColors.map((c) => (
          <button key={c} role="radio" aria-checked={c === z.color} aria-label={`Couleur ${c}`}
            className={`pswatch${c === z.color ? ' pswatch--on' : ''}`} style={{ background: c }} onClick={() => store().updateZone(z.id, { color: c })} />
        ))}
      </div>
      <label className="pnum__lbl">Centre</label>
      <p className="small muted">{formatMetres(z.x * plan.w)} · {formatMetres(z.y * plan.d)} — glisse le repère {z.name} sur le plan</p>
      <div className="prow prow--wrap">
        <button className="btn btn--sm" disabled={members.length === 0} onClick={() => {
          const x = members.reduce((a, f) => a + f.x, 0) / members.length;
          const y = members.reduce((a, f) => a + f.y, 0) / members.length;
          store().moveZone(z.id, x, y, true);
        }}>Au milieu de ses appareils</button>
        {floor && <button className="btn btn--sm" onClick={() => store().moveZone(z.id, clamp01(floor.x / plan.w), clamp01(floor.y / plan.d), true)}>Au milieu de la piste</button>}
      </div>
      <div className="label">PROJECTEURS ({members.length})</div>
      <p className="small muted">Clique les appareils sur le plan pour les ajouter ou les retirer, ou trace un rectangle dans le vide (Maj ou Ctrl : en plus de ceux déjà choisis).</p>
      <div className="pzlist" role="group" aria-label={`Projecteurs de la zone ${z.name}`}>
        {fixtures.map((f) => {
          const inZ = listOf<number>(z.fixtures).includes(f.id);
          const other = inZ ? undefined : zones.find((o) => o.id !== z.id && listOf<number>(o.fixtures).includes(f.id));
          return (
            <label key={f.id} className="pzlist__row">
              <input type="checkbox" checked={inZ} onChange={() => store().setZoneOf([f.id], inZ ? 0 : z.id)} />
              <span className="grow">{f.name}</span>
              {other && <span className="small" style={{ color: other.color }}>{other.name}</span>}
            </label>
          );
        })}
      </div>
      <p className="small dim">Un appareil n'est que dans une zone : le cocher ici le retire de l'autre. Les lyres de la zone visent son centre au repos ; calibre-les dessus (Calibration).</p>
      <div className="prow">
        <button className="btn btn--sm" onClick={() => onSelect(null)}>Terminé</button>
        <button className="btn btn--sm btn--danger" onClick={() => useUiStore.getState().ask({
          text: `Supprimer la zone « ${z.name} » ? Ses appareils restent, sans zone (leurs lyres reviennent sur le point central).`,
          ok: 'Supprimer',
          danger: true,
          action: () => {
            store().removeZone(z.id);
            onSelect(null);
          },
        })}>Supprimer</button>
      </div>
    </div>
  );
}
