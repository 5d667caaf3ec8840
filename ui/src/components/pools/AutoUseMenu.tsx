// What the automatic page may use of some fixtures, and their zone.
import { useMenuDismiss } from '../menuDismiss';
import { autoUseFamilyStates, groupByFamilies, toggleAutoUseFamily } from '../../model/pools';
import { autoUsePresetKey, autoUsePresets, parentFixtureId, zoneOfFixture, zonesOf, type Fixture } from '../../model/show';
import type { AutoUseFamily } from '../../model/profiles';
import { listOf } from '../../model/util';
import { useShowStore } from '../../stores/showStore';
import '../../styles/programmer.css';

export function AutoUseMenu({ ids, withZones = false, onPick }: { ids: readonly number[]; withZones?: boolean; onPick?: () => void }) {
  const show = useShowStore((s) => s.show);
  const wanted = new Set(ids.map(parentFixtureId));
  const fixtures = listOf<Fixture>(show.fixtures).filter((f) => wanted.has(f.id));
  if (!fixtures.length) return null;
  const fids = fixtures.map((f) => f.id);
  const keys = fixtures.map((f) => autoUsePresetKey(f.autoUse));
  const allCustom = keys.every((k) => k === 'custom');
  const zones = withZones ? zonesOf(show) : [];
  const zoneIds = fixtures.map((f) => zoneOfFixture(show, f.id)?.id ?? 0);
  const store = () => useShowStore.getState();
  const setFamily = (family: AutoUseFamily) => {
    for (const g of groupByFamilies(toggleAutoUseFamily(fixtures, family))) store().setAutoUse(g.ids, g.families);
  };
  const pick = (run: () => void) => {
    run();
    onPick?.();
  };
  return (
    <div className="aumenu" role="menu">
      <div className="aumenu__title">PAGE AUTO · {fixtures.length === 1 ? fixtures[0].name : `${fixtures.length} appareils`}</div>
      {autoUsePresets.map((p) => {
        const on = keys.every((k) => k === p.key);
        return (
          <button
            key={p.key}
            className={`aumenu__item${on ? ' aumenu__item--on' : ''}`}
            role="menuitemradio"
            aria-checked={on}
            onClick={() => pick(() => store().setAutoUse(fids, p.families))}
          >
            <span className="aumenu__check">{on ? '✓' : ''}</span>
            <span className="aumenu__label">{p.label}</span>
            <span className="aumenu__hint">{p.hint}</span>
          </button>
        );
      })}
      <div className="aumenu__sep">{allCustom ? 'Personnalisé ✓ : ce qu\'elle peut utiliser' : 'Personnalisé : ce qu\'elle peut utiliser'}</div>
      {autoUseFamilyStates(fixtures).map((s) => (
        <label key={s.family} className="aumenu__item aumenu__item--box" role="menuitemcheckbox" aria-checked={s.mixed ? 'mixed' : s.checked}>
          <input
            type="checkbox"
            checked={s.checked}
            ref={(el) => {
              if (el) el.indeterminate = s.mixed;
            }}
            onChange={() => setFamily(s.family)}
          />
          <span className="aumenu__label">{s.label}</span>
        </label>
      ))}
      {zones.length > 0 && (
        <>
          <div className="aumenu__sep">Zone</div>
          {[{ id: 0, name: 'Aucune', color: '' }, ...zones].map((z) => {
            const on = zoneIds.every((id) => id === z.id);
            return (
              <button
                key={z.id}
                className={`aumenu__item${on ? ' aumenu__item--on' : ''}`}
                role="menuitemradio"
                aria-checked={on}
                onClick={() => pick(() => store().setZoneOf(fids, z.id))}
              >
                <span className="aumenu__check">{on ? '✓' : ''}</span>
                {z.color && <span className="aumenu__swatch" style={{ background: z.color }} />}
                <span className="aumenu__label">{z.name}</span>
              </button>
            );
          })}
        </>
      )}
    </div>
  );
}

export function FixtureContextMenu({
  ids, x, y, withZones = false, close,
}: { ids: readonly number[]; x: number; y: number; withZones?: boolean; close: () => void }) {
  useMenuDismiss(close);
  const left = Math.max(4, Math.min(x, window.innerWidth - 300));
  const top = Math.max(4, Math.min(y, window.innerHeight - (withZones ? 440 : 330)));
  return (
    <div className="ctxmenu ctxmenu--auto" style={{ left, top }}>
      <AutoUseMenu ids={ids} withZones={withZones} onPick={close} />
    </div>
  );
}
