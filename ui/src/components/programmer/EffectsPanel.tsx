// The effects tab: the sixteen kinds, the running effects, and the masters.
import { masterScales, effectCoversSelection, effectCycles } from '../../model/pools';
import { effectKinds, effectName, expandFixtures } from '../../model/show';
import { roundHalfUp } from '../../model/util';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore } from '../../stores/programmerStore';
import { useUiStore } from '../../stores/uiStore';
import { useEngineStore } from '../../stores/engineStore';
import type { EncoderSpec } from './Encoder';
import { Slider } from './Slider';

/** The four masters encoders (speed, size, phase, fade of every effect). */
export function useMasterEncoders(): EncoderSpec[] {
  const masters = useEngineStore((s) => s.masters);
  return masterScales.map((m) => ({
    label: m.label,
    value: m.position(masters),
    text: m.text(masters),
    set: (a: number) => useEngineStore.getState().setMasters({ [m.key]: m.value(a) }),
  }));
}

function who(ids: readonly number[], names: Map<number, string>): { text: string; title: string } {
  const list = ids.map((id) => names.get(id) ?? `#${id}`);
  return { text: ids.length === 1 ? list[0] : `${ids.length} appareils`, title: list.join(', ') };
}

export function EffectsPanel() {
  const effects = useProgrammerStore((s) => s.effects);
  const selected = useProgrammerStore((s) => s.selected);
  const show = useShowStore((s) => s.show);
  const names = new Map(expandFixtures(show).map((e) => [e.id, e.name]));
  const toggle = (kind: string) => {
    if (useProgrammerStore.getState().toggleEffect(kind) === 'none') useUiStore.getState().showToast('Sélectionne d\'abord des appareils.');
  };
  return (
    <div className="fxpanel">
      <div className="fxgrid">
        {effectKinds.map((k) => (
          <button
            key={k.kind}
            className={`fxtile${effectCoversSelection(effects, k.kind, selected) ? ' fxtile--on' : ''}`}
            data-kind={k.kind}
            onClick={() => toggle(k.kind)}
          >
            <span className={`fxtile__icon fxtile__icon--${k.kind}`} />
            <span className="fxtile__name">{k.name}</span>
          </button>
        ))}
      </div>
      {effects.length === 0 ? (
        <p className="note">
          Un clic lance l'effet sur la sélection, un 2e clic l'arrête. Les molettes en dessous règlent la vitesse, la taille et le
          déphasage de tous les effets.
        </p>
      ) : (
        <div className="fxrun">
          {effects.map((e, i) => {
            const name = effectName(e.kind);
            const w = who(e.fixtures, names);
            return (
              <div key={i} className="fxrun__row">
                <span className="fxrun__name">{name}</span>
                <span className="fxrun__who" title={w.title}>
                  {w.text}
                </span>
                <span className="fxrun__lbl">Taille</span>
                <Slider
                  value={roundHalfUp(e.size * 100)}
                  max={100}
                  label={`Taille ${name}`}
                  onValue={(x) => useProgrammerStore.getState().updateEffect(i, { size: x / 100 })}
                />
                <span className="fxrun__lbl">Cycle</span>
                <span className="p1chips">
                  {effectCycles.map((c) => (
                    <button
                      key={c.beats}
                      className={`chip chip--xs${e.beats === c.beats ? ' chip--on' : ''}`}
                      title={`${c.label} temps par cycle`}
                      onClick={() => useProgrammerStore.getState().updateEffect(i, { beats: c.beats })}
                    >
                      {c.label}
                    </button>
                  ))}
                </span>
                <button className="btn btn--xs fxrun__stop" aria-label={`Arrêter ${name}`} onClick={() => useProgrammerStore.getState().removeEffect(i)}>
                  ✕
                </button>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
