// The top bar: logo, mode switch, menus, the show line and the outputs pill.
import { useShowStore } from '../stores/showStore';
import { useShowSyncStore } from '../stores/showSync';
import { useUiStore } from '../stores/uiStore';
import { useEngineStore } from '../stores/engineStore';
import { MenuBar } from './MenuBar';
import { plural } from './platform';
import { statusPill } from './statusPill';

export function Logo() {
  return (
    <div className="logo" aria-label="Brivane DMX">
      <span className="logo__word">
        B<span className="logo__sun" />
        IVANE
      </span>
      <span className="logo__dmx">DMX</span>
    </div>
  );
}

export function TopBar() {
  const mode = useUiStore((s) => s.mode);
  const setMode = useUiStore((s) => s.setMode);
  const status = useEngineStore((s) => s.status);
  const open = useUiStore((s) => s.open);
  const name = useShowStore((s) => s.show.name ?? '');
  const n = useShowStore((s) => s.show.fixtures.length);
  const failure = useShowSyncStore((s) => s.failure);
  const file = status?.file ?? null;
  const pill = statusPill(status);
  const dirtyTitle = failure !== null
    ? `Show non enregistré : ${failure}`
    : file?.fileName
      ? `Modifié depuis le dernier enregistrement dans ${file.fileName}.brivane`
      : 'Pas encore enregistré dans un fichier';
  return (
    <header className="topbar">
      <Logo />
      <div className="seg" role="tablist" aria-label="Mode">
        <button role="tab" aria-selected={mode === 'prog'} className={`seg__btn${mode === 'prog' ? ' seg__btn--on' : ''}`} onClick={() => setMode('prog')}>
          PROGRAMMATION
        </button>
        <button role="tab" aria-selected={mode === 'live'} className={`seg__btn${mode === 'live' ? ' seg__btn--on' : ''}`} onClick={() => setMode('live')}>
          LIVE
        </button>
      </div>
      <MenuBar />
      <div className="grow" />
      <div
        className="showline muted"
        title={file?.fileName ? `Fichier : ${file.fileName}.brivane` : 'Pas encore enregistré dans un fichier (Show › Enregistrer sous…)'}
      >
        <span className="showline__name">{name}</span>
        {(file?.dirty || failure !== null) && (
          <>
            {' '}
            <span className="dirty" aria-label="modifications non enregistrées" title={dirtyTitle}>
              ●
            </span>
          </>
        )}
        <span>{` · ${n} appareil${plural(n)}`}</span>
      </div>
      <button className={`pill pill--${pill.tone}`} title="Réglages des sorties DMX (Art-Net et USB)" onClick={() => open('artnet')}>
        <span className="pill__dot" />
        {pill.text}
      </button>
    </header>
  );
}
