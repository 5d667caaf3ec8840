// The LED matrix: the look editor of the programmer's matrix tab, the tube
// groups and their chips, and the LED page of the left view.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import type { FollowSelector, MatrixLook, Rgb } from '../../api/types';
import {
  beatsLabel, defaultMatrixLook, followLabel, hexToBytes, isTubeId, matrixBeats, matrixDirections, matrixMotions, matrixPatterns,
  matrixSwatches, patternPreview, tubeFixtureId,
} from '../../model/matrix';
import { expandFixtures } from '../../model/show';
import { sameSet, selectedTubes, shownColour, tubeGroups, type TubeGroup } from '../../model/tubeGroups';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore } from '../../stores/programmerStore';
import { useUiStore } from '../../stores/uiStore';
import { useEngineStore } from '../../stores/engineStore';
import '../../styles/views.css';
import { TubesFrontView } from './TubesFrontView';
import { useLiveOutput } from './useLiveOutput';

/** The tube table (empty without one) and its five groups. */
function useMatrixTubes() {
  const tubes = useEngineStore((s) => s.tubes?.tubes);
  return useMemo(() => {
    const list = Array.isArray(tubes) ? tubes : [];
    return { tubes: list, groups: tubeGroups(list) };
  }, [tubes]);
}

function TubeSelector() {
  const { tubes, groups } = useMatrixTubes();
  const { selected, select } = useProgrammerStore(useShallow((s) => ({ selected: s.selected, select: s.select })));
  if (!tubes.length) return null;
  const chosen = selectedTubes(selected);
  const pick = (g: TubeGroup) => select(g.tubes.map(tubeFixtureId));
  return (
    <div className="tsel" role="group" aria-label="Choisir des tubes">
      {groups.map((g) => {
        const on = g.tubes.length > 0 && sameSet(chosen, g.tubes);
        return (
          <button key={g.name} className={`chip${on ? ' chip--on' : ''}`} aria-pressed={on} disabled={!g.tubes.length} onClick={() => pick(g)}>
            {g.name}
          </button>
        );
      })}
      <button className="chip" disabled={!chosen.length} onClick={() => select(selected.filter((id) => !isTubeId(id)))}>
        Aucun
      </button>
    </div>
  );
}

export function LedView() {
  const { config, status } = useEngineStore(useShallow((s) => ({ config: s.tubes, status: s.status })));
  const open = useUiStore((s) => s.open);
  const { selected, select } = useProgrammerStore(useShallow((s) => ({ selected: s.selected, select: s.select })));
  const chosen = useMemo(() => selectedTubes(selected), [selected]);
  const test = status?.tubeTest;
  const highlight = test && test.type === 'identify' ? test.tube : null;
  const has = Array.isArray(config?.tubes) && config!.tubes.length > 0;
  const onPick = (index: number, additive: boolean) => {
    if (index >= 0) select([tubeFixtureId(index)], additive ? 'toggle' : 'set');
    else if (!additive) select(selected.filter((id) => !isTubeId(id)));
  };
  return (
    <div className="ledview">
      <div className="ledview__bar">
        <TubeSelector />
        <div className="grow" />
        <button className="btn btn--xs" onClick={() => open('tubes')}>
          Configurer les tubes
        </button>
      </div>
      <div className="plan__view ledview__front">
        {has ? (
          <TubesFrontView config={config} labels={false} selected={chosen} highlight={highlight} onPick={onPick} />
        ) : (
          <div className="ledview__empty">
            <strong>Aucun tube</strong>
            <span className="muted small">Ajoute tes tubes avec « Configurer les tubes ».</span>
          </div>
        )}
      </div>
    </div>
  );
}

const followChoices = (n: number): { value: string; label: string }[] =>
  n ? [{ value: 'odd', label: 'suit les impaires' }, { value: 'even', label: 'suit les paires' }, { value: 'all', label: 'suit toutes les lyres' }] : [];

const selectorValue = (s: FollowSelector | null | undefined): string => (s === null || s === undefined ? 'fixe' : String(s));
const parseSelector = (v: string): FollowSelector | null =>
  v === 'fixe' ? null : v === 'odd' || v === 'even' || v === 'all' ? v : Number.isFinite(Number(v)) ? Number(v) : null;

const pct = (v: number) => Math.round(v * 100);

export function MatrixPanel() {
  const show = useShowStore((s) => s.show);
  const { look, selected, values, setMatrix, setValues, releaseAttrs } = useProgrammerStore(
    useShallow((s) => ({
      look: s.matrix, selected: s.selected, values: s.values, setMatrix: s.setMatrix, setValues: s.setValues, releaseAttrs: s.releaseAttrs,
    })),
  );
  const live = useLiveOutput();
  const [edited, setEdited] = useState<0 | 1>(0);
  const L: MatrixLook = look ?? defaultMatrixLook();
  const V = live ?? values;
  const entries = expandFixtures(show);
  const shown = [shownColour(L, 0, show, V), shownColour(L, 1, show, V)] as const;
  const follow: [FollowSelector | null, FollowSelector | null] = [L.follow?.[0] ?? null, L.follow?.[1] ?? null];
  const edit = (changes: Partial<MatrixLook>) => setMatrix({ ...L, ...changes });
  const setFollow = (which: 0 | 1, sel: FollowSelector | null) => {
    const f: [FollowSelector | null, FollowSelector | null] = [...follow];
    f[which] = sel;
    edit({ follow: f });
  };
  const setColour = (which: 0 | 1, rgb: Rgb) => {
    const colors: [Rgb, Rgb] = [L.colors[0], L.colors[1]];
    colors[which] = rgb;
    const f: [FollowSelector | null, FollowSelector | null] = [...follow];
    f[which] = null;
    edit({ colors, follow: f });
  };
  const letter = (w: 0 | 1) => (w === 0 ? 'A' : 'B');

  const tubes = selectedTubes(selected).map(tubeFixtureId);
  const own = tubes.length ? values[`${tubes[0]}.dimmer`] : undefined;
  const dimmer = typeof own === 'number' ? own : 65535;
  const paintTubes = (hex: string) => {
    const [r, g, b] = hexToBytes(hex);
    const map: Record<number, Record<string, number>> = {};
    for (const id of tubes) map[id] = { red: r * 257, green: g * 257, blue: b * 257, mix: 65535 };
    setValues(map);
  };
  const dimTubes = (slider: number) => {
    const map: Record<number, Record<string, number>> = {};
    for (const id of tubes) map[id] = { dimmer: (slider / 100) * 65535 };
    setValues(map);
  };

  return (
    <div className="mpanel">
      <div className="mpanel__head">
        <span className="label">MOTIF · TOUTE LA MATRICE</span>
        <div className="grow" />
        {look && (
          <button className="btn btn--xs" onClick={() => setMatrix(null)}>
            Éteindre le motif
          </button>
        )}
      </div>
      <div className="mpanel__patterns">
        {matrixPatterns.map((p) => {
          const on = !!look && look.pattern === p.id;
          return (
            <button key={p.id} className={`mfx${on ? ' mfx--on' : ''}`} aria-pressed={on} onClick={() => edit({ pattern: p.id })}>
              <span className="mfx__preview" style={{ background: patternPreview(p.id, shown[0].rgb, shown[1].rgb) }} />
              <span className="mfx__name">{p.name}</span>
            </button>
          );
        })}
      </div>
      <div className="mrow">
        <span className="mrow__label">Couleurs</span>
        {([0, 1] as const).map((w) => (
          <span key={w} className="mrow__pair">
            <button
              className={`mcol${edited === w ? ' mcol--on' : ''}`}
              title={`Couleur ${letter(w)}`}
              aria-pressed={edited === w}
              onClick={() => setEdited(w)}
            >
              <span className="mcol__dot" style={{ background: shown[w].css }} />
              {letter(w)}
            </button>
            <select
              className="field mrow__follow"
              aria-label={`Couleur ${letter(w)} : fixe ou suit des lyres`}
              value={selectorValue(follow[w])}
              onChange={(e) => setFollow(w, parseSelector(e.target.value))}
            >
              <option value="fixe">fixe</option>
              {followChoices(entries.length).map((c) => <option key={c.value} value={c.value}>{c.label}</option>)}
              {entries.map((f) => <option key={f.id} value={String(f.id)}>{`suit ${f.name}`}</option>)}
            </select>
          </span>
        ))}
        {entries.length > 0 && (
          <button
            className="btn btn--xs"
            title="A suit les lyres impaires, B les paires : la matrice prend leurs couleurs en direct"
            onClick={() => edit({ follow: ['odd', 'even'] })}
          >
            Lier aux lyres
          </button>
        )}
      </div>
      <div className="mswatches">
        {matrixSwatches.map((s) => (
          <button
            key={s.name}
            className="mswatch"
            style={{ background: s.hex }}
            title={`${s.name} (couleur ${letter(edited)} fixe)`}
            aria-label={`${s.name} en couleur ${letter(edited)}`}
            onClick={() => setColour(edited, hexToBytes(s.hex))}
          />
        ))}
      </div>
      {(follow[0] !== null || follow[1] !== null) && (
        <p className="note">
          {`A : ${followLabel(follow[0], show)} · B : ${followLabel(follow[1], show)}. La matrice prend en direct la couleur de ces lyres (scènes, exécuteurs et effets compris).`}
        </p>
      )}
      <div className="mrow">
        <span className="mrow__label">Animation</span>
        {matrixMotions.map((m) => {
          const on = !!look && look.motion === m.id;
          return (
            <button key={m.id} className={`chip${on ? ' chip--on' : ''}`} aria-pressed={on} onClick={() => edit({ motion: m.id })}>
              {m.name}
            </button>
          );
        })}
      </div>
      <div className="mrow">
        <span className="mrow__label">Cycle</span>
        {matrixBeats.map((b) => {
          const on = !!look && look.beats === b;
          return (
            <button key={b} className={`chip${on ? ' chip--on' : ''}`} aria-pressed={on} title={`${beatsLabel(b)} temps`} onClick={() => edit({ beats: b })}>
              {beatsLabel(b)}
            </button>
          );
        })}
        <span className="muted small">temps</span>
        <span className="mrow__sep" />
        {matrixDirections.map((d) => {
          const on = !!look && look.dir === d.id;
          return (
            <button key={d.id} className={`chip${on ? ' chip--on' : ''}`} aria-pressed={on} title={d.name} aria-label={d.name} onClick={() => edit({ dir: d.id })}>
              {d.arrow}
            </button>
          );
        })}
      </div>
      <label className="mrow">
        <span className="mrow__label">Taille</span>
        <input type="range" className="mrange" min={0} max={100} value={pct(L.size)} onChange={(e) => edit({ size: Number(e.target.value) / 100 })} />
        <span className="mrow__val">{`${pct(L.size)} %`}</span>
      </label>
      <label className="mrow">
        <span className="mrow__label">Niveau</span>
        <input type="range" className="mrange" min={0} max={100} value={pct(L.level)} onChange={(e) => edit({ level: Number(e.target.value) / 100 })} />
        <span className="mrow__val">{`${pct(L.level)} %`}</span>
      </label>
      <div className="mpanel__tubes">
        <span className="label">{tubes.length ? `TUBES CHOISIS (${tubes.length}) · PAR-DESSUS LE MOTIF` : 'TUBES CHOISIS · PAR-DESSUS LE MOTIF'}</span>
        <TubeSelector />
        {!tubes.length ? (
          <p className="note">
            Choisis des tubes (ici ou dans la vue de face, à gauche : « Matrice LED ») pour leur donner leur propre couleur ou intensité.
          </p>
        ) : (
          <>
            <div className="mswatches">
              {matrixSwatches.map((s) => (
                <button key={s.name} className="mswatch" style={{ background: s.hex }} title={s.name} aria-label={`Tubes choisis en ${s.name}`} onClick={() => paintTubes(s.hex)} />
              ))}
            </div>
            <label className="mrow">
              <span className="mrow__label">Intensité</span>
              <input
                type="range" className="mrange" min={0} max={100} value={Math.round((dimmer / 65535) * 100)}
                onChange={(e) => dimTubes(Number(e.target.value))}
              />
              <span className="mrow__val">{`${Math.round((dimmer / 65535) * 100)} %`}</span>
            </label>
            <button className="btn btn--xs" onClick={() => releaseAttrs(['red', 'green', 'blue', 'mix', 'dimmer'])}>
              Rendre au motif
            </button>
          </>
        )}
      </div>
    </div>
  );
}
