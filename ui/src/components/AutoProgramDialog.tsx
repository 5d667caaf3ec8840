// "Programmation automatique": the choices, what the page will hold, the run.
import { useState } from 'react';
import { colorThemes, energyLevels, eventTypes, themePalette, type AutoOptions } from '../model/autoProgram';
import { autoDialogView, handMadeText, runQuestion, summaryRows, usesText } from '../model/autoDialog';
import { useShowStore } from '../stores/showStore';
import { useUiStore } from '../stores/uiStore';
import { runAutoProgram } from './autoRun';
import { useEscapeClose } from './ShowDialogs';
import { DialogHead } from './DialogHead';
import '../styles/auto.css';

export function AutoProgramDialog() {
  const open = useUiStore((s) => s.dialog === 'auto');
  return open ? <AutoProgramBox /> : null;
}

function AutoProgramBox() {
  const show = useShowStore((s) => s.show);
  const closeDialog = useUiStore((s) => s.close);
  const ask = useUiStore((s) => s.ask);
  const openDialog = useUiStore((s) => s.open);
  const [draft, setDraft] = useState<AutoOptions | null>(null);
  const [freshChoice, setFreshChoice] = useState<boolean | null>(null);
  const [running, setRunning] = useState(false);
  const view = autoDialogView(show, draft, freshChoice);
  const { options, zones, zone, handMade, previous, fresh } = view;
  const empty = show.fixtures.length === 0;

  const close = () => {
    setDraft(null);
    setFreshChoice(null);
    closeDialog('auto');
  };
  useEscapeClose(close);
  const choose = (changes: Partial<AutoOptions>) => {
    const next: AutoOptions = { ...options, ...changes };
    if ('zone' in changes && changes.zone === undefined) delete next.zone;
    setDraft(next);
  };
  const run = () => {
    // The choices shown when the button was pressed are the ones that run.
    const o = options;
    const f = fresh;
    const z = zone;
    const go = () => {
      setRunning(true);
      void runAutoProgram(o, f, z).then((message) => {
        setRunning(false);
        if (message === null) return;
        // Closed first, so that the message stands where a page toast does.
        close();
        useUiStore.getState().showToast(message);
      });
    };
    const q = runQuestion(view);
    if (q) ask({ ...q, action: go });
    else go();
  };

  const palette = themePalette(options.theme);
  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="dialog autoprog" role="dialog" aria-modal="true" aria-labelledby="autoprog-title">
        <DialogHead title="Programmation automatique" titleId="autoprog-title" sub="Une page de jeu prête, d'après ton matériel" close={close} />
        <div className="dialog__body autoprog__body">
          {empty ? (
            <p className="note">
              Ajoute d'abord tes appareils (Appareils › Ajouter des appareils) : la programmation se fait d'après eux.
            </p>
          ) : (
            <>
              <div className="label">THÈME DE COULEURS</div>
              <div className="autoprog__themes">
                {Object.entries(colorThemes).map(([key, t]) => (
                  <button
                    key={key}
                    className={`autoprog__theme${options.theme === key ? ' autoprog__theme--on' : ''}`}
                    aria-pressed={options.theme === key}
                    onClick={() => choose({ theme: key })}
                  >
                    <span className="autoprog__strip">
                      {t.colors.slice(0, 6).map(([name, hex]) => (
                        <span key={name} title={name} style={{ background: hex }} />
                      ))}
                    </span>
                    <span>{t.label}</span>
                  </button>
                ))}
              </div>
              <div className="autoprog__palette" title="Palette des exécuteurs Couleurs et Couleurs · Impairs">
                {palette.map(([name, hex]) => (
                  <span key={name} className="autoprog__chip">
                    <span className="autoprog__dot" style={{ background: hex }} />
                    {name}
                  </span>
                ))}
              </div>

              <div className="label">ÉVÉNEMENT · ÉNERGIE (facultatif)</div>
              <div className="autoprog__row">
                <div className="seg" role="group" aria-label="Événement">
                  {Object.entries(eventTypes).map(([key, label]) => (
                    <button key={key} className={`seg__btn${options.event === key ? ' seg__btn--on' : ''}`} aria-pressed={options.event === key} onClick={() => choose({ event: key })}>
                      {label}
                    </button>
                  ))}
                </div>
                <div className="seg" role="group" aria-label="Énergie">
                  {energyLevels.map((l) => (
                    <button key={l.value} className={`seg__btn${options.energy === l.value ? ' seg__btn--on' : ''}`} aria-pressed={options.energy === l.value} onClick={() => choose({ energy: l.value })}>
                      {l.label}
                    </button>
                  ))}
                </div>
              </div>

              {zones.length > 0 && (
                <>
                  <div className="label">ZONES</div>
                  <div className="autoprog__row">
                    <div className="seg" role="group" aria-label="Zones">
                      <button className={`seg__btn${!zone ? ' seg__btn--on' : ''}`} aria-pressed={!zone} onClick={() => choose({ zone: undefined })}>
                        Toutes les zones
                      </button>
                      <button className={`seg__btn${zone ? ' seg__btn--on' : ''}`} aria-pressed={!!zone} onClick={() => choose({ zone: (zone ?? zones[0]).id })}>
                        Une zone
                      </button>
                    </div>
                    {zone && (
                      <select className="field" style={{ width: 160 }} aria-label="Zone à générer" value={zone.id} onChange={(e) => choose({ zone: Number(e.target.value) })}>
                        {zones.map((z) => (
                          <option key={z.id} value={z.id}>
                            {z.name}
                          </option>
                        ))}
                      </select>
                    )}
                  </div>
                  <p className="note">
                    {zone
                      ? `Seulement les appareils de ${zone.name} (${zone.fixtures.length}), dans des exécuteurs « … · ${zone.name} ». Regénérer cette zone ne remplace que sa page.`
                      : `Une page générale qui respecte les zones (${zones.map((z) => z.name).join(', ')}) : les lyres de chaque zone visent son centre, un fader d'intensité par zone, couleurs et effets communs. Les pages des zones ne bougent pas.`}
                  </p>
                </>
              )}

              <div className="label">APPAREILS</div>
              <div className="autoprog__row">
                <span className="grow small">{usesText(view.uses)}</span>
                <button
                  className="btn btn--xs"
                  title="Colonne « Page auto » du Patch DMX (ou clic droit sur un appareil dans la vue du ciel)"
                  onClick={() => openDialog('patch')}
                >
                  Modifier…
                </button>
              </div>

              <div className="label">LA PAGE CRÉÉE</div>
              <div className="autoprog__exes">
                {summaryRows(view).map((r) => (
                  <div key={r.name} className="autoprog__exe">
                    <b>{r.name}</b>
                    <span className="small muted">{r.description}</span>
                  </div>
                ))}
              </div>
              <p className="note">
                Bicolore : lance une couleur dans <b>Couleurs</b>, puis une autre dans <b>Couleurs · Impairs</b> (1er, 3e, 5e… de chaque
                famille). « Impairs » reste par-dessus même si tu changes la couleur générale ; ■ pour revenir à une seule couleur. Matériel
                pris en compte : {view.equipment.map((e) => `${e.count} × ${e.label}`).join(', ')}.
              </p>

              {!zone && (
                <label className="autoprog__fresh">
                  <input type="checkbox" role="switch" checked={fresh} onChange={(e) => setFreshChoice(e.target.checked)} />
                  <span>
                    <b>Repartir de zéro</b>{' '}
                    <span className="muted">
                      — vider tous les exécuteurs avant
                      {handMade.length > 0 && ` (dont ${handMadeText(handMade.length)})`}. Sinon, la page remplace seulement
                      l'ancienne page générée. Une sauvegarde est faite avant.
                    </span>
                  </span>
                </label>
              )}
            </>
          )}
        </div>
        <div className="dialog__foot">
          <div className="grow" />
          <button className="btn" onClick={close}>
            Annuler
          </button>
          <button className="btn btn--gold" disabled={empty || running} onClick={run}>
            {previous.length && !fresh ? 'Regénérer' : 'Générer'}
          </button>
        </div>
      </div>
    </div>
  );
}
