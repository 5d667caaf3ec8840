// "Ajouter des appareils": choose a model (show, built-in catalogue, fixture
// library), its mode, how many, their name and address, then add them.
import { useEffect, useRef } from 'react';
import type { LibraryHit } from '../../api/types';
import {
  SEARCH_LIMIT, addButtonLabel, addLists, blockError, blockLast, fixtureTypeFilters, hitLine, libraryHeading, limitNote,
  prefixCount, profileLine, routeWarnings, universeChoices,
} from '../../model/addFixtures';
import { kindLabel, type Profile } from '../../model/profiles';
import { blockOf, chosenProfile, useAddFixturesStore } from '../../stores/addFixturesStore';
import { useShowStore } from '../../stores/showStore';
import { useUiStore } from '../../stores/uiStore';
import { NumberInput } from '../NumberInput';
import { useEscapeClose } from '../ShowDialogs';
import { DialogHead } from '../DialogHead';
import '../../styles/dialogForms.css';
import '../../styles/patch.css';

const MAP_CELLS = 12;

export function AddDialog() {
  const open = useUiStore((s) => s.dialog === 'add');
  return open ? <AddDialogBox /> : null;
}

function AddDialogBox() {
  const st = useAddFixturesStore();
  const fixtures = useShowStore((s) => s.show.fixtures);
  const close = () => useUiStore.getState().close('add');
  const searchRef = useRef<HTMLInputElement>(null);
  const keys = useEscapeClose(close);
  useEffect(() => {
    const store = useAddFixturesStore.getState();
    store.opened();
    const t = setTimeout(() => searchRef.current?.focus(), 30);
    return () => {
      clearTimeout(t);
      useAddFixturesStore.getState().closed();
    };
  }, []);

  const profile = chosenProfile(st);
  const block = blockOf(st);
  const last = blockLast(block);
  const error = blockError(fixtures, block);
  const warnings = routeWarnings(st.config, st.universe);
  const lists = addLists(fixtures, st.hits, st.search, st.filter);
  const lib = st.library;
  const mode = profile.modes.find((m) => m.id === st.mode);
  const parts = mode && Array.isArray(mode.parts) && mode.parts.length > 1 ? mode.parts : null;
  const k = prefixCount(fixtures, st.prefix);
  const universes = universeChoices(st.config);
  if (!universes.some((u) => u.n === st.universe)) universes.push({ n: st.universe, label: `Univers ${st.universe}` });
  const empty = !lists.inShow.length && !lists.builtin.length && !(lib?.available && lists.library.length);

  const profileEntry = (p: Profile) => (
    <button
      key={p.id}
      className={`node addlib__item${p.id === profile.id ? ' node--sel' : ''}`}
      aria-pressed={p.id === profile.id}
      onClick={() => st.chooseProfile(p.id)}
    >
      <span className="node__name">{p.model}</span>
      <span className="node__sub">{profileLine(p)}</span>
    </button>
  );
  const hitEntry = (h: LibraryHit) => (
    <button
      key={h.id}
      className={`node addlib__item${h.id === profile.id ? ' node--sel' : ''}`}
      aria-pressed={h.id === profile.id}
      disabled={st.fetching === h.id}
      onClick={() => st.chooseHit(h)}
    >
      <span className="node__name">{h.model}</span>
      <span className="node__sub">{hitLine(h, st.fetching === h.id)}</span>
    </button>
  );

  return (
    <div className="overlay" data-keys={keys ? 'on' : undefined} onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="dialog" role="dialog" aria-modal="true" aria-label="Ajouter des appareils" data-frame="add">
        <DialogHead title="Ajouter des appareils" sub="Choisis un appareil de la bibliothèque, son mode et son adresse DMX." close={close} />
        <div className="dialog__body twocol addbody">
          <section className="nodes addlib" aria-label="Bibliothèque">
            <div className="label">{libraryHeading(!!lib?.available, lib?.count ?? 0)}</div>
            <input
              ref={searchRef}
              className="field addlib__search"
              placeholder="Marque, modèle, type… (ex. « chauvet gigbar »)"
              aria-label="Chercher un appareil"
              value={st.search}
              onChange={(e) => st.setSearch(e.target.value)}
            />
            <div className="addlib__chips">
              {fixtureTypeFilters.map((f) => (
                <button key={f.id} className={`chip${st.filter === f.id ? ' chip--on' : ''}`} onClick={() => st.setFilter(f.id)}>
                  {f.label}
                </button>
              ))}
            </div>
            <div className="addlib__lists">
              {lists.inShow.length > 0 && (
                <>
                  <div className="addlib__head">Dans le show</div>
                  {lists.inShow.map(profileEntry)}
                </>
              )}
              {lists.builtin.length > 0 && (
                <>
                  <div className="addlib__head">Intégrés</div>
                  {lists.builtin.map(profileEntry)}
                </>
              )}
              {lib?.available && lists.library.length > 0 && (
                <>
                  <div className="addlib__head">Bibliothèque Daslight / Sunlite</div>
                  {lists.library.map(hitEntry)}
                </>
              )}
              {lib?.available && st.hits.length >= SEARCH_LIMIT && <p className="note small">{limitNote(SEARCH_LIMIT)}</p>}
              {empty && <p className="note">Aucun appareil ne correspond.</p>}
              {lib && !lib.available && <p className="note warn small">{lib.message || 'Bibliothèque non installée.'}</p>}
              {st.searchError && <p className="note bad small">{st.searchError}</p>}
            </div>
          </section>
          <section className="form" aria-label="Réglages de l'ajout">
            <div className="form__title">
              <span className="muted">{profile.maker}</span> <b>{profile.model}</b>
            </div>
            <p className="note">
              {kindLabel(profile.kind)} · source : {profile.source}.
            </p>
            {profile.note && <p className="note warn">{profile.note}</p>}
            {parts && (
              <p className="note">
                Plusieurs en un : <b>{parts.map((p) => p.name).join(', ')}</b>. Une seule adresse au patch ; chaque partie se programme à part.
              </p>
            )}
            <div className="frow">
              <label className="frow__label" htmlFor="add-mode">
                Mode
              </label>
              <select id="add-mode" className="field" value={st.mode} onChange={(e) => st.setMode(e.target.value)}>
                {profile.modes.map((m) => (
                  <option key={m.id} value={m.id}>
                    {m.name}
                    {Array.isArray(m.parts) && m.parts.length > 1 ? ` · ${m.parts.length} parties` : ''}
                  </option>
                ))}
              </select>
              <span className="note">Doit être le même que le mode réglé sur l'appareil.</span>
            </div>
            <div className="frow">
              <label className="frow__label" htmlFor="add-count">
                Nombre
              </label>
              <NumberInput id="add-count" value={st.count} min={1} max={64} width={70} onChange={st.setCount} />
              <label className="frow__label frow__label--inline" htmlFor="add-name">
                Nom
              </label>
              <input id="add-name" className="field" style={{ width: 160 }} value={st.prefix} onChange={(e) => st.setPrefix(e.target.value)} />
              <span className="note">
                → {st.prefix} {k + 1}…
              </span>
            </div>
            <div className="frow">
              <label className="frow__label" htmlFor="add-universe">
                Univers
              </label>
              <select id="add-universe" className="field" value={st.universe} onChange={(e) => st.setUniverse(Number(e.target.value))}>
                {universes.map((u) => (
                  <option key={u.n} value={u.n}>
                    {u.label}
                  </option>
                ))}
              </select>
            </div>
            <div className="frow">
              <label className="frow__label" htmlFor="add-first">
                1re adresse
              </label>
              <NumberInput id="add-first" value={st.first} min={1} max={512} width={80} onChange={st.setFirst} />
              <span className="note">
                {block.channels} canaux par appareil · canaux {st.first} à {last}
              </span>
            </div>
            <div className="map" aria-label="Adresses des nouveaux appareils">
              {Array.from({ length: Math.min(MAP_CELLS, st.count) }, (_, i) => (
                <div key={i} className="map__cell">
                  {st.prefix} {k + i + 1} <span className="gold">→</span> {st.first + i * block.channels}
                </div>
              ))}
              {st.count > MAP_CELLS && <div className="map__cell map__cell--more">… +{st.count - MAP_CELLS}</div>}
            </div>
            {warnings.map((w) => (
              <p key={w} className="note warn">
                {w}
              </p>
            ))}
            {error && <p className="note bad">{error}</p>}
          </section>
        </div>
        <div className="dialog__foot dialog__foot--row">
          <span className="note grow">Ils seront posés sur une rangée de la vue du ciel ; tu pourras les déplacer en les faisant glisser.</span>
          <button className="btn" onClick={close}>
            Annuler
          </button>
          <button className="btn btn--gold" disabled={!!error} onClick={() => st.add()}>
            {addButtonLabel(st.count)}
          </button>
        </div>
      </div>
    </div>
  );
}
