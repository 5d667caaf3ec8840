// "Tubes LED": the pixel interface, the wiring generator, the wiring tests and
// the wiring table, saved as they are edited; the backend checks each save.
import { memo, useEffect, useMemo, useRef, type ReactNode } from 'react';
import type { ArtNetConfig, ColorOrder, Tube, TubeCheck, TubesConfig, TubeTest } from '../../api/types';
import {
  addressings, checkSummary, colorOrders, colorTest, colorTests, decimalComma, extraDirs, gammaList, generatorDirs, generatorOrders,
  identifiedTube, nodeOf, rangeFits, rangeWarning, sameTest, tubeChoiceLabel, tubeDirLabel, tubeNodeAddress, zoneLabels,
} from '../../model/tubes';
import { BRIGHTNESS_SAVE_DELAY_MS, useTubesStore } from '../../stores/tubesStore';
import { dialogShown, useUiStore } from '../../stores/uiStore';
import { useEngineStore } from '../../stores/engineStore';
import { NumberInput } from '../NumberInput';
import { useEscapeClose } from '../ShowDialogs';
import { TubesFrontView } from '../live/TubesFrontView';
import { DialogHead } from '../DialogHead';
import '../../styles/dialogForms.css';
import '../../styles/patch.css';
import '../../styles/tubes.css';

export function TubesDialog() {
  const open = useUiStore((s) => dialogShown(s, 'tubes'));
  return open ? <TubesDialogBox /> : null;
}

function TubesDialogBox() {
  const config = useTubesStore((s) => s.config);
  // The status comes anew every 100 ms: the dialog follows only the running test, by its text.
  const runningText = useEngineStore((s) => JSON.stringify(s.status?.tubeTest ?? null));
  const artnetOpen = useUiStore((s) => s.dialog === 'artnet');
  // The outputs dialog opens on top of this one: Escape is its own then.
  const close = () => {
    if (useUiStore.getState().dialog === 'tubes') useUiStore.getState().close('tubes');
  };
  const keys = useEscapeClose(close);
  useEffect(() => {
    void useTubesStore.getState().load();
  }, []);
  // The nodes may have changed in the outputs dialog: read them again when it closes
  // (the opening's load reads them once already).
  const artnetWasOpen = useRef(artnetOpen);
  useEffect(() => {
    if (artnetWasOpen.current && !artnetOpen) void useTubesStore.getState().loadArtnet();
    artnetWasOpen.current = artnetOpen;
  }, [artnetOpen]);
  const running = useMemo(() => JSON.parse(runningText) as TubeTest | null, [runningText]);
  if (!config) return null;
  const identified = identifiedTube({ tubeTest: running });
  const closeNow = () => useUiStore.getState().close('tubes');

  return (
    <div className="overlay" data-keys={keys ? 'on' : undefined} onMouseDown={(e) => e.target === e.currentTarget && closeNow()}>
      <div className="dialog dialog--wide" role="dialog" aria-modal="true" aria-label="Tubes LED" data-frame="tubes">
        <DialogHead title="Tubes LED" sub="Réglages de l'interface pixels, câblage de chaque tube et tests." close={closeNow} />
        <div className="dialog__body tubes">
          <div className="tubes__cols">
            <div className="tubes__col">
              <InterfaceCard config={config} />
              <GeneratorCard config={config} />
            </div>
            <div className="tubes__col">
              <TestsCard config={config} running={running} identified={identified} />
            </div>
          </div>
          <TableCard config={config} identified={identified} close={closeNow} />
        </div>
      </div>
    </div>
  );
}

function Card({ title, aside, children }: { title: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="tcard" aria-label={title}>
      <div className="tcard__head">
        <span className="label">{title}</span>
        <div className="grow" />
        {aside}
      </div>
      {children}
    </section>
  );
}

function Choice<K extends string>({
  id, value, choices, onChange, label,
}: { id?: string; value: K; choices: readonly { key: K; label: string }[]; onChange: (k: K) => void; label?: string }) {
  return (
    <select id={id} className="field" aria-label={label} value={value} onChange={(e) => onChange(e.target.value as K)}>
      {choices.map((c) => (
        <option key={c.key} value={c.key}>
          {c.label}
        </option>
      ))}
    </select>
  );
}

function InterfaceCard({ config }: { config: TubesConfig }) {
  const st = useTubesStore.getState();
  const artnet = useTubesStore((s) => s.artnet);
  const node = nodeOf(artnet, config.nodeId);
  const nodeState = useEngineStore((s) => s.status?.nodes?.find((n) => n.id === config.nodeId)?.state);
  const nodeMessage = useEngineStore((s) => s.status?.nodes?.find((n) => n.id === config.nodeId)?.message);
  const percent = Math.round(config.brightness * 100);
  return (
    <Card title="INTERFACE">
      <div className="frow">
        <label className="frow__label" htmlFor="tubes-node">
          Boîtier Art-Net
        </label>
        <select id="tubes-node" className="field" value={config.nodeId} onChange={(e) => st.edit({ nodeId: e.target.value })}>
          {!node && <option value={config.nodeId}>?</option>}
          {(artnet?.nodes ?? []).map((n) => (
            <option key={n.id} value={n.id}>
              {n.name}
            </option>
          ))}
        </select>
        {node && <span className="small muted mono">{tubeNodeAddress(node)}</span>}
        <button className="btn btn--xs" onClick={() => useUiStore.getState().openOver('artnet')}>
          Modifier
        </button>
      </div>
      {node && nodeState && nodeState !== 'sending' && <p className="note warn">{nodeMessage}</p>}
      <div className="frow">
        <label className="frow__label" htmlFor="tubes-bright">
          Luminosité
        </label>
        <input
          id="tubes-bright"
          className="tubes__range"
          type="range"
          min={0}
          max={100}
          step={1}
          value={percent}
          onChange={(e) => st.edit({ brightness: Number(e.target.value) / 100 }, BRIGHTNESS_SAVE_DELAY_MS)}
        />
        <span className="tubes__val">{percent} %</span>
      </div>
      <div className="frow">
        <label className="frow__label" htmlFor="tubes-order">
          Ordre couleurs
        </label>
        <select id="tubes-order" className="field" value={config.colorOrder} onChange={(e) => st.edit({ colorOrder: e.target.value as ColorOrder })}>
          {colorOrders.map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </select>
        <label className="frow__label frow__label--inline" htmlFor="tubes-gamma">
          Gamma
        </label>
        <select id="tubes-gamma" className="field" value={String(config.gamma)} onChange={(e) => st.edit({ gamma: Number(e.target.value) })}>
          {gammaList(config.gamma).map((g) => (
            <option key={g} value={String(g)}>
              {decimalComma(g)}
            </option>
          ))}
        </select>
      </div>
      <div className="frow">
        <label className="frow__label" htmlFor="tubes-px">
          LED / univers
        </label>
        <NumberInput id="tubes-px" value={config.pxPerUniverse} min={1} max={170} width={70} onChange={(pxPerUniverse) => st.edit({ pxPerUniverse })} />
        <span className="note">170 en général (510 canaux)</span>
      </div>
    </Card>
  );
}

function GeneratorCard({ config }: { config: TubesConfig }) {
  const st = useTubesStore.getState();
  const confirm = useTubesStore((s) => s.confirmGenerate);
  const g = config.generator;
  const edit = st.editGenerator;
  return (
    <Card title="CÂBLAGE AUTOMATIQUE">
      <div className="frow">
        <label className="frow__label" htmlFor="gen-count">
          Tubes
        </label>
        <NumberInput id="gen-count" value={g.count} min={0} max={200} width={64} onChange={(count) => edit({ count })} />
        <label className="small muted" htmlFor="gen-led">
          LED
        </label>
        <NumberInput id="gen-led" value={g.led} min={1} max={2000} width={70} onChange={(led) => edit({ led })} />
        <span className="small muted">par tube</span>
      </div>
      <div className="frow">
        <label className="frow__label" htmlFor="gen-order">
          Ordre
        </label>
        <Choice id="gen-order" value={g.order} choices={generatorOrders} onChange={(order) => edit({ order })} />
      </div>
      <div className="frow">
        <label className="frow__label" htmlFor="gen-dir">
          Sens
        </label>
        <Choice id="gen-dir" value={g.dir} choices={generatorDirs} onChange={(dir) => edit({ dir })} />
      </div>
      <div className="frow">
        <label className="frow__label" htmlFor="gen-extra">
          Tubes à part
        </label>
        <NumberInput id="gen-extra" value={g.extraCount} min={0} max={50} width={64} onChange={(extraCount) => edit({ extraCount })} />
        <label className="small muted" htmlFor="gen-extraled">
          LED
        </label>
        <NumberInput id="gen-extraled" value={g.extraLed} min={1} max={2000} width={70} onChange={(extraLed) => edit({ extraLed })} />
        <Choice label="Sens des tubes à part" value={g.extraDir} choices={extraDirs} onChange={(extraDir) => edit({ extraDir })} />
      </div>
      <div className="frow">
        <label className="frow__label" htmlFor="gen-addr">
          Adressage
        </label>
        <Choice id="gen-addr" value={g.addressing} choices={addressings} onChange={(addressing) => edit({ addressing })} />
      </div>
      <div className="frow">
        <label className="frow__label" htmlFor="gen-universe">
          1er univers
        </label>
        <NumberInput id="gen-universe" value={g.universe} min={0} max={32767} width={80} onChange={(universe) => edit({ universe })} />
        <label className="small muted" htmlFor="gen-address">
          Adresse
        </label>
        <NumberInput id="gen-address" value={g.address} min={1} max={512} width={64} onChange={(address) => edit({ address })} />
      </div>
      <button className={`btn${confirm ? ' btn--goldline' : ' btn--gold'} tubes__gen`} onClick={() => void st.generate()}>
        {confirm ? 'Confirmer : remplacer la table' : 'Générer la table'}
      </button>
      <p className="note">
        « Tubes à part » : tubes hors de la rangée (ex. posés à l'horizontale devant), câblés après elle. Gauche et droite : vu depuis la piste,
        face aux tubes.
      </p>
    </Card>
  );
}

function TestButton({ test, running, children }: { test: TubeTest; running: TubeTest | null; children: ReactNode }) {
  const on = sameTest(running, test);
  return (
    <button
      className={`btn btn--sm${on ? ' btn--goldline' : ''}`}
      aria-pressed={on}
      onClick={() => useTubesStore.getState().toggleTest(test, running)}
    >
      {children}
    </button>
  );
}

function TestsCard({ config, running, identified }: { config: TubesConfig; running: TubeTest | null; identified: number | null }) {
  const st = useTubesStore.getState();
  const testTube = useTubesStore((s) => s.testTube);
  const empty = config.tubes.length === 0;
  return (
    <Card title="TESTS DE CÂBLAGE">
      <div className="frow">
        <label className="frow__label" htmlFor="test-tube">
          Tube
        </label>
        <select id="test-tube" className="field" disabled={empty} value={testTube} onChange={(e) => st.chooseTestTube(Number(e.target.value))}>
          {config.tubes.map((t, i) => (
            <option key={i} value={i}>
              {tubeChoiceLabel(t)}
            </option>
          ))}
        </select>
        <button
          className={`btn btn--sm${identified !== null && identified === testTube ? ' btn--goldline' : ''}`}
          disabled={empty}
          onClick={() => st.identify(testTube)}
        >
          Identifier
        </button>
        <button className="btn btn--sm" disabled={empty} onClick={() => st.identifyNext()}>
          Suivante
        </button>
      </div>
      <p className="note">
        Identifier : 1re LED en <b className="tubes__red">rouge</b>, dernière en <b className="tubes__blue">bleu</b>. Pour « LED 1 en bas », le
        rouge doit être en bas.
      </p>
      <div className="frow">
        <TestButton test={{ type: 'chase' }} running={running}>
          Chenillard
        </TestButton>
        <TestButton test={{ type: 'gradient' }} running={running}>
          Dégradé rouge → bleu
        </TestButton>
        {colorTests.map((c) => (
          <TestButton key={c.label} test={colorTest(c.rgb)} running={running}>
            {c.label}
          </TestButton>
        ))}
        <button className="btn btn--sm" disabled={!running} onClick={() => st.stopTests()}>
          Arrêter les tests
        </button>
      </div>
      <p className="note">« Rouge » doit donner du rouge partout, sinon change l'ordre des couleurs.</p>
      <div className="tubes__front">
        <TubesFrontView config={config} highlight={identified} />
      </div>
    </Card>
  );
}

function RangeFit({ check, artnet, nodeId }: { check: TubeCheck | null; artnet: ArtNetConfig | null; nodeId: string }) {
  const node = nodeOf(artnet, nodeId);
  const range = check?.universes;
  if (!range || !node || rangeFits(range, node)) return null;
  return (
    <div className="tubes__fit">
      <p className="note warn">{rangeWarning(node)}</p>
      <button className="btn btn--xs" onClick={() => void useTubesStore.getState().fixRange(range)}>
        Lui faire envoyer les univers {range[0]} à {range[1]}
      </button>
    </div>
  );
}

function TableCard({ config, identified, close }: { config: TubesConfig; identified: number | null; close: () => void }) {
  const st = useTubesStore.getState();
  const check = useTubesStore((s) => s.check);
  const error = useTubesStore((s) => s.error);
  const artnet = useTubesStore((s) => s.artnet);
  return (
    <Card title="TABLE DE CÂBLAGE" aside={check && <span className="small muted tubes__summary">{checkSummary(check)}</span>}>
      <div className="tubes__msgs" role="status">
        {error && <p className="note bad">{error}</p>}
        {check?.warnings.map((w, i) => (
          <p key={i} className="note warn">
            {w}
          </p>
        ))}
        <RangeFit check={check} artnet={artnet} nodeId={config.nodeId} />
      </div>
      <table className="wtable tubes__table" aria-label="Câblage des tubes">
        <thead>
          <tr>
            <th>NOM</th>
            <th>ZONE</th>
            <th>PLACE</th>
            <th>LED</th>
            <th>SENS</th>
            <th>UNIV.</th>
            <th>ADR.</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {config.tubes.map((t, i) => (
            <TubeRow key={i} tube={t} index={i} identified={identified === i} />
          ))}
        </tbody>
      </table>
      <div className="frow tubes__foot">
        <button className="btn btn--dashed btn--sm" onClick={() => st.addTube()}>
          + Ajouter un tube
        </button>
        <div className="grow" />
        <span className="small muted">Enregistré automatiquement</span>
        <button className="btn btn--gold" onClick={close}>
          Fermer
        </button>
      </div>
    </Card>
  );
}

// One row per tube, drawn again only when its tube or its highlight changes.
const TubeRow = memo(function TubeRow({ tube, index, identified }: { tube: Tube; index: number; identified: boolean }) {
  const st = useTubesStore.getState();
  const edit = (changes: Partial<Tube>) => st.editTube(index, changes);
  const dirs = (['up', 'down'] as const).map((key) => ({ key, label: tubeDirLabel(tube.zone, key) }));
  return (
    <tr className={identified ? 'wtable__row--hl' : undefined} data-tube={index}>
      <td>
        <input className="field tubes__name" aria-label="Nom" value={tube.name} onChange={(e) => edit({ name: e.target.value })} />
      </td>
      <td>
        <Choice label="Zone" value={tube.zone} choices={zoneLabels} onChange={(zone) => edit({ zone })} />
      </td>
      <td>
        <NumberInput label="Place" value={tube.pos} min={1} max={500} width={56} onChange={(pos) => edit({ pos })} />
      </td>
      <td>
        <NumberInput label="LED" value={tube.led} min={1} max={2000} width={64} onChange={(led) => edit({ led })} />
      </td>
      <td>
        <Choice label="Sens" value={tube.dir} choices={dirs} onChange={(dir) => edit({ dir })} />
      </td>
      <td>
        <NumberInput label="Univers" value={tube.universe} min={0} max={32767} width={72} onChange={(universe) => edit({ universe })} />
      </td>
      <td>
        <NumberInput label="Adresse" value={tube.address} min={1} max={512} width={60} onChange={(address) => edit({ address })} />
      </td>
      <td className="tubes__rowbtns">
        <button
          className={`btn btn--xs${identified ? ' btn--goldline' : ''}`}
          title="Allumer ce tube (1re LED rouge, dernière bleue)"
          onClick={() => st.identify(index)}
        >
          Identifier
        </button>
        <button className="btn btn--xs btn--danger" aria-label={`Supprimer ${tube.name}`} onClick={() => st.deleteTube(index, useEngineStore.getState().status?.tubeTest ?? null)}>
          ✕
        </button>
      </td>
    </tr>
  );
});
