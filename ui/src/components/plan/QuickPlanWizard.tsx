// "Assistant": six questions about the venue, then a whole plan with the
// show's fixtures placed on it.
import { useState } from 'react';
import { buildQuickPlan, planOf, quickPlanDefaults, type QuickPlanOptions } from '../../model/plan';
import { listOf } from '../../model/util';
import type { Fixture } from '../../model/show';
import { useShowStore } from '../../stores/showStore';
import { useUiStore } from '../../stores/uiStore';
import { countLabel } from '../platform';

type Answer<K extends keyof QuickPlanOptions> = { value: QuickPlanOptions[K]; label: string };
type Question = { [K in keyof QuickPlanOptions]: { key: K; title: string; answers: Answer<K>[] } }[keyof QuickPlanOptions];

const quickPlanQuestions: readonly Question[] = [
  { key: 'room', title: 'Taille de la salle', answers: [
    { value: 'small', label: 'Petite · 10 × 7 m' }, { value: 'medium', label: 'Moyenne · 15 × 9 m' },
    { value: 'large', label: 'Grande · 20 × 12 m' }, { value: 'outdoor', label: 'Plein air · 25 × 16 m' },
  ] },
  { key: 'stage', title: 'Scène', answers: [
    { value: 'none', label: 'Pas de scène' }, { value: 'small', label: 'Petite · 4 × 3 m' }, { value: 'large', label: 'Grande · 8 × 4 m' },
  ] },
  { key: 'booth', title: 'Régie DJ', answers: [
    { value: 'stage', label: 'Sur la scène' }, { value: 'front', label: 'Devant la scène' }, { value: 'side', label: 'Sur le côté' }, { value: 'none', label: 'Pas de régie' },
  ] },
  { key: 'truss', title: 'Structure', answers: [
    { value: 'none', label: 'Aucune' }, { value: 'stage', label: 'Une longueur au-dessus de la scène' }, { value: 't', label: 'Un T' },
    { value: 'grid', label: 'Une grille au-dessus de la piste' }, { value: 'circle', label: 'Un rond au-dessus de la piste' },
  ] },
  { key: 'totems', title: 'Totems', answers: [
    { value: 0, label: 'Aucun' }, { value: 2, label: '2, de chaque côté de la scène' }, { value: 4, label: '4, autour de la piste' },
  ] },
  { key: 'lights', title: 'Où mettre les appareils du show', answers: [
    { value: 'truss', label: 'Sur la structure' }, { value: 'totems', label: 'Sur les totems' },
    { value: 'floor', label: 'Au sol, devant la scène' }, { value: 'keep', label: 'Ne pas les bouger' },
  ] },
];

export function QuickPlanWizard({ close }: { close: () => void }) {
  const [answers, setAnswers] = useState<QuickPlanOptions>({ ...quickPlanDefaults });
  const count = useShowStore((s) => listOf(s.show.fixtures).length);
  const build = () => {
    const run = () => {
      const show = useShowStore.getState().show;
      const r = buildQuickPlan(answers, listOf<Fixture>(show.fixtures));
      useShowStore.getState().applyPlan(r.plan, Object.fromEntries(r.placed), r.center);
      close();
      useUiStore.getState().showToast('Plan construit : déplace ou retouche ce que tu veux.');
    };
    if (planOf(useShowStore.getState().show).items.length > 0)
      useUiStore.getState().ask({ text: 'Remplacer le plan actuel par celui de l\'assistant ?', ok: 'Remplacer', action: run });
    else run();
  };
  return (
    <div className="pwiz" role="dialog" aria-label="Assistant du plan">
      <div className="pwiz__head">
        <b>Assistant</b>
        <span className="muted small grow">Quelques questions pour poser le plan, que tu retouches ensuite. Facultatif.</span>
        <button className="btn btn--xs" aria-label="Fermer l'assistant" onClick={close}>✕</button>
      </div>
      <div className="pwiz__body">
        {quickPlanQuestions.map((q, i) => (
          <div key={q.key} className="pwiz__q">
            <span className="pwiz__n">{i + 1}</span>
            <b>{q.title}</b>
            <div className="pwiz__chips" role="group" aria-label={q.title}>
              {q.answers.map((a) => {
                const on = answers[q.key] === a.value;
                return (
                  <button key={String(a.value)} className={`chip${on ? ' chip--on' : ''}`} aria-pressed={on}
                    onClick={() => setAnswers({ ...answers, [q.key]: a.value })}>
                    {a.label}
                  </button>
                );
              })}
            </div>
          </div>
        ))}
      </div>
      <div className="pwiz__foot">
        <span className="muted small grow">{countLabel(count, 'appareil')} dans le show.</span>
        <button className="btn btn--sm" onClick={close}>Annuler</button>
        <button className="btn btn--gold btn--sm" onClick={build}>Construire le plan</button>
      </div>
    </div>
  );
}
