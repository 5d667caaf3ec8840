// The sections of a generated page that play the rig's families: intensity,
// colours, positions and movements, beams, light effects and the matrix.
import { aimTargets, homePointOf, zonePointId, type FixtureEntry } from '../show';
import type { BeamLook, LookOptions, PageContext } from './context';
import { fixtureValues, has, hasIntensity, members } from './fixtures';

// Light effects with the matrix look of each: name, effect, beats, size, look, its beats, its options.
const matrixRows: readonly [string, string, number, number, string, number, LookOptions][] = [
  ['Pulsation', 'pulse', 2, 0.8, 'solid', 2, { motion: 'pulse' }],
  ['Respiration', 'pulse', 8, 1, 'solid', 8, { motion: 'pulse' }],
  ['Battement', 'hit', 1, 1, 'ripples', 1, { size: 0.4 }],
  ['Chenillard', 'chase', 2, 1, 'chaseGroups', 2, {}],
  ['Aller-retour', 'bounce', 4, 1, 'scanner', 4, { size: 0.3 }],
  ['Centre → bords', 'center', 2, 1, 'chaseGroups', 2, { dir: 'up' }],
  ['Ondulation', 'roll', 4, 1, 'solid', 4, { motion: 'wave', size: 0.1 }],
  ['Pair / Impair', 'oddEven', 2, 1, 'flipTubes', 2, {}],
  ['Gauche / Droite', 'halves', 2, 1, 'flipSides', 2, {}],
  ['Scintille', 'sparkle', 2, 1, 'stars', 2, { size: 0.7 }],
];

// The matrix's own looks: name, look, beats, options.
const matrixScenes: readonly [string, string, number, LookOptions][] = [
  ['Étoiles', 'stars', 4, { size: 0.4 }],
  ['Étincelles', 'sparks', 2, { size: 0.5 }],
  ['Bougies', 'candles', 4, { size: 0.5 }],
  ['Vagues croisées', 'waveLine', 4, { size: 0.3 }],
  ['Balayage', 'scanner', 4, { size: 0.3 }],
  ['Rideau', 'curtain', 4, {}],
  ['Chevrons', 'chevrons', 1, { size: 0.4 }],
  ['Ondes', 'ripples', 1, { size: 0.4 }],
  ['Égaliseur', 'equalizer', 2, {}],
  ['Pluie', 'rain', 2, { size: 0.5 }],
  ['Chenillard', 'chaseGroups', 2, {}],
  ['Bicolore', 'alternate', 4, {}],
  ['Arc-en-ciel', 'rainbow', 8, { motion: 'scroll', free: true }],
];

/** One fader per zone then per family for the rest on a zoned general page, else one per family. */
export function intensityExecs(page: PageContext): void {
  const { b, all, families, general, zoned, zones, zoneOf, intensity } = page;
  const intensityGroups: { label: string; fixtures: FixtureEntry[] }[] = [];
  if (general && zoned) {
    for (const z of zones) intensityGroups.push({ label: z.name, fixtures: members(all, 'intensity').filter((f) => zoneOf(f)?.id === z.id) });
    for (const fam of families) intensityGroups.push({ label: fam.label, fixtures: members(fam.fixtures, 'intensity').filter((f) => !zoneOf(f)) });
  } else {
    for (const fam of families) intensityGroups.push({ label: fam.label, fixtures: members(fam.fixtures, 'intensity') });
  }
  for (const g of intensityGroups) {
    b.exec(`Intensité · ${g.label}`, 'dimmer', [b.scene(`${g.label} · plein`, intensity(g.fixtures, 1), [], 0.3)]);
  }
}

/** The palette on every colour fixture, then on the odd ones. */
export function colourExecs(page: PageContext): void {
  const { b, all, oddList, palette, colour } = page;
  const colorMembers = members(all, 'color');
  b.exec('Couleurs', 'color', palette.map(([name, hex]) => b.scene(`Couleur · ${name}`, colour(colorMembers, hex), [], 0.3, undefined, hex)));
  b.exec('Couleurs · Impairs', 'color', palette.map(([name, hex]) => b.scene(`Impairs · ${name}`, colour(oddList, hex), [], 0.3, undefined, hex)), 1);
}

/** The movers towards their zones, each point of the show (the zone's own first) and each layout. */
export function positionsExec(page: PageContext): void {
  const { b, show, moving, general, zoned, target, layouts, positions } = page;
  const movers = members(moving, 'position');
  if (!movers.length) return;
  const ids: number[] = [];
  if (general && zoned) ids.push(b.scene('Vers les zones', fixtureValues(movers, (f) => ({ aim: homePointOf(show, f.id).id })), [], 1));
  let targets = aimTargets(show);
  if (target) {
    const own = zonePointId(target);
    targets = [...targets.filter((p) => p.id === own), ...targets.filter((p) => p.id !== own)];
  }
  for (const p of targets) ids.push(b.scene(`Vers ${p.name}`, fixtureValues(movers, () => ({ aim: p.id })), [], 1));
  for (const l of layouts) ids.push(b.scene(l.name, positions(movers, l), [], 1));
  b.exec('Positions', 'move', ids);
}

export function movementsExec(page: PageContext): void {
  const { b, moving, energy, calm, areaEffects } = page;
  const movers = members(moving, 'position');
  if (!movers.length) return;
  const moves: [string, string, number, number][] = [
    ['Cercle', 'circle', 4, 0.5],
    ['Huit', 'eight', 8, 0.5],
    ['Vague', 'wave', 4, 0.45],
    ['Balayage', 'sweep', 8, 0.6],
    ['Ballet', 'ballet', 8, 0.5],
  ];
  if (energy >= 2 && !calm) moves.push(['Coups', 'stab', 2, 0.4]);
  const mIds = moves.map(([name, kind, beats, size]) => b.scene(name, {}, areaEffects(kind, movers, beats, size), 0));
  mIds.push(b.scene('Immobile', {}, [], 0));
  b.exec('Mouvements', 'move', mIds);
}

/** Beam looks (sharp, wide, gobos, prisms) when a beam fixture has anything to shape its beam. */
export function beamsExec(page: PageContext): void {
  const { b, beamFixtures, gobos, refProfile, beam } = page;
  if (!beamFixtures.some((f) => ['gobo', 'prism1', 'frost', 'zoom', 'zoomRot', 'focus'].some((a) => has(f, a)))) return;
  const looks: [string, BeamLook][] = [
    ['Net', { zoom: 1 }],
    ['Large', { frost: true, zoom: 0 }],
  ];
  if (gobos.length) {
    const n = gobos.length;
    looks.push([`Gobo · ${gobos[0].label}`, { gobo: 0, zoom: 1 }]);
    looks.push([`Gobo · ${gobos[Math.min(4, n - 1)].label}`, { gobo: Math.min(4, n - 1), zoom: 0.6 }]);
    looks.push([`Gobo · ${gobos[Math.min(8, n - 1)].label}`, { gobo: Math.min(8, n - 1), multi: 'fixe' }]);
  }
  const p1 = refProfile?.beam3d?.prisms?.prism1;
  const p2 = refProfile?.beam3d?.prisms?.prism2;
  if (p1) {
    looks.push([`Prisme ${p1} faces`, { prism1: true, multi: 'fixe' }]);
    looks.push([`Prisme ${p1} qui tourne`, { prism1: true, rot: true, multi: 'tourne' }]);
  }
  if (p2) looks.push([`Prisme ${p2} faces`, { prism2: true, zoom: 1 }]);
  if (gobos.length && p1) looks.push(['Gobo + prisme', { gobo: 2, prism1: true, rot: true, zoom: 0.8 }]);
  if (beamFixtures.some((f) => has(f, 'zoomRot'))) looks.push(['Multipoint qui tourne', { multi: 'tourne', zoom: 0.5 }]);
  b.exec('Faisceaux', 'list', looks.map(([name, l]) => b.scene(name, beam(beamFixtures, l), [], 0.3)));
}

/** Intensity effects on the lit fixtures, each with its matrix look. */
export function lightEffectsExec(page: PageContext): void {
  const { b, sorted, effect, look } = page;
  const lightFixtures = members(sorted, 'effects').filter(hasIntensity);
  const fxIds = matrixRows.map(([name, kind, beats, size, pattern, lookBeats, o]) =>
    b.scene(name, {}, lightFixtures.length ? [effect(kind, lightFixtures, beats, size)] : [], 0, look(pattern, lookBeats, o)),
  );
  fxIds.push(b.scene('Sans effet', {}, [], 0));
  b.exec('Effets lumière', 'list', fxIds);
}

export function matrixExec(page: PageContext): void {
  const { b, matrix, look } = page;
  if (!matrix) return;
  b.exec('Matrice LED', 'list', matrixScenes.map(([name, pattern, beats, o]) => b.scene(`Matrice · ${name}`, {}, [], 0.5, look(pattern, beats, o))));
}
