// "MES PLANS": named copies of the room plan, with the places of the
// fixtures, the aim points and the zones, kept for the next venue.
import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../api/commandClient';
import { formatMetres } from '../../model/plan';
import { savedPlanOf, withSavedPlan, withoutSavedPlan } from '../../model/savedPlans';
import { PlansKeeper } from './plansKeeper';
import type { SavedPlan } from '../../model/plan';
import { api } from '../../stores/client';
import { useShowStore } from '../../stores/showStore';
import { useUiStore } from '../../stores/uiStore';

const savedDate = (iso: string): string => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleDateString('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric' });
};

export function SavedPlansPanel() {
  const [list, setList] = useState<SavedPlan[]>([]);
  const [name, setName] = useState('');
  const keeper = useRef<PlansKeeper>(null as unknown as PlansKeeper);
  if (!keeper.current) keeper.current = new PlansKeeper(api);
  const ui = useUiStore.getState;

  useEffect(() => {
    let live = true;
    void keeper.current.read().then((plans) => {
      if (live && plans) setList(plans);
    });
    return () => {
      live = false;
    };
  }, []);

  const write = (next: SavedPlan[], done?: () => void): void => {
    const refused = keeper.current.refusal();
    if (refused) {
      ui().showToast(refused);
      return;
    }
    setList(next);
    done?.();
    keeper.current.write(next).catch((e) => ui().showToast(`Plans non enregistrés : ${errorText(e)}`));
  };

  const save = () => {
    const n = name.trim();
    if (!n) return;
    const run = () =>
      write(withSavedPlan(list, savedPlanOf(useShowStore.getState().show, n, new Date())), () => {
        setName('');
        ui().showToast(`Plan « ${n} » enregistré.`);
      });
    if (list.some((p) => p.name === n)) ui().ask({ text: `Remplacer le plan « ${n} » déjà enregistré ?`, ok: 'Remplacer', action: run });
    else run();
  };

  return (
    <div className="psaved">
      <div className="label">MES PLANS</div>
      {list.length === 0 && (
        <p className="small dim">Aucun plan enregistré. Fais ton plan puis donne-lui un nom ci-dessous pour le rappeler à la prochaine presta.</p>
      )}
      {list.map((p) => (
        <div key={p.name} className="psaved__row">
          <div className="psaved__txt">
            <b className="psaved__name">{p.name}</b>
            <span className="small dim">
              {formatMetres(p.plan.w)} × {formatMetres(p.plan.d)} · {savedDate(p.saved)}
            </span>
          </div>
          <button
            className="btn btn--xs"
            onClick={() =>
              ui().ask({
                text: `Rappeler « ${p.name} » ? Le plan actuel est remplacé ; les appareils de même nom reprennent leur place.`,
                ok: 'Rappeler',
                action: () => {
                  useShowStore.getState().recallPlan(p);
                  ui().showToast(`Plan « ${p.name} » rappelé.`);
                },
              })
            }
          >
            Rappeler
          </button>
          <button
            className="btn btn--xs btn--danger"
            aria-label={`Supprimer le plan ${p.name}`}
            onClick={() =>
              ui().ask({ text: `Supprimer le plan « ${p.name} » ?`, ok: 'Supprimer', danger: true, action: () => write(withoutSavedPlan(list, p.name)) })
            }
          >
            ✕
          </button>
        </div>
      ))}
      <div className="psaved__save">
        <input
          className="field"
          placeholder="Nom (ex. Salle des fêtes)"
          aria-label="Nom du plan"
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') save();
          }}
        />
        <button className="btn btn--gold btn--sm" disabled={!name.trim()} onClick={save}>
          Enregistrer
        </button>
      </div>
    </div>
  );
}
