// The sections of a generated page that play fixtures of their own kind:
// strobes and the whole-rig specials, lasers, smoke.
import { isFader } from '../color';
import { findControl, to16, type Profile } from '../profiles';
import type { PageContext } from './context';
import { choiceValue, controlChoices, offChoicePattern, strobeModeValue, type StrobeMode } from './controls';
import { fixtureValues, has, inPlaceOrder, kindOf, members, type Values } from './fixtures';

const WHITE: [string, string] = ['#FFFFFF', '#FFFFFF'];

/** Strobes (when the event allows them), a white flash and house lights, above the other executors. */
export function specialsExec(page: PageContext): void {
  const { b, all, taken, full, fullPositionMovers, layouts, strobesAllowed, intensity, colour, positions, beam, look } = page;
  const strobeFixtures = [
    ...members(all, 'effects').filter((f) => has(f, 'strobe')),
    ...inPlaceOrder(members(taken, 'effects').filter((f) => kindOf(f) === 'strobe' || kindOf(f) === 'blinder')),
  ];
  const strobe = (mode: StrobeMode): Values => {
    const v = intensity(strobeFixtures, 1);
    fixtureValues(strobeFixtures, (_f, p) => {
      const x: Record<string, number> = {};
      const s = strobeModeValue(p, mode);
      if (s !== undefined) x.strobe = to16(s);
      if (isFader(p, 'strobeRate')) x.strobeRate = (mode === 'slow' ? 0.2 : mode === 'fast' ? 0.9 : 0.6) * 65535;
      return x;
    }, v);
    return colour(members(strobeFixtures, 'color'), '#FFFFFF', v);
  };
  const spIds: number[] = [];
  if (strobesAllowed && strobeFixtures.length) {
    spIds.push(b.scene('Strobe lent', strobe('slow'), [], 0, look('solid', 0.5, { motion: 'strobe', colors: WHITE, free: true })));
    spIds.push(b.scene('Strobe rapide', strobe('fast'), [], 0, look('solid', 0.25, { motion: 'strobe', colors: WHITE, free: true })));
    spIds.push(b.scene('Impulsions', strobe('pulse'), [], 0, look('solid', 0.25, { motion: 'pulse', colors: WHITE, free: true })));
    spIds.push(b.scene('Strobe aléatoire', strobe('random'), [], 0, look('stars', 0.25, { size: 1, colors: WHITE, free: true })));
  }
  const fullColor = members(full, 'color');
  const flash = intensity(full, 1);
  colour(fullColor, '#FFFFFF', flash);
  beam(full, { zoom: 0 }, flash);
  spIds.push(b.scene('Flash blanc', flash, [], 0, look('solid', 4, { colors: WHITE, free: true })));
  const houseLights = intensity(full, 1);
  colour(fullColor, '#FFD9A0', houseLights);
  positions(fullPositionMovers, layouts[0], houseLights);
  beam(full, { frost: true, zoom: 0 }, houseLights);
  spIds.push(
    b.scene(
      'Plein feu public',
      houseLights,
      [],
      1,
      look('solid', 4, { colors: ['#FFD9A0', '#FFD9A0'], free: true }),
    ),
  );
  b.exec('Spéciaux', 'list', spIds, 2);
}

/** Six laser looks (pattern and colour by number, every second one turning where the laser can), and the lasers off. */
export function lasersExec(page: PageContext): void {
  const { b, taken } = page;
  const lasers = inPlaceOrder(members(taken, 'effects').filter((f) => kindOf(f) === 'laser'));
  if (!lasers.length) return;
  const lIds: number[] = [];
  for (let k = 1; k <= 6; k++) {
    const n = k - 1;
    const values = fixtureValues(lasers, (_f, p) => {
      const v: Record<string, number> = {};
      if (findControl(p, 'dimmer')) v.dimmer = 65535;
      const open = choiceValue(p, 'strobe', /ouvert/i);
      if (open !== undefined) v.strobe = open;
      let mode = choiceValue(p, 'laserMode', /dmx|manuel|manual/i);
      if (mode === undefined && n % 2 === 1) mode = choiceValue(p, 'laserMode', n % 4 === 1 ? /↻|clockwise|horaire/i : /↺|anti|inverse/i);
      if (mode !== undefined) v.laserMode = mode;
      const pattern = choiceValue(p, 'laserPattern', n);
      if (pattern !== undefined) v.laserPattern = pattern;
      const color = choiceValue(p, 'laserColor', n);
      if (color !== undefined) v.laserColor = color;
      if (isFader(p, 'laserSize')) v.laserSize = (0.4 + 0.15 * (n % 4)) * 65535;
      return v;
    });
    lIds.push(b.scene(`Laser · motif ${k}`, values, [], 0));
  }
  lIds.push(b.scene('Laser éteint', fixtureValues(lasers, (_f, p) => ({ ...(p.defaults ?? {}) })), [], 0));
  b.exec('Lasers', 'list', lIds, 1);
}

/** Light, medium and heavy smoke, and none. */
export function fogExec(page: PageContext): void {
  const { b, taken } = page;
  const fogs = members(taken, 'effects').filter((f) => kindOf(f) === 'fog');
  if (!fogs.length) return;
  const fogValue = (p: Profile, attr: string, level: number): number | undefined => {
    const c = findControl(p, attr);
    if (!c) return undefined;
    if (c.type === 'fader') return level * 65535;
    const choices = controlChoices(p, attr);
    if (level <= 0) {
      const off = choices.find((x) => offChoicePattern.test(String(x.label ?? '')));
      return off ? to16(off.from) : undefined;
    }
    const on = choices.filter((x) => !offChoicePattern.test(String(x.label ?? '')));
    if (!on.length) return undefined;
    const x = on[Math.min(on.length - 1, Math.round(level * (on.length - 1)))];
    return to16(Math.round(x.from + (x.to - x.from) * level));
  };
  const fogScene = (name: string, level: number, fade: number) =>
    b.scene(
      name,
      fixtureValues(fogs, (_f, p) => {
        const v: Record<string, number> = {};
        for (const a of ['fog', 'fogFan']) {
          const x = fogValue(p, a, level);
          if (x !== undefined) v[a] = x;
        }
        return v;
      }),
      [],
      fade,
    );
  b.exec('Fumée', 'list', [fogScene('Fumée légère', 0.3, 2), fogScene('Fumée moyenne', 0.6, 2), fogScene('Fumée forte', 1, 1), fogScene('Sans fumée', 0, 2)]);
}
