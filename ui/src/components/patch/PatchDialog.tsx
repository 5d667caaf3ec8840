// "Patch DMX": every fixture of the show by universe and address, edited in
// place; the conflicts, the auto-use of each fixture, removal.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { autoUseText } from '../../model/pools';
import { autoUsePresetKey, autoUsePresets, channelRange, checkPatch, type Fixture } from '../../model/show';
import { getProfile } from '../../model/profiles';
import { headerBox, liveTicks, modelText, patchHeadLine, patchRows, patchTotal, tickRow, toggleAllTicks, type Ticks } from '../../model/patchTable';
import { removeFixtures } from '../../stores/showAndProgrammer';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore } from '../../stores/programmerStore';
import { useShowSyncStore } from '../../stores/showSync';
import { useUiStore } from '../../stores/uiStore';
import { listenKeysAfter } from '../Messages';
import { NumberInput } from '../NumberInput';
import { FixtureContextMenu } from '../pools/AutoUseMenu';
import { DialogHead } from '../DialogHead';
import '../../styles/dialogForms.css';
import '../../styles/patch.css';

interface AutoMenu { ids: number[]; x: number; y: number }

export function PatchDialog() {
  const open = useUiStore((s) => s.dialog === 'patch');
  return open ? <PatchDialogBox /> : null;
}

function PatchDialogBox() {
  const fixtures = useShowStore((s) => s.show.fixtures);
  const selected = useProgrammerStore((s) => s.selected);
  const [ticks, setTicks] = useState<Ticks>({ ticked: [], anchor: null });
  const [menu, setMenu] = useState<AutoMenu | null>(null);
  const menuRef = useRef(menu);
  menuRef.current = menu;
  const close = () => useUiStore.getState().close('patch');

  // Escape belongs to a confirmation or an auto-use menu while one is open.
  const [keys, setKeys] = useState(false);
  useEffect(
    () =>
      listenKeysAfter(
        (e) => {
          if (e.key === 'Escape' && !useUiStore.getState().confirm && !menuRef.current) close();
        },
        () => setKeys(true),
      ),
    [],
  );

  const rows = patchRows(fixtures);
  const rowIds = rows.map((f) => f.id);
  const ticked = liveTicks(ticks.ticked, rowIds);
  const conflicts = checkPatch(fixtures);
  // What the backend refused of the patch, while it refuses it.
  const failure = useShowSyncStore((s) => s.failure);
  const box = headerBox(ticked, rowIds);
  const store = () => useShowStore.getState();
  const selectedSet = new Set(selected);

  const askRemove = (f: Fixture) =>
    useUiStore.getState().ask({ text: `Retirer ${f.name} du show ?`, ok: 'Retirer', danger: true, action: () => removeFixtures([f.id]) });

  const openRowMenu = (f: Fixture, e: ReactMouseEvent<HTMLButtonElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    const many = ticked.includes(f.id) && ticked.length > 1;
    setMenu({ ids: many ? ticked : [f.id], x: r.left, y: r.bottom + 4 });
  };

  return (
    <div className="overlay" data-keys={keys ? 'on' : undefined} onMouseDown={(e) => e.target === e.currentTarget && !menuRef.current && close()}>
      <div className="dialog dialog--wide" role="dialog" aria-modal="true" aria-label="Patch DMX" data-frame="patch">
        <DialogHead title="Patch DMX" sub={patchHeadLine(fixtures, conflicts)} close={close} />
        <div className="dialog__body patchbody">
          {ticked.length > 0 && (
            <div className="pbulk" role="group" aria-label="Page auto des appareils cochés">
              <b>
                {ticked.length} coché{ticked.length > 1 ? 's' : ''}
              </b>
              <span className="muted">· page auto :</span>
              {autoUsePresets.map((p) => (
                <button key={p.key} className="chip" title={p.hint} onClick={() => store().setAutoUse(ticked, p.families)}>
                  {p.label}
                </button>
              ))}
              <button className="chip" onClick={(e) => setMenu({ ids: ticked, x: e.clientX, y: e.clientY })}>
                Personnalisé…
              </button>
              <div className="grow" />
              <button className="btn btn--xs" onClick={() => setTicks({ ticked: [], anchor: null })}>
                Tout décocher
              </button>
            </div>
          )}
          {rows.length === 0 ? (
            <p className="note">Aucun appareil pour l'instant.</p>
          ) : (
            <table className="wtable" aria-label="Appareils patchés">
              <thead>
                <tr>
                  <th className="wtable__box">
                    <input
                      type="checkbox"
                      aria-label="Tout cocher"
                      checked={box === 'all'}
                      ref={(el) => {
                        if (el) el.indeterminate = box === 'some';
                      }}
                      onChange={() => setTicks({ ticked: toggleAllTicks(ticked, rowIds), anchor: null })}
                    />
                  </th>
                  <th>NOM</th>
                  <th>APPAREIL</th>
                  <th>MODE</th>
                  <th>UNIVERS</th>
                  <th>ADRESSE</th>
                  <th>CANAUX</th>
                  <th title="Ce que la programmation automatique peut utiliser de l'appareil">PAGE AUTO</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {rows.map((f) => {
                  const profile = getProfile(f.profile);
                  const [a, z] = channelRange(f);
                  const conflict = conflicts.get(f.id);
                  const isTicked = ticked.includes(f.id);
                  const key = autoUsePresetKey(f.autoUse);
                  const text = autoUseText(f);
                  const model = modelText(f);
                  return (
                    <tr key={f.id} className={`wtable__row${selectedSet.has(f.id) || isTicked ? ' wtable__row--hl' : ''}`} data-fixture={f.id}>
                      <td className="wtable__box">
                        <input
                          type="checkbox"
                          aria-label={`Cocher ${f.name}`}
                          checked={isTicked}
                          onChange={() => {}}
                          onClick={(e) => setTicks(tickRow({ ticked, anchor: ticks.anchor }, rowIds, f.id, e.shiftKey))}
                        />
                      </td>
                      <td>
                        <input
                          className="field wtable__name"
                          aria-label={`Nom de ${f.name}`}
                          value={f.name}
                          onChange={(e) => store().updateFixture(f.id, { name: e.target.value })}
                          onFocus={() => useProgrammerStore.getState().select([f.id])}
                        />
                      </td>
                      <td className="wtable__model" title={model}>
                        {model}
                      </td>
                      <td>
                        <select
                          className="field"
                          aria-label={`Mode de ${f.name}`}
                          value={f.mode}
                          onChange={(e) => store().updateFixture(f.id, { mode: e.target.value })}
                        >
                          {(profile?.modes ?? []).map((m) => (
                            <option key={m.id} value={m.id}>
                              {m.name}
                            </option>
                          ))}
                        </select>
                      </td>
                      <td>
                        <NumberInput
                          value={f.universe}
                          min={1}
                          max={64}
                          width={70}
                          label={`Univers de ${f.name}`}
                          onChange={(universe) => store().updateFixture(f.id, { universe })}
                        />
                      </td>
                      <td>
                        <NumberInput
                          value={f.address}
                          min={1}
                          max={512}
                          width={70}
                          label={`Adresse de ${f.name}`}
                          onChange={(address) => store().updateFixture(f.id, { address })}
                        />
                      </td>
                      <td className={`mono wtable__chans${conflict ? ' bad' : ''}`} title={conflict}>
                        <span className="wtable__chantext">
                          {a}–{z}
                          {conflict ? ` · ${conflict}` : ''}
                        </span>
                      </td>
                      <td>
                        <button
                          className={`pauto${key === 'none' ? ' pauto--off' : ''}${key !== 'all' ? ' pauto--part' : ''}`}
                          aria-label={`Page auto de ${f.name} : ${text}`}
                          title={
                            isTicked && ticked.length > 1
                              ? `Régler les ${ticked.length} appareils cochés`
                              : 'Ce que la page auto peut utiliser de cet appareil'
                          }
                          onClick={(e) => openRowMenu(f, e)}
                        >
                          {text} ▾
                        </button>
                      </td>
                      <td>
                        <button className="btn btn--xs btn--danger" aria-label={`Retirer ${f.name}`} onClick={() => askRemove(f)}>
                          ✕
                        </button>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
          <p className="note small">
            Page auto : coche des appareils (Maj pour une plage) et choisis « Ambiance » (intensité seule), « Couleur seule » ou « Rien »
            (hors page auto) ; « Tout » par défaut.
          </p>
        </div>
        <div className="dialog__foot dialog__foot--row">
          <button className="btn btn--dashed" onClick={() => useUiStore.getState().open('add')}>
            + Ajouter des appareils…
          </button>
          <span className="note grow">
            {patchTotal(fixtures)} canaux utilisés ·{' '}
            {failure === null ? 'enregistré automatiquement' : <span className="bad" role="alert">{failure}</span>}
          </span>
          <button className="btn" onClick={close}>
            Fermer
          </button>
        </div>
      </div>
      {menu && <FixtureContextMenu ids={menu.ids} x={menu.x} y={menu.y} close={() => setMenu(null)} />}
    </div>
  );
}
