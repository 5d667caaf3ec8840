// The programmer panel: the selection, the tabs of the reference fixture's
// profile, the controls of the current tab, its encoders and the values sheet.
import { memo, useCallback, useDeferredValue, useEffect, useMemo, useState } from 'react';
import type { MatrixLook } from '../../api/types';
import { fixtureSummary, tabSummary } from '../../model/color';
import { isTubeId, lookSummary, rgbCss } from '../../model/matrix';
import { controlTabLabels, getProfile, type Profile } from '../../model/profiles';
import { controlTab, currentTab, panelTabs, tabAttrs, tabEncoders, tabIcons, tabLayout } from '../../model/programmer';
import { aimTargets, effectName, expandFixtures, type FixtureEntry, type ShowDocument } from '../../model/show';
import type { EffectSpec } from '../../api/types';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore, type Values } from '../../stores/programmerStore';
import { useUiStore } from '../../stores/uiStore';
import { useEngineStore } from '../../stores/engineStore';
import '../../styles/programmer.css';
import {
  ActionButtons, AimPointChips, ColorControl, FaderSlider, GoboControl, ModesChips, PartSelector, PositionModeSwitch, ToggleControls,
} from './Controls';
import { EffectsPanel, useMasterEncoders } from './EffectsPanel';
import { EncoderRow } from './Encoder';
import { ValuesSheet } from './ValuesSheet';
import { AimSign } from './AimSign';
import { MatrixPanel } from '../live/MatrixPanel';

const HINT = 'Clique un appareil dans la vue du ciel ou un groupe en haut (Maj + clic pour en ajouter, ou glisse pour en entourer plusieurs).';
const plural = (n: number): string => (n > 1 ? 's' : '');
const hasKey = (values: Values, key: string): boolean => Object.prototype.hasOwnProperty.call(values, key);

function ControlTabBody({ profile, fixture, tab }: { profile: Profile | undefined; fixture: FixtureEntry; tab: string }) {
  const items = tabLayout(profile, tab);
  return (
    <div className="p1body">
      {items.map((it, i) => {
        switch (it.kind) {
          case 'posSwitch':
            return <PositionModeSwitch key={i} fixture={fixture} profile={profile} />;
          case 'aim':
            return <AimPointChips key={i} fixture={fixture} />;
          case 'color':
            return <ColorControl key={`c${it.wheel.attr}`} wheel={it.wheel} toggles={it.toggles} fixture={fixture} />;
          case 'gobo':
            return <GoboControl key={`g${it.wheel.attr}`} wheel={it.wheel} fixture={fixture} />;
          case 'toggles':
            return <ToggleControls key={i} toggles={it.toggles} fixture={fixture} />;
          case 'fader':
            return <FaderSlider key={`f${it.control.attr}`} control={it.control} fixture={fixture} />;
          case 'modes':
            return <ModesChips key={`m${it.control.attr}`} control={it.control} fixture={fixture} />;
          case 'actions':
            return <ActionButtons key={i} actions={it.actions} />;
          case 'lampNote':
            return (
              <p key={i} className="note p1note">
                Lampe à décharge : la commande est tenue quelques secondes. Après extinction, compter environ 20 minutes avant de la rallumer.
              </p>
            );
        }
      })}
    </div>
  );
}

export function TabEncoders({ profile, fixture, tab }: { profile: Profile | undefined; fixture: FixtureEntry; tab: string }) {
  const values = useProgrammerStore((s) => s.values);
  const write = (attr: string, v: number) => useProgrammerStore.getState().setValue(attr, v);
  return <EncoderRow specs={tabEncoders(profile, fixture, values, tab, write)} />;
}

function MasterEncoders() {
  return <EncoderRow specs={useMasterEncoders()} />;
}

interface TabInfo { key: string; label: string; set: boolean; icon: string; line: string; aim?: boolean; clear?: { title: string; aria: string; run: () => void } }

function tabInfo(
  tab: string, p: Profile | undefined, r: FixtureEntry | undefined, f: readonly FixtureEntry[],
  values: Values, effects: readonly EffectSpec[], look: MatrixLook | null, show: ShowDocument,
): TabInfo {
  const label = controlTabLabels.get(tab) ?? tab;
  if (tab === 'matrix') {
    const tubeValues = Object.keys(values).some((k) => isTubeId(Number(k.slice(0, k.indexOf('.')))));
    return {
      key: tab,
      label: 'Matrice',
      set: !!look || tubeValues,
      icon: look ? `linear-gradient(90deg, ${rgbCss(look.colors?.[0])} 50%, ${rgbCss(look.colors?.[1])} 50%)` : tabIcons.matrix,
      line: look ? lookSummary(look) : tubeValues ? 'tubes réglés' : 'non réglé',
      clear: look
        ? { title: 'Éteindre le motif de la matrice', aria: 'Éteindre le motif de la matrice', run: () => useProgrammerStore.getState().setMatrix(null) }
        : undefined,
    };
  }
  if (tab === 'effects') {
    const ids = new Set(f.map((e) => e.id));
    const mine = r ? effects.filter((e) => e.fixtures.includes(r.id)).map((e) => effectName(e.kind)) : [];
    return {
      key: tab,
      label,
      set: effects.some((e) => e.fixtures.some((id) => ids.has(id))),
      icon: tabIcons.effects,
      line: mine.length ? mine.join(' · ') : 'aucun',
    };
  }
  const attrs = tabAttrs(p, tab);
  const set = f.some((e) => attrs.some((a) => hasKey(values, `${e.id}.${a}`)));
  const ref = r ? { id: r.id, profile: r.profile } : undefined;
  if (tab === 'lamp') return { key: tab, label, set, icon: tabIcons.lamp, line: ref ? tabSummary(p, ref, values, tab) : '' };
  let line = 'non réglé';
  const aim = r && tab === 'position' && hasKey(values, `${r.id}.aim`) ? aimTargets(show).find((t) => t.id === values[`${r.id}.aim`]) : undefined;
  if (aim) line = aim.name;
  else if (set && ref) line = tabSummary(p, ref, values, tab) || 'réglé';
  return {
    key: tab,
    label,
    set,
    icon: tab === 'color' && set && ref ? fixtureSummary(ref, values).css : tabIcons[tab] ?? tabIcons.special,
    line,
    aim: !!aim,
    clear: set
      ? {
          title: 'Retirer du programmeur : ne sera pas enregistré dans la scène',
          aria: `Retirer ${label} du programmeur`,
          run: () => useProgrammerStore.getState().releaseAttrs(attrs),
        }
      : undefined,
  };
}

// The tab bar and the head follow the programmer one step behind (deferred),
// so that a fader drag is never held up by their summaries.
export const TabBar = memo(function TabBar({
  keys, p, r, f, show, current, choose,
}: {
  keys: readonly string[]; p: Profile | undefined; r: FixtureEntry | undefined; f: readonly FixtureEntry[]; show: ShowDocument;
  current: string | undefined; choose: (k: string) => void;
}) {
  const values = useDeferredValue(useProgrammerStore((s) => s.values));
  const effects = useProgrammerStore((s) => s.effects);
  const look = useProgrammerStore((s) => s.matrix);
  const tabs = useMemo(() => keys.map((k) => tabInfo(k, p, r, f, values, effects, look, show)), [keys, p, r, f, values, effects, look, show]);
  return (
    <div className="p1feat" role="tablist">
      {tabs.map((t) => (
        <div
          key={t.key}
          className={`p1feat__btn${t.key === current ? ' p1feat__btn--on' : ''}${t.set ? ' p1feat__btn--set' : ''}`}
          role="tab"
          aria-selected={t.key === current}
          tabIndex={0}
          data-tab={t.key}
          title={t.label}
          onClick={() => choose(t.key)}
          onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && choose(t.key)}
        >
          <span className="p1feat__icon" style={{ background: t.icon }} />
          <span className="p1feat__label">{t.label}</span>
          <span className="p1feat__line">
            {t.aim && <AimSign />}
            {t.line}
          </span>
          {t.clear && (
            <button
              className="p1feat__clear"
              title={t.clear.title}
              aria-label={t.clear.aria}
              onClick={(e) => {
                e.stopPropagation();
                t.clear!.run();
              }}
            >
              ✕
            </button>
          )}
        </div>
      ))}
    </div>
  );
});

export const PanelHead = memo(function PanelHead({ f, tubes, chooseMatrix }: { f: readonly FixtureEntry[]; tubes: number; chooseMatrix: () => void }) {
  const values = useDeferredValue(useProgrammerStore((s) => s.values));
  const effects = useProgrammerStore((s) => s.effects);
  const look = useProgrammerStore((s) => s.matrix);
  const n = Object.keys(values).length;
  const store = () => useProgrammerStore.getState();
  const record = () => {
    const s = store();
    if (Object.keys(s.values).length || s.effects.length || s.matrix) useUiStore.getState().open('record');
    else useUiStore.getState().showToast('Le programmeur est vide : règle d\'abord des appareils.');
  };
  return (
    <div className="p1head">
      <div className="p1sel">
        {f.slice(0, 8).map((e) => (
          <button key={e.id} className="p1sel__chip" title="Ne garder que celui-ci" onClick={() => store().select([e.id])}>
            <span className="p1sel__dot" style={{ background: fixtureSummary(e, values).css }} />
            <span className="cut">{e.name}</span>
          </button>
        ))}
        {f.length > 8 && <span className="p1sel__more">+{f.length - 8}</span>}
        {tubes > 0 && (
          <button className="p1sel__chip p1sel__chip--tubes" title="Tubes choisis : fonction Matrice" onClick={chooseMatrix}>
            {tubes} tube{plural(tubes)}
          </button>
        )}
        {!f.length && !tubes && <span className="muted">Aucune sélection</span>}
      </div>
      <span className="p1head__count">
        {n} valeur{plural(n)}
      </span>
      <button className="btn btn--xs" disabled={!f.length} onClick={() => store().clearProgrammer(true)}>
        Effacer
      </button>
      <button className="btn btn--xs" disabled={!n && !effects.length && !look} onClick={() => store().clearProgrammer()}>
        Tout effacer
      </button>
      <button className="btn btn--xs btn--gold" onClick={record}>
        Enregistrer…
      </button>
    </div>
  );
});

function MatrixPlace() {
  return (
    <div className="p1matrix">
      <MatrixPanel />
    </div>
  );
}

export function ProgrammerPanel() {
  const show = useShowStore((s) => s.show);
  const selected = useProgrammerStore((s) => s.selected);
  const tubeCount = useEngineStore((s) => (Array.isArray(s.tubes?.tubes) ? s.tubes!.tubes.length : 0));
  const [chosen, setChosen] = useState('color');
  const chooseMatrix = useCallback(() => setChosen('matrix'), []);
  // The menu's "Effets matrice LED" asks for the matrix tab through panelTab;
  // choosing another tab hands panelTab back, so the menu works again.
  const panelTab = useUiStore((s) => s.panelTab);
  useEffect(() => {
    if (panelTab === 'matrix') setChosen('matrix');
  }, [panelTab]);
  const choose = useCallback((k: string) => {
    setChosen(k);
    if (k !== 'matrix' && useUiStore.getState().panelTab === 'matrix') useUiStore.getState().setPanelTab('programmer');
  }, []);

  const entries = expandFixtures(show);
  const f = useMemo(() => {
    const picked = new Set(selected);
    return entries.filter((e) => picked.has(e.id));
  }, [entries, selected]);
  const r = f[0];
  const p = r ? getProfile(r.profile) : undefined;
  const tubes = selected.filter(isTubeId).length;
  const keys = useMemo(() => panelTabs(p, tubeCount > 0), [p, tubeCount]);

  if (!entries.length && !tubeCount) {
    return (
      <div className="p1 p1--empty">
        <p className="muted">Ajoute d'abord des appareils pour les régler ici.</p>
        <button className="btn btn--gold" onClick={() => useUiStore.getState().open('add')}>
          Ajouter des appareils…
        </button>
      </div>
    );
  }

  const tab = currentTab(keys, chosen);
  let body;
  if (tab === 'matrix') body = <MatrixPlace />;
  else if (!r || !p) body = <p className="note p1hint">{HINT}</p>;
  else if (tab === 'effects') {
    body = (
      <>
        <EffectsPanel />
        {controlTab(p, 'effects') && <ControlTabBody profile={p} fixture={r} tab="effects" />}
      </>
    );
  } else if (tab) body = <ControlTabBody profile={p} fixture={r} tab={tab} />;

  return (
    <div className="p1">
      <PanelHead f={f} tubes={tubes} chooseMatrix={chooseMatrix} />
      <PartSelector />
      {keys.length ? (
        <>
          <TabBar keys={keys} p={p} r={r} f={f} show={show} current={tab} choose={choose} />
          <div className="p1scroll">
            {body}
            {tab !== 'lamp' && r && p && (tab === 'effects' ? <MasterEncoders /> : <TabEncoders profile={p} fixture={r} tab={tab!} />)}
            {f.length > 0 && <ValuesSheet fixtures={f} reference={p} />}
          </div>
        </>
      ) : (
        <div className="p1scroll">
          <p className="note p1hint">{HINT}</p>
        </div>
      )}
    </div>
  );
}
