// The menu of a right click on a strip: its scenes (put one en cue, take one
// off), its priority, cut, the scene order, clear and, on the last empty
// executor, delete.
import { createPortal } from 'react-dom';
import { chipLabel, executorMenuModel, priorityLevels } from '../../model/executors';
import { useShowStore } from '../../stores/showStore';
import { useUiStore } from '../../stores/uiStore';
import { useEngineStore } from '../../stores/engineStore';
import { useMenuDismiss } from '../menuDismiss';
import { useStripStatus } from './ExecutorStrip';

export function ExecutorMenu({ id, x, y, close }: { id: number; x: number; y: number; close: () => void }) {
  const show = useShowStore((s) => s.show);
  const st = useStripStatus(id);
  const m = executorMenuModel(show, id, st);
  useMenuDismiss(close);
  const ui = useUiStore.getState;
  const engine = useEngineStore.getState;
  const store = useShowStore.getState;
  return createPortal(
    <div
      className="ctxmenu"
      role="menu"
      aria-label={`Exécuteur ${id}`}
      style={{ left: Math.min(x, window.innerWidth - 290), bottom: window.innerHeight - y + 4 }}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div className="ctxmenu__title">{m.title}</div>
      {m.empty && <div className="ctxmenu__note muted">Aucune scène : glisse-en une depuis l'onglet Scènes.</div>}
      {m.rows.map((r) => (
        <div key={r.index} className={`ctxmenu__cue${r.active ? ' ctxmenu__cue--active' : ''}`}>
          <span className="ctxmenu__n">{r.index + 1}</span>
          <button
            className="ctxmenu__scene"
            title="Mettre en cue : le prochain GO lance cette scène"
            onClick={() => {
              engine().execCue(id, r.index);
              close();
            }}
          >
            {r.name}
          </button>
          {r.active && <span className="tag tag--active">active</span>}
          {r.enCue && <span className="tag tag--cue">en cue</span>}
          <button
            className="ctxmenu__x"
            aria-label="Retirer"
            title="Retirer de cet exécuteur (la scène reste dans l'onglet Scènes)"
            onClick={() => store().removeFromExec(id, r.index)}
          >
            ✕
          </button>
        </div>
      ))}
      <div className="ctxmenu__sep" />
      <div className="ctxmenu__prio" role="group" aria-label="Priorité">
        <span
          className="label"
          title="Sur les mêmes canaux, l'exécuteur de priorité plus haute prend le dessus (intensité comprise). À priorité égale : la plus forte intensité, et le dernier lancé pour le reste."
        >
          Priorité
        </span>
        {priorityLevels.map((p) => (
          <button
            key={p.value}
            className={`chip${p.value === m.priority ? ' chip--on' : ''}`}
            aria-pressed={p.value === m.priority}
            onClick={() => store().setExecPriority(id, p.value)}
          >
            {chipLabel(p)}
          </button>
        ))}
      </div>
      <div className="ctxmenu__sep" />
      <button
        className="ctxmenu__item"
        disabled={!m.canCut}
        onClick={() => {
          engine().execRelease(id);
          close();
        }}
      >
        <span className="ctxmenu__mark">■</span> Couper l'exécuteur
      </button>
      <button
        className="ctxmenu__item"
        onClick={() => {
          ui().focusExecutor(id);
          ui().open('scenes');
          close();
        }}
      >
        <span className="ctxmenu__mark" /> Ordre des scènes…
      </button>
      <button
        className="ctxmenu__item"
        disabled={!m.canClear}
        onClick={() => {
          close();
          ui().ask({
            text: `Retirer toutes les scènes de l'exécuteur ${id} ? Elles restent dans l'onglet Scènes.`,
            ok: 'Vider',
            danger: true,
            action: () => {
              useEngineStore.getState().execRelease(id);
              useShowStore.getState().clearExec(id);
            },
          });
        }}
      >
        <span className="ctxmenu__mark" /> Vider l'exécuteur
      </button>
      {m.canDelete && (
        <button
          className="ctxmenu__item ctxmenu__item--danger"
          onClick={() => {
            store().removeLastExecutor();
            close();
          }}
        >
          <span className="ctxmenu__mark" /> Supprimer cet exécuteur
        </button>
      )}
    </div>,
    document.body,
  );
}
