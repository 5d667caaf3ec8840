// The last section of a generated page: whole-rig moods, each its colours,
// levels, position, beam, movement and matrix look together.
import type { EffectSpec, MatrixLook } from '../../api/types';
import { hexToRgb } from '../color';
import { to16 } from '../profiles';
import type { FixtureEntry } from '../show';
import type { BeamLook, Colour, PageContext } from './context';
import { strobeModeValue } from './controls';
import { fixtureValues, hasIntensity, inPlaceOrder, members, takes } from './fixtures';
import { complementColor, hueColor } from './options';

interface Mood {
  name: string; moverColor: Colour; fixedColor: Colour; dimMovers: number; dimFixed: number; layout: number;
  movement?: [string, number, number]; light?: [string, number]; beam: BeamLook; look: () => MatrixLook | undefined; strobe: boolean; fade: number;
}

/** Six moods from welcome to finale over the whole rig: the fourth is a dance on a calm event, a drop elsewhere. */
export function moodsExec(page: PageContext): void {
  const {
    b, families, full, fullPositionMovers, movingAndHeads, movingAndHeadsSet, fixedSet, sorted, odd, layouts, P, T, E, calm, energy,
    intensity, colour, positions, beam, effect, areaEffects, look,
  } = page;
  const fullMovers = full.filter((f) => movingAndHeadsSet.has(f));
  const fullFixed = full.filter((f) => fixedSet.has(f));
  const moodLights = inPlaceOrder(members(fullFixed, 'effects').filter(hasIntensity));
  const goboFamily = families.find((fam) => fam.has('gobo'));
  const goboFixtures = goboFamily ? goboFamily.fixtures.filter((f) => full.includes(f) && takes(f, 'effects')) : [];
  const darkest = [P, T, E].reduce((best, c) => {
    const sum = (h: string) => hexToRgb(h).reduce((s, v) => s + v, 0);
    return sum(c) < sum(best) ? c : best;
  });
  const layoutAt = (k: number) => layouts[k % layouts.length];
  const finalMover = (f: FixtureEntry) => hueColor(movingAndHeads.indexOf(f), Math.max(1, movingAndHeads.length));
  const finalFixed = (f: FixtureEntry) => hueColor(sorted.indexOf(f), sorted.length);
  const fourth: Mood = calm
    ? { name: 'Danse', moverColor: '#FFFFFF', fixedColor: P, dimMovers: 1, dimFixed: 1, layout: 1, movement: ['ballet', 4, 0.5], beam: { prism1: true, rot: true, multi: 'tourne', zoom: 1 }, look: () => look('chevrons', 2, { size: 0.4 }), strobe: false, fade: 0 }
    : { name: 'Drop', moverColor: '#FFFFFF', fixedColor: P, dimMovers: 1, dimFixed: 1, layout: 1, movement: ['stab', 2, 0.5], light: ['chase', 1], beam: { prism1: true, rot: true, multi: 'tourne', zoom: 1 }, look: () => look('equalizer', 1), strobe: energy >= 2, fade: 0 };
  const moods: Mood[] = [
    { name: 'Accueil', moverColor: T, fixedColor: P, dimMovers: 0.4, dimFixed: 0.6, layout: 3, movement: ['sweep', 16, 0.25], beam: { frost: true, zoom: 0 }, look: () => look('stars', 8, { size: 0.3, level: 0.7 }), strobe: false, fade: 3 },
    { name: 'Groove', moverColor: (f) => (odd.has(f) ? P : T), fixedColor: E, dimMovers: 0.75, dimFixed: 0.7, layout: 0, movement: ['wave', 8, 0.4], beam: { zoom: 0.6 }, look: () => look('waveLine', 4, { size: 0.3 }), strobe: false, fade: 1.5 },
    { name: 'Montée', moverColor: E, fixedColor: complementColor(P), dimMovers: 0.9, dimFixed: 0.8, layout: 2, movement: ['circle', 4, 0.5], light: ['pulse', 1], beam: { gobo: 2, zoom: 1 }, look: () => look('sparks', 1, { size: 0.8 }), strobe: false, fade: 1 },
    fourth,
    { name: 'Breakdown', moverColor: darkest, fixedColor: darkest, dimMovers: 0.35, dimFixed: 0.45, layout: 0, beam: { gobo: 6, zoom: 1 }, look: () => look('candles', 4, { size: 0.4, level: 0.6 }), strobe: false, fade: 3 },
    { name: 'Final', moverColor: finalMover, fixedColor: finalFixed, dimMovers: 1, dimFixed: 1, layout: 2, movement: ['eight', 4, 0.6], beam: { prism1: true, rot: true, multi: 'tourne', zoom: 0.6 }, look: () => look('rainbow', 4, { motion: 'scroll', free: true }), strobe: false, fade: 1 },
  ];
  const moodIds = moods.map((m) => {
    // Merged in this order: a later builder wins on a key both write.
    const values = intensity(fullMovers, m.dimMovers);
    intensity(fullFixed, m.dimFixed, values);
    colour(members(fullMovers, 'color'), m.moverColor, values);
    colour(members(fullFixed, 'color'), m.fixedColor, values);
    positions(fullPositionMovers, layoutAt(m.layout), values);
    beam(full, m.beam, values);
    if (m.strobe) {
      fixtureValues(goboFixtures, (_f, p) => {
        const s = strobeModeValue(p, 'pulse');
        return s === undefined ? undefined : { strobe: to16(s) };
      }, values);
    }
    const effects: EffectSpec[] = [];
    if (m.movement && fullPositionMovers.length) effects.push(...areaEffects(m.movement[0], fullPositionMovers, m.movement[1], m.movement[2]));
    if (m.light && moodLights.length) effects.push(effect(m.light[0], moodLights, m.light[1], 0.8));
    return b.scene(m.name, values, effects, m.fade, m.look());
  });
  b.exec('Ambiances', 'list', moodIds);
}
