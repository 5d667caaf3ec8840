// The pools: automatic groups, colours, stored positions and effects. A click
// applies a tile to the selection, Ctrl/Cmd-click picks tiles, a right click
// builds a whole executor from the picks or the pool.
import { useState, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { useMenuDismiss } from '../menuDismiss';
import {
  builtToast, isExactly, modelGroups, pickedCountText, poolColors, poolEffectKinds, poolMenuText, poolWords, selectionLabel, togglePick,
  type PoolKind, type Picks,
} from '../../model/pools';
import { effectName, expandFixtures, type PositionSlot } from '../../model/show';
import { listOf } from '../../model/util';
import { buildExecutor, recordPosition, type PoolItem } from '../../stores/showAndProgrammer';
import { useShowStore } from '../../stores/showStore';
import { useProgrammerStore } from '../../stores/programmerStore';
import { useUiStore } from '../../stores/uiStore';
import { Marquee } from '../Marquee';
import { isMac } from '../platform';
import '../../styles/programmer.css';

const mod = isMac ? 'Cmd' : 'Ctrl';
const NEED_SELECTION = 'Sélectionne d\'abord des appareils (ou un groupe).';
const plural = (n: number): string => (n > 1 ? 's' : '');
const toast = (text: string) => useUiStore.getState().showToast(text);
const picking = (e: ReactMouseEvent) => (isMac ? e.metaKey : e.ctrlKey);

function Pool({ title, count, children }: { title: string; count: string; children: ReactNode }) {
  return (
    <div className="pool">
      <div className="pool__head">
        <span className="label">{title}</span>
        <span className="pool__count">{count}</span>
      </div>
      <div className="pool__grid">{children}</div>
    </div>
  );
}

interface TileProps {
  n: number;
  name: string;
  title?: string;
  className?: string;
  sc?: string;
  pick?: number;
  swatch?: string;
  onClick(e: ReactMouseEvent): void;
  onMenu?(e: ReactMouseEvent): void;
}

function Tile({ n, name, title, className, sc, pick, swatch, onClick, onMenu }: TileProps) {
  return (
    <button
      className={`tile${className ? ` ${className}` : ''}${pick ? ' tile--picked' : ''}`}
      title={title}
      data-sc={sc}
      onClick={onClick}
      onContextMenu={(e) => {
        if (!onMenu) return;
        e.preventDefault();
        onMenu(e);
      }}
    >
      {swatch && <span className="tile__swatch" style={{ background: swatch }} />}
      <span className="tile__n">{n}</span>
      {pick ? <span className="tile__pick">{pick}</span> : null}
      <Marquee className="tile__name">{name}</Marquee>
    </button>
  );
}

function PoolMenu({
  kind, x, y, picks, items, build, clear, close,
}: {
  kind: PoolKind; x: number; y: number; picks: number; items: number;
  build(which: 'picked' | 'all'): void; clear(): void; close(): void;
}) {
  useMenuDismiss(close);
  const t = poolMenuText(kind, picks, items, mod);
  return (
    <div className="ctxmenu" role="menu" style={{ left: Math.min(x, window.innerWidth - 300), top: y + 4 }}>
      <div className="ctxmenu__title">CRÉER UN EXÉCUTEUR</div>
      <button className="ctxmenu__item" role="menuitem" disabled={!t.pickedEnabled} onClick={() => build('picked')}>
        <span className="ctxmenu__mark">▸</span>
        {t.picked}
      </button>
      <button className="ctxmenu__item" role="menuitem" disabled={!t.allEnabled} onClick={() => build('all')}>
        <span className="ctxmenu__mark">▸</span>
        {t.all}
      </button>
      {picks > 0 && (
        <>
          <div className="ctxmenu__sep" />
          <button className="ctxmenu__item" role="menuitem" onClick={clear}>
            Effacer le choix
          </button>
        </>
      )}
      <div className="ctxmenu__foot">{t.foot}</div>
    </div>
  );
}

export function PoolStrip() {
  const show = useShowStore((s) => s.show);
  const selected = useProgrammerStore((s) => s.selected);
  const effects = useProgrammerStore((s) => s.effects);
  const [picks, setPicks] = useState<Picks | null>(null);
  const [menu, setMenu] = useState<{ kind: PoolKind; x: number; y: number } | null>(null);
  const [lastGroup, setLastGroup] = useState<string | null>(null);

  const entries = expandFixtures(show);
  const groups = modelGroups(entries);
  const positions = listOf<PositionSlot | null>(show.positions);
  const stored = positions.slice(0, 10).filter((p) => !!p).length;
  const picked = (kind: PoolKind, i: number) => (picks?.kind === kind ? picks.items.indexOf(i) + 1 : 0);
  const pick = (kind: PoolKind, i: number) => setPicks(togglePick(picks, kind, i));
  const openMenu = (kind: PoolKind) => (e: ReactMouseEvent) => setMenu({ kind, x: e.clientX, y: e.clientY });
  const countText = (kind: PoolKind, other: string) => (picks?.kind === kind ? pickedCountText(kind, picks.items.length) : other);

  const itemsOf = (kind: PoolKind, which: 'picked' | 'all'): PoolItem[] => {
    const all = which === 'all';
    const indices = all ? Array.from({ length: 10 }, (_, i) => i) : picks?.kind === kind ? picks.items : [];
    const out: PoolItem[] = [];
    for (const i of indices) {
      if (kind === 'color') out.push({ name: poolColors[i].name, hex: poolColors[i].hex });
      else if (kind === 'effect') out.push({ name: effectName(poolEffectKinds[i]), effect: poolEffectKinds[i] });
      else if (positions[i]) out.push({ name: positions[i]!.name, slot: i });
    }
    return out;
  };
  const poolSize = (kind: PoolKind) => (kind === 'position' ? stored : 10);

  const build = (kind: PoolKind, which: 'picked' | 'all') => {
    setMenu(null);
    const { selected } = useProgrammerStore.getState();
    if (!selected.length) {
      toast('Choisis d\'abord les appareils (par exemple le groupe Impairs), puis recommence.');
      return;
    }
    const made = buildExecutor({
      kind,
      items: itemsOf(kind, which),
      title: poolWords[kind].title,
      group: selectionLabel(groups, lastGroup, selected),
    });
    if (!made) {
      toast('Rien à créer : les appareils choisis n\'ont pas ces réglages (roue de couleurs, pan/tilt…).');
      return;
    }
    setPicks(null);
    toast(builtToast(made.exec, made.count));
  };

  const clickColor = (i: number) => (e: ReactMouseEvent) => {
    if (picking(e)) return pick('color', i);
    const s = useProgrammerStore.getState();
    if (!s.selected.length) return toast(NEED_SELECTION);
    if (s.applyColor(poolColors[i].hex) === 0) toast('Les appareils sélectionnés n\'ont pas de roue de couleurs.');
  };
  const clickPosition = (i: number) => (e: ReactMouseEvent) => {
    const s = useShowStore.getState();
    const slot = positions[i];
    if (!slot) {
      if (recordPosition(i)) toast(`Position ${i + 1} enregistrée. Clic pour la rappeler, Alt + clic pour l'effacer.`);
      else toast('Sélectionne des appareils et vise-les, puis clique une case vide pour enregistrer la position.');
      return;
    }
    if (picking(e)) return pick('position', i);
    if (e.altKey) {
      s.deletePosition(i);
      if (picks?.kind === 'position' && picks.items.includes(i)) setPicks(togglePick(picks, 'position', i));
      toast(`${slot.name} effacée.`);
      return;
    }
    useProgrammerStore.getState().applyPosition(i);
  };
  const clickEffect = (i: number) => (e: ReactMouseEvent) => {
    if (picking(e)) return pick('effect', i);
    if (useProgrammerStore.getState().toggleEffect(poolEffectKinds[i]) === 'none') toast(NEED_SELECTION);
  };
  const clickGroup = (i: number) => (e: ReactMouseEvent) => {
    const g = groups[i];
    if (!g) return toast(entries.length ? 'Les groupes personnalisés arrivent bientôt.' : 'Ajoute d\'abord des appareils.');
    setLastGroup(g.name);
    useProgrammerStore.getState().select(g.ids, e.shiftKey ? 'add' : 'set');
  };

  const running = effects.length;
  return (
    <section className="frame pools" data-frame="pools" aria-label="Palettes">
      <Pool title="GROUPES" count={groups.length ? 'automatiques' : '0'}>
        {Array.from({ length: 10 }, (_, i) => {
          const g = groups[i];
          if (!g) return <Tile key={i} n={i + 1} name="vide" className="tile--empty" onClick={clickGroup(i)} />;
          return (
            <Tile
              key={i}
              n={i + 1}
              name={g.name}
              title={`${g.ids.length} appareil${plural(g.ids.length)}`}
              className={isExactly(g.ids, selected) ? 'tile--on' : undefined}
              sc={`pool:group:${g.name}`}
              onClick={clickGroup(i)}
            />
          );
        })}
      </Pool>
      <Pool title="COULEURS" count={countText('color', 'reliées aux roues')}>
        {poolColors.map((c, i) => (
          <Tile
            key={c.name}
            n={i + 1}
            name={c.name}
            className="tile--swatch"
            swatch={c.hex}
            title={`Clic : appliquer · ${mod} + clic : choisir pour un exécuteur · clic droit : créer l'exécuteur`}
            sc={`pool:color:${c.name}`}
            pick={picked('color', i)}
            onClick={clickColor(i)}
            onMenu={openMenu('color')}
          />
        ))}
      </Pool>
      <Pool title="POSITIONS" count={countText('position', `${stored} / 10`)}>
        {Array.from({ length: 10 }, (_, i) => {
          const slot = positions[i];
          return (
            <Tile
              key={i}
              n={i + 1}
              name={slot ? slot.name : 'vide'}
              className={slot ? undefined : 'tile--empty'}
              title={
                slot
                  ? `Clic : rappeler · Alt + clic : effacer · ${mod} + clic : choisir pour un exécuteur`
                  : 'Clic : enregistrer la position des appareils sélectionnés'
              }
              sc={`pool:position:${i}`}
              pick={slot ? picked('position', i) : 0}
              onClick={clickPosition(i)}
              onMenu={openMenu('position')}
            />
          );
        })}
      </Pool>
      <Pool title="EFFETS" count={countText('effect', running ? `${running} en cours` : 'sur la sélection')}>
        {poolEffectKinds.map((k, i) => (
          <Tile
            key={k}
            n={i + 1}
            name={effectName(k)}
            className={effects.some((e) => e.kind === k) ? 'tile--on' : undefined}
            title={`Clic : lancer ou arrêter l'effet sur la sélection · ${mod} + clic : choisir pour un exécuteur`}
            sc={`pool:effect:${k}`}
            pick={picked('effect', i)}
            onClick={clickEffect(i)}
            onMenu={openMenu('effect')}
          />
        ))}
      </Pool>
      {menu && (
        <PoolMenu
          kind={menu.kind}
          x={menu.x}
          y={menu.y}
          picks={picks?.kind === menu.kind ? picks.items.length : 0}
          items={poolSize(menu.kind)}
          build={(which) => build(menu.kind, which)}
          clear={() => {
            setPicks(null);
            setMenu(null);
          }}
          close={() => setMenu(null)}
        />
      )}
    </section>
  );
}
