// The left panel: the view switch (sky, 3-D, LED matrix), the pick buttons
// and the chosen view. It polls the live output for as long as it is shown.
import { useShallow } from 'zustand/react/shallow';
import { pickIds, skyHeaderText } from '../../model/sky';
import { expandFixtures } from '../../model/show';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore } from '../../stores/programmerStore';
import { useUiStore, type LeftView as LeftViewKind } from '../../stores/uiStore';
import '../../styles/views.css';
import { LedView } from './MatrixPanel';
import { SkyView } from './SkyView';
import { StageView3D } from './StageView3D';
import { useLiveOutput } from './useLiveOutput';

const views: { id: LeftViewKind; label: string }[] = [
  { id: 'sky', label: 'Vue du ciel' },
  { id: '3d', label: '3D' },
  { id: 'leds', label: 'Matrice LED' },
];

function EmptySky() {
  const open = useUiStore((s) => s.open);
  return (
    <div className="plan__empty">
      <strong>Aucun appareil pour l'instant</strong>
      <span>Les appareils ajoutés apparaissent ici, vus du dessus.</span>
      <button className="btn btn--gold" onClick={() => open('add')}>
        Ajouter des appareils…
      </button>
    </div>
  );
}

export function LeftView({ big = false }: { big?: boolean }) {
  const { view, setLeftView } = useUiStore(useShallow((s) => ({ view: s.leftView, setLeftView: s.setLeftView })));
  const show = useShowStore((s) => s.show);
  const { selected, select } = useProgrammerStore(useShallow((s) => ({ selected: s.selected, select: s.select })));
  const live = useLiveOutput();
  const entries = expandFixtures(show);
  const count = Array.isArray(show.fixtures) ? show.fixtures.length : 0;

  return (
    <section className={`plan${big ? ' plan--big' : ''}`} aria-label="Vue du ciel">
      <div className="plan__head">
        <div className="seg seg--light plan__switch" role="tablist" aria-label="Vue de gauche">
          {views.map((v) => (
            <button
              key={v.id}
              role="tab"
              aria-selected={view === v.id}
              className={`seg__btn${view === v.id ? ' seg__btn--on' : ''}`}
              onClick={() => setLeftView(v.id)}
            >
              {v.label}
            </button>
          ))}
        </div>
        <div className="grow" />
        {view === 'sky' && entries.length > 0 && (
          <div className="plan__pick">
            <button className="btn btn--xs" onClick={() => select(pickIds(entries, 'all'))}>Tout</button>
            <button className="btn btn--xs" onClick={() => select(pickIds(entries, 'even'))}>Pairs</button>
            <button className="btn btn--xs" onClick={() => select(pickIds(entries, 'odd'))}>Impairs</button>
            <button className="btn btn--xs" onClick={() => select([])}>Aucun</button>
          </div>
        )}
        <span className="muted small">{skyHeaderText(count, selected.length)}</span>
      </div>
      {view === 'leds' && <LedView />}
      {view === '3d' && <StageView3D />}
      {view === 'sky' && (
        <div className="plan__view">
          <SkyView live={live} />
          {entries.length === 0 && <EmptySky />}
        </div>
      )}
    </section>
  );
}
