// "Tubes LED": the pixel interface, the wiring generator, the wiring tests and
// the wiring table, saved as they are edited.
import { useUiStore } from '../../stores/uiStore';
import { useEscapeClose } from '../ShowDialogs';
import '../../styles/dialogForms.css';

export function TubesDialog() {
  const open = useUiStore((s) => s.tubesOpen);
  return open ? <TubesDialogBox /> : null;
}

function TubesDialogBox() {
  const close = () => useUiStore.getState().setTubesOpen(false);
  const keys = useEscapeClose(close);
  return (
    <div className="overlay" data-keys={keys ? 'on' : undefined} onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="dialog" role="dialog" aria-modal="true" aria-label="Tubes LED" data-frame="tubes">
        <div className="dialog__head">
          <h1>Tubes LED</h1>
          <span className="small muted">Réglages de l'interface pixels, câblage de chaque tube et tests.</span>
          <div className="grow" />
          <button className="btn btn--sm" aria-label="Fermer" onClick={close}>
            ✕
          </button>
        </div>
      </div>
    </div>
  );
}
