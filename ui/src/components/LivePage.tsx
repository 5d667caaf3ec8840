// The live page: one card per executor that holds scenes, its scenes drawn as
// the kind of look they hold (colour swatches, an intensity fader, movements, a list).
import { useMemo, useState, type CSSProperties } from 'react';
import { cardKind, liveCardKinds, liveExecutors, liveKindLabel, moveGlyph, sceneSwatch, shortSceneNames } from '../model/liveCards';
import { sceneColors } from '../model/scenes';
import { executorScenes } from '../model/shortcuts';
import type { Executor, ShowDocument } from '../model/show';
import { useShowStore } from '../stores/showStore';
import { useEngineStore, type EngineState } from '../stores/engineStore';
import { Marquee } from './Marquee';
import { useMenuDismiss } from './menuDismiss';
import '../styles/live.css';

export function LivePage() {
  const show = useShowStore((s) => s.show);
  const cards = liveExecutors(show);
  return (
    <section className="frame live" data-frame="live" aria-label="Exécuteurs du mode Live">
      {cards.length ? (
        <div className="live__grid">
          {cards.map((e) => (
            <LiveCard key={e.id} def={e} show={show} />
          ))}
        </div>
      ) : (
        <p className="live__empty">
          Aucun exécuteur rempli. En mode Programmation, enregistre des scènes et glisse-les sur les exécuteurs : elles apparaîtront ici en
          cartes cliquables.
        </p>
      )}
    </section>
  );
}

function LiveCard({ def, show }: { def: Executor; show: ShowDocument }) {
  const id = def.id;
  // Primitive fields only: the status is a new record every 100 ms, a card
  // draws again only when its own executor changed.
  const entry = (s: EngineState) => s.status?.executors?.find((e) => e.id === id);
  const active = useEngineStore((s) => entry(s)?.active === true);
  const statusCurrent = useEngineStore((s) => entry(s)?.current ?? null);
  const statusNext = useEngineStore((s) => entry(s)?.next ?? null);
  const statusOut = useEngineStore((s) => entry(s)?.out);
  const level = useEngineStore((s) => s.executors.find((e) => e.id === id)?.level ?? 0);
  const execFire = useEngineStore((s) => s.execFire);
  const execRelease = useEngineStore((s) => s.execRelease);
  const setExecLevel = useEngineStore((s) => s.setExecLevel);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const scenes = useMemo(() => executorScenes(show, id), [show, id]);
  const kind = cardKind(def, scenes);
  const current = active ? statusCurrent : null;
  const next = !active ? statusNext : null;
  const name = (typeof def.name === 'string' && def.name) || scenes[0]?.name || `Exécuteur ${id}`;
  const short = useMemo(() => shortSceneNames(scenes.map((s) => s.name)), [scenes]);
  const swatches = useMemo(() => (kind === 'color' ? scenes.map((s) => sceneSwatch(sceneColors(show, s).colors)) : []), [kind, scenes, show]);
  const out = active ? statusOut ?? level : 0;
  const mark = (i: number) => (i === current ? '--on' : i === next ? '--cue' : '');
  const button = (base: string, i: number) => `${base}${mark(i) ? ` ${base}${mark(i)}` : ''}`;
  const common = (i: number) => ({
    'data-sc': `cue:${id}:${i}`,
    title: `${scenes[i].name} : lancer`,
    'aria-pressed': i === current,
    onClick: () => execFire(id, i),
  });

  return (
    <section className={`lcard${active ? ' lcard--on' : ''}`} aria-label={`Exécuteur ${id} : ${name}`}>
      <div
        className="lcard__head"
        title="Clic droit : changer l'affichage de cette carte"
        onContextMenu={(e) => {
          e.preventDefault();
          setMenu({ x: e.clientX, y: e.clientY });
        }}
      >
        <span className="lcard__n">EXÉ {id}</span>
        <Marquee className="lcard__name">{name}</Marquee>
        <span className="lcard__kind">{liveKindLabel(kind)}</span>
        <button
          className="lcard__stop"
          aria-label="Couper"
          title="Couper l'exécuteur"
          data-sc={`exec:${id}:stop`}
          disabled={!active && level <= 0}
          onClick={() => execRelease(id)}
        >
          ■
        </button>
      </div>
      <div className="lcard__level">
        <span style={{ width: `${Math.round(Math.min(1, Math.max(0, out)) * 100)}%` }} />
      </div>
      {kind === 'color' && (
        <div className="lcard__swatches">
          {scenes.map((_s, i) => {
            const bg = swatches[i];
            return (
              <button key={i} className={button('lsw', i)} {...common(i)}>
                <span className="lsw__block" style={{ background: bg ?? 'var(--field2)' } as CSSProperties}>
                  {bg ? '' : '?'}
                </span>
                <Marquee className="lsw__name">{short[i]}</Marquee>
              </button>
            );
          })}
        </div>
      )}
      {kind === 'dimmer' && (
        <>
          <div className="lcard__dim">
            <input
              type="range"
              min={0}
              max={100}
              value={Math.round(level * 100)}
              aria-label={`Intensité de l'exécuteur ${id}`}
              onChange={(e) => setExecLevel(id, Number(e.target.value) / 100)}
            />
            <span className="lcard__pct">{Math.round(level * 100)} %</span>
          </div>
          {scenes.length > 1 && (
            <div className="lcard__chips">
              {scenes.map((_s, i) => (
                <button key={i} className={button('lbtn', i)} {...common(i)}>
                  <Marquee>{short[i]}</Marquee>
                </button>
              ))}
            </div>
          )}
        </>
      )}
      {(kind === 'move' || kind === 'list') && (
        <div className="lcard__buttons">
          {scenes.map((s, i) => {
            const glyph = kind === 'move' ? moveGlyph(s) : '';
            return (
              <button key={i} className={button('lbtn', i)} {...common(i)}>
                {glyph && <span className="lbtn__glyph">{glyph}</span>}
                <Marquee>{short[i]}</Marquee>
              </button>
            );
          })}
        </div>
      )}
      {menu && <LiveCardMenu def={def} x={menu.x} y={menu.y} close={() => setMenu(null)} />}
    </section>
  );
}

function LiveCardMenu({ def, x, y, close }: { def: Executor; x: number; y: number; close: () => void }) {
  const setExecLive = useShowStore((s) => s.setExecLive);
  // Escape here closes the menu alone: the live page's selection stays.
  useMenuDismiss(close, { ownEscape: true });
  const pick = (kind: string | undefined) => {
    setExecLive(def.id, kind);
    close();
  };
  const left = Math.min(x, window.innerWidth - 250);
  const top = Math.min(y, window.innerHeight - 220);
  const items: [string | undefined, string][] = [[undefined, 'Automatique'], ...liveCardKinds.map((k) => [k.kind, k.label] as [string, string])];
  return (
    <div className="ctxmenu lmenu" role="menu" style={{ left, top }}>
      <div className="ctxmenu__title">EXÉ {def.id} · afficher comme</div>
      {items.map(([kind, label]) => {
        const checked = kind === undefined ? def.live === undefined : def.live === kind;
        return (
          <button key={label} className="lmenu__item" role="menuitemradio" aria-checked={checked} onClick={() => pick(kind)}>
            <span className="lmenu__mark">{checked ? '●' : ''}</span>
            {label}
          </button>
        );
      })}
    </div>
  );
}
