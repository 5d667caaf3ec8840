// "Sorties DMX": the Art-Net nodes, the USB interface and the frame rate,
// saved as they are edited, with the live state of each output, the nodes
// found on the network and the test patterns.
import { useEffect, type ReactNode } from 'react';
import type { ArtNetConfig, ArtNode, NetworkInterface, NodeConfig, NodeStatus, Status, UsbPort } from '../../api/types';
import {
  artnetUniverseText, foundNodeName, foundOutputsText, frameRates, ipFieldBad, isReachable, needsRouteAdvice, nodeAddressLine,
  outputStateTexts, runningTest, shownNode, statusOf, suggestAddress, testPatterns, usbDotState, usbKindChoices, usbListLine, usbOf,
} from '../../model/artnet';
import { useOutputsStore } from '../../stores/outputsStore';
import { useUiStore } from '../../stores/uiStore';
import { useEngineStore } from '../../stores/engineStore';
import { NumberInput } from '../NumberInput';
import { useEscapeClose } from '../ShowDialogs';
import { DialogHead } from '../DialogHead';
import '../../styles/dialogForms.css';
import '../../styles/outputs.css';

const MAP_ROWS = 8;

export function OutputsDialog() {
  const open = useUiStore((s) => s.dialog === 'artnet');
  return open ? <OutputsDialogBox /> : null;
}

function OutputsDialogBox() {
  const st = useOutputsStore();
  const status = useEngineStore((s) => s.status);
  const close = () => useUiStore.getState().close('artnet');
  const keys = useEscapeClose(close);
  useEffect(() => {
    const store = useOutputsStore.getState();
    void store.load();
    return store.startRefresh();
  }, []);

  const config = st.config;
  const node = shownNode(config, st.selection);

  return (
    <div className="overlay" data-keys={keys ? 'on' : undefined} onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="dialog" role="dialog" aria-modal="true" aria-label="Sorties DMX" data-frame="artnet">
        <DialogHead title="Sorties DMX" sub="Art-Net : un boîtier pour les lumières, un pour les tubes LED. USB : un boîtier branché sur l'ordinateur." close={close} />
        {config && (
          <>
            <div className="dialog__body twocol outputs">
              <NodeList config={config} status={status} shownId={node?.id ?? null} />
              <div className="outputs__main">
                {st.selection === 'usb' ? (
                  <UsbForm config={config} status={status} ports={st.ports} />
                ) : (
                  node && <NodeForm node={node} status={status} interfaces={st.interfaces} found={st.found} count={config.nodes.length} />
                )}
                <FoundNodes found={st.found} interfaces={st.interfaces} node={node} searching={st.searching} bound={status?.artnetBound !== false} />
              </div>
            </div>
            <div className="dialog__foot dialog__foot--row">
              <label className="small muted" htmlFor="out-fps">
                Fréquence d'envoi
              </label>
              <select id="out-fps" className="field" value={config.fps} onChange={(e) => st.setFps(Number(e.target.value))}>
                {(frameRates.includes(config.fps) ? frameRates : [...frameRates, config.fps]).map((n) => (
                  <option key={n} value={n}>
                    {n} trames/s
                  </option>
                ))}
              </select>
              <div className="outputs__msgs grow" role="status">
                {st.error ? (
                  <span className="bad small">{st.error}</span>
                ) : (
                  st.warnings.map((w) => (
                    <span key={w} className="warn small">
                      {w}
                    </span>
                  ))
                )}
              </div>
              <span className="small muted">Enregistré automatiquement</span>
              <button className="btn btn--gold" onClick={close}>
                Fermer
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

function NodeList({ config, status, shownId }: { config: ArtNetConfig; status: Status | null; shownId: string | null }) {
  const st = useOutputsStore.getState();
  const selection = useOutputsStore((s) => s.selection);
  const usb = usbOf(config);
  return (
    <section className="nodes" aria-label="Boîtiers">
      <div className="label">BOÎTIERS</div>
      {config.nodes.map((n) => {
        const ns = statusOf(status?.nodes, n.id);
        return (
          <button
            key={n.id}
            className={`node${selection !== 'usb' && n.id === shownId ? ' node--sel' : ''}`}
            data-node={n.id}
            onClick={() => st.select(n.id)}
          >
            <span className="node__name">
              <span className={`dot dot--${ns?.state ?? 'off'}`} />
              {n.name || 'Sans nom'}
            </span>
            <span className="node__sub">{nodeAddressLine(n)}</span>
          </button>
        );
      })}
      <button className="btn btn--dashed" onClick={() => st.addNode()}>
        + Ajouter un boîtier
      </button>
      <div className="label nodes__usbhead">USB</div>
      <button className={`node${selection === 'usb' ? ' node--sel' : ''}`} data-node="usb" onClick={() => st.select('usb')}>
        <span className="node__name">
          <span className={`dot dot--${usbDotState(status?.usb)}`} />
          Boîtier DMX USB
        </span>
        <span className="node__sub">{usbListLine(usb, status?.usb)}</span>
      </button>
    </section>
  );
}

function Switch({ on, onChange, label }: { on: boolean; onChange: (on: boolean) => void; label: string }) {
  return (
    <button className={`switch${on ? ' switch--on' : ''}`} role="switch" aria-checked={on} aria-label={label} onClick={() => onChange(!on)}>
      <span className="switch__knob" />
      {on ? 'Actif' : 'Désactivé'}
    </button>
  );
}

function StateLine({
  state, message, fps, waiting = false, children,
}: { state: string; message: string; fps: number; waiting?: boolean; children?: ReactNode }) {
  return (
    <div className={`state state--${state}`} role="status">
      <span className={`dot dot--${state}`} />
      <b>{waiting && state === 'unconfigured' ? 'En attente' : (outputStateTexts.get(state) ?? state)}</b>
      <span className="muted">{message}</span>
      {state === 'sending' && <span className="muted">{Math.round(fps)} trames/s</span>}
      {children}
    </div>
  );
}

function UsbForm({ config, status, ports }: { config: ArtNetConfig; status: Status | null; ports: UsbPort[] }) {
  const st = useOutputsStore.getState();
  const usb = usbOf(config);
  const s = status?.usb;
  const missing = usb.port !== '' && !ports.some((p) => p.name === usb.port);
  return (
    <section className="form" aria-label="Réglages du boîtier DMX USB">
      <div className="frow">
        <b className="frow__label">Boîtier DMX USB</b>
        <Switch on={usb.enabled} label="Boîtier DMX USB actif" onChange={(enabled) => st.editUsb({ enabled })} />
      </div>
      <div className="frow">
        <label className="frow__label" htmlFor="usb-port">
          Port
        </label>
        <select id="usb-port" className="field" style={{ width: 380 }} value={usb.port} onChange={(e) => st.editUsb({ port: e.target.value })}>
          <option value="">Automatique (le premier boîtier branché)</option>
          {missing && <option value={usb.port}>{usb.port} (pas branché)</option>}
          {ports.map((p) => (
            <option key={p.name} value={p.name}>
              {p.label} — {p.name.replace('/dev/', '')}
            </option>
          ))}
        </select>
      </div>
      <div className="frow">
        <span className="frow__label">Type</span>
        <div className="seg" role="radiogroup" aria-label="Type de boîtier USB">
          {usbKindChoices.map((k) => (
            <button
              key={k.key}
              className={`seg__btn${usb.kind === k.key ? ' seg__btn--on' : ''}`}
              role="radio"
              aria-checked={usb.kind === k.key}
              onClick={() => st.editUsb({ kind: k.key })}
            >
              {k.label}
            </button>
          ))}
        </div>
      </div>
      <div className="frow">
        <label className="frow__label" htmlFor="usb-universe">
          Univers du logiciel
        </label>
        <NumberInput id="usb-universe" value={usb.universe} min={1} max={64} width={64} onChange={(universe) => st.editUsb({ universe })} />
        <span className="note">512 canaux, en plus de l'Art-Net (le même univers peut sortir des deux côtés)</span>
      </div>
      {s && <StateLine state={s.state} message={s.message} fps={s.fps} waiting />}
      <p className="note">
        Branche le boîtier quand tu veux : il est pris tout seul. En automatique, le logiciel reconnaît le type : Open DMX (comme les boîtiers à
        puce FTDI, c'est l'ordinateur qui fabrique le signal) ou Enttec DMX USB Pro et compatibles.
      </p>
    </section>
  );
}

function NoRouteAdvice({ ip, interfaces, taken }: { ip: string; interfaces: NetworkInterface[]; taken: string[] }) {
  const s = suggestAddress(ip.trim(), [...taken, ...interfaces.map((i) => i.ip)]);
  const cards = interfaces.length ? interfaces.map((i) => `${i.name} ${i.ip}`).join(', ') : 'aucune';
  return (
    <div className="noroute" role="alert">
      <b>L'ordinateur n'a pas d'adresse dans le réseau de {ip.trim()}.</b> Les trames partent par une autre carte et n'arrivent pas au boîtier.
      <br />
      Sur la carte branchée au boîtier, mets une adresse fixe :{' '}
      <span className="mono">
        {s.ip} · masque {s.mask}
      </span>
      , sans routeur.
      <br />
      <span className="muted">
        {navigator.userAgent.includes('Mac')
          ? 'Mac : Réglages Système › Réseau › la carte Ethernet (adaptateur) › Détails › TCP/IP › Configurer IPv4 : Manuellement.'
          : 'Windows : Paramètres › Réseau et Internet › Ethernet › Attribution d\'adresse IP › Modifier › Manuel.'}{' '}
        Cartes actives : {cards}.
      </span>
    </div>
  );
}

function NodeForm({
  node, status, interfaces, found, count,
}: { node: NodeConfig; status: Status | null; interfaces: NetworkInterface[]; found: ArtNode[]; count: number }) {
  const st = useOutputsStore.getState();
  const ns: NodeStatus | undefined = statusOf(status?.nodes, node.id);
  const running = runningTest(status?.tests, node.id);
  const edit = st.editShownNode;
  const hasOwnBroadcast = interfaces.some((i) => i.broadcast === node.broadcast);
  return (
    <section className="form" aria-label={`Réglages de ${node.name}`}>
      <div className="frow">
        <label className="frow__label" htmlFor="node-name">
          Nom
        </label>
        <input id="node-name" className="field" style={{ width: 240 }} value={node.name} onChange={(e) => edit({ name: e.target.value })} />
        <Switch on={node.enabled} label={`${node.name} actif`} onChange={(enabled) => edit({ enabled })} />
      </div>
      <div className="frow">
        <span className="frow__label">Envoi</span>
        <div className="seg" role="radiogroup" aria-label="Envoi">
          <button
            className={`seg__btn${node.mode === 'unicast' ? ' seg__btn--on' : ''}`}
            role="radio"
            aria-checked={node.mode === 'unicast'}
            onClick={() => edit({ mode: 'unicast' })}
          >
            Direct (adresse IP)
          </button>
          <button
            className={`seg__btn${node.mode === 'broadcast' ? ' seg__btn--on' : ''}`}
            role="radio"
            aria-checked={node.mode === 'broadcast'}
            onClick={() => st.broadcastShownNode()}
          >
            Diffusion sur le réseau
          </button>
        </div>
      </div>
      {node.mode === 'unicast' ? (
        <>
          <div className="frow">
            <label className="frow__label" htmlFor="node-ip">
              Adresse IP
            </label>
            <input
              id="node-ip"
              className={`field mono${ipFieldBad(node.ip) ? ' input--bad' : ''}`}
              style={{ width: 180 }}
              placeholder="ex. 2.0.0.10"
              value={node.ip}
              onChange={(e) => edit({ ip: e.target.value })}
            />
            <span className="note">ou choisis un boîtier trouvé plus bas</span>
          </div>
          {needsRouteAdvice(node.ip, interfaces) && <NoRouteAdvice ip={node.ip} interfaces={interfaces} taken={found.map((f) => f.ip)} />}
        </>
      ) : (
        <div className="frow">
          <label className="frow__label" htmlFor="node-card">
            Carte réseau
          </label>
          <select id="node-card" className="field" style={{ width: 360 }} value={node.broadcast} onChange={(e) => edit({ broadcast: e.target.value })}>
            {!hasOwnBroadcast && <option value={node.broadcast}>{node.broadcast || 'Choisir…'}</option>}
            {interfaces.map((i) => (
              <option key={`${i.name}-${i.ip}`} value={i.broadcast}>
                {i.name} — {i.ip} → {i.broadcast}
              </option>
            ))}
          </select>
        </div>
      )}
      <div className="frow">
        <span className="frow__label">Univers du logiciel</span>
        <label className="small muted" htmlFor="node-ustart">
          de
        </label>
        <NumberInput id="node-ustart" value={node.universeStart} min={1} max={64} width={64} onChange={(universeStart) => edit({ universeStart })} />
        <label className="small muted" htmlFor="node-ucount">
          nombre
        </label>
        <NumberInput id="node-ucount" value={node.universeCount} min={1} max={64} width={64} onChange={(universeCount) => edit({ universeCount })} />
        <span className="note">{node.universeCount * 512} canaux</span>
      </div>
      <div className="frow">
        <label className="frow__label" htmlFor="node-artnet">
          1er univers Art-Net
        </label>
        <NumberInput id="node-artnet" value={node.artnetStart} min={0} max={32767} width={90} onChange={(artnetStart) => edit({ artnetStart })} />
        <span className="note mono">{artnetUniverseText(node.artnetStart)}</span>
      </div>
      <div className="map" aria-label="Correspondance des univers">
        {Array.from({ length: Math.min(MAP_ROWS, node.universeCount) }, (_, i) => (
          <div key={i} className="map__cell">
            Univers {node.universeStart + i} <span className="gold">→</span> Art-Net {node.artnetStart + i}
          </div>
        ))}
        {node.universeCount > MAP_ROWS && <div className="map__cell map__cell--more">… +{node.universeCount - MAP_ROWS}</div>}
      </div>
      {ns && (
        <StateLine state={ns.state} message={ns.message} fps={ns.fps}>
          {ns.detected ? (
            <span className="badge">Boîtier détecté : {ns.detected}</span>
          ) : (
            node.mode === 'unicast' && node.ip.trim() !== '' && <span className="badge badge--dim">Pas de réponse à la recherche</span>
          )}
        </StateLine>
      )}
      <div className="frow">
        <span className="frow__label">Tester</span>
        {testPatterns.map((p) => (
          <button
            key={p.key}
            className={`btn btn--sm${running === p.key ? ' btn--goldline' : ''}`}
            aria-pressed={running === p.key}
            onClick={() => st.toggleTest(node.id, p.key, running)}
          >
            {p.label}
          </button>
        ))}
        <button className="btn btn--sm" disabled={!running} onClick={() => st.stopTest(node.id)}>
          Arrêter
        </button>
      </div>
      <p className="note">
        Le test envoie des pixels RGB sur tous les canaux de ce boîtier, idéal pour les tubes. Sur le boîtier des lumières, débranche les lyres
        avant : des valeurs au hasard sur leurs canaux peuvent lancer un reset ou une macro.
      </p>
      {count > 1 && (
        <button className="btn btn--sm btn--danger" onClick={() => st.deleteShownNode()}>
          Supprimer ce boîtier
        </button>
      )}
    </section>
  );
}

function FoundNodes({
  found, interfaces, node, searching, bound,
}: { found: ArtNode[]; interfaces: NetworkInterface[]; node: NodeConfig | undefined; searching: boolean; bound: boolean }) {
  const st = useOutputsStore.getState();
  return (
    <section className="found" aria-label="Boîtiers trouvés sur le réseau">
      <div className="found__head">
        <span className="label">BOÎTIERS TROUVÉS SUR LE RÉSEAU</span>
        <button className="btn btn--sm" disabled={searching} onClick={() => st.search()}>
          {searching ? 'Recherche…' : 'Rechercher'}
        </button>
      </div>
      {!bound && (
        <p className="note warn">Un autre logiciel Art-Net est ouvert (port 6454 occupé) : ferme-le pour voir les réponses des boîtiers.</p>
      )}
      {found.length === 0 ? (
        <p className="note">
          Aucun boîtier n'a répondu. Vérifie le câble réseau et que l'ordinateur est sur le même réseau (souvent 2.x.x.x ou 10.x.x.x).
        </p>
      ) : (
        found.map((f) => (
          <div key={f.ip} className="found__row" data-ip={f.ip}>
            <span className="mono">{f.ip}</span>
            <b>{foundNodeName(f)}</b>
            <span className="muted small">{foundOutputsText(f)}</span>
            {!isReachable(f.ip, interfaces) && (
              <span
                className="warn small"
                title="L'ordinateur n'a pas d'adresse dans son réseau : choisis-le pour voir l'adresse à donner à l'ordinateur"
              >
                Hors du réseau de l'ordinateur
              </span>
            )}
            <div className="grow" />
            {node && (
              <button className="btn btn--xs" onClick={() => st.useFoundNode(f)}>
                Utiliser pour « {node.name} »
              </button>
            )}
          </div>
        ))
      )}
    </section>
  );
}
