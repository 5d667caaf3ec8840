import { describe, expect, it } from 'vitest';
import { colorsFromLabel, currentMode, hash32, offLabel, strobeRate, visualState, visualStateTimed, intensityOf, rotationRate, fogLevel } from './visual';
import { getProfile, registerProfiles, to16 } from './profiles';
import type { Profile } from './profileTypes';
import { expandFixtures, type Fixture } from './show';

const fx = (id: number, profile: string, mode: string): Fixture => ({ id, name: 'F', profile, mode, universe: 1, address: 1, x: 0.5, y: 0.5 });

const fog: Profile = {
  id: 'test-fog', maker: 'T', model: 'Fog', kind: 'fog', source: '', defaultMode: 'm', defaults: {}, intensity: [], columns: [],
  modes: [{ id: 'm', name: '1 canal', channels: [{ attr: 'fog' }] }],
  controls: [{ tab: 'fog', controls: [{ type: 'modes', attr: 'fog', label: 'Fumée', modes: [{ label: 'Sans fumée', from: 0, to: 9 }, { label: 'Continu', from: 10, to: 200 }, { label: 'Max', from: 255, to: 255 }] }] }],
};
const shutter: Profile = {
  id: 'test-shutter', maker: 'T', model: 'S', kind: 'par', source: '', defaultMode: 'm', defaults: {}, intensity: ['dimmer'], columns: [],
  modes: [{ id: 'm', name: '2 canaux', channels: [{ attr: 'dimmer' }, { attr: 'strobe' }] }],
  controls: [{ tab: 'intensity', controls: [{ type: 'modes', attr: 'strobe', label: 'Obturateur', modes: [{ label: 'Fermé', from: 10, to: 20 }, { label: 'Strobe', from: 30, to: 255 }] }] }],
};
registerProfiles([fog, shutter]);

describe('labels', () => {
  it.each([
    ['Fermé', true], ['Laser éteint', true], ['Sans', true], ['sans strobe', true], ['Sansonnet', false], ['OFF', true], ['Arrêt 2', true], ['Rouge', false],
  ])('%s is off: %s', (label, off) => {
    expect(offLabel(label)).toBe(off);
  });
  it('reads colours from labels', () => {
    expect(colorsFromLabel('Rouge + vert')).toEqual(['#FF1A1A', '#19FF4A']);
    expect(colorsFromLabel('Red green and blue')).toEqual(['#FF1A1A']);
    expect(colorsFromLabel('rouge et bleu/UV, rien')).toEqual(['#FF1A1A', '#2A4BFF', '#7A2BFF']);
  });
  it('hashes like the engine', () => {
    expect(hash32(0)).toBeGreaterThanOrEqual(0);
    expect(hash32(0)).toBeLessThan(1);
    expect(hash32(2 ** 32 + 5)).toBe(hash32(5));
    expect(hash32(-1)).toBe(hash32(2 ** 32 - 1));
  });
});

describe('strobe and shutter', () => {
  const p = getProfile('test-shutter');
  it('closes and opens', () => {
    expect(strobeRate(p, 15, 0, 1)).toBe(0);
    expect(strobeRate(p, 2, 0, 1)).toBe(0);
    expect(strobeRate(getProfile('mini740-pixel-bee'), 2, 0, 1)).toBe(0);
    expect(strobeRate(getProfile('starway-nanokolor'), 2, 0, 1)).toBe(1);
    expect(strobeRate(getProfile('shehds-beam-350-17r'), 255, 0.5, 1)).toBe(1);
  });
  it('flashes at the rate of its range', () => {
    const beam = getProfile('shehds-beam-350-17r');
    expect(strobeRate(beam, 4, 0.1, 1)).toBe(1);
    expect(strobeRate(beam, 4, 0.5, 1)).toBe(0);
    expect(strobeRate(beam, 108, 0, 1)).toBe(1);
  });
});

describe('visualState', () => {
  it('adds frost and softens the beam', () => {
    const v = visualState(getProfile('shehds-beam-350-17r'), fx(1, 'shehds-beam-350-17r', '16'), { '1.dimmer': 65535, '1.frost': to16(200) }, 0);
    expect([v.level, v.deg, v.soft, v.blur]).toEqual([1, 16.5, 1, 2]);
    const bare = visualState(getProfile('shehds-spot-30w-rgb'), fx(2, 'shehds-spot-30w-rgb', '7'), { '2.dimmer': 32768 }, 0);
    expect([bare.deg, bare.soft, bare.blur, bare.level]).toEqual([25, 0, 0, 32768 / 65535]);
  });
  it('steps the gobo wheel through a spin and skips the open slot', () => {
    const p = getProfile('shehds-beam-350-17r');
    const f = fx(1, 'shehds-beam-350-17r', '16');
    const at = (t: number, d: number) => visualState(p, f, { '1.gobo': to16(d) }, t).gobo;
    expect(at(0, 12)).toBe(2);
    expect([at(0.1, 70), at(3.4, 70), at(4.1, 70)]).toEqual([0, 1, 1]);
    expect(at(1, 190)).toBe(11);
    const shaking = visualState(p, f, { '1.gobo': to16(193) }, 0.1);
    expect(shaking.gobo).toBe(1);
    expect(shaking.goboRot).not.toBe(0);
  });
  it('fans prisms and the multipoint zoom', () => {
    const v = visualState(getProfile('shehds-beam-350-17r'), fx(1, 'shehds-beam-350-17r', '16'), { '1.prism2': to16(200) }, 0);
    expect(v.fan).toEqual([{ count: 4, spread: 4, rot: 0, center: true }]);
    const bee = (d: number) => visualState(getProfile('mini740-pixel-bee'), fx(2, 'mini740-pixel-bee', '23'), { '2.zoomRot': to16(d) }, 1).fan;
    expect(bee(191)).toEqual([{ count: 6, spread: 18, rot: 0, center: true }]);
    expect(bee(192)).toEqual([{ count: 6, spread: 18, rot: 0, center: true }]);
    expect(bee(0)).toEqual([]);
    expect(bee(127)[0].spread).toBe(44);
  });
  it('draws lasers off until programmed', () => {
    const laser = getProfile('lib-chauvet-gigbar~20~laser')!;
    const bar: Fixture = fx(7, 'gigbar-chauvet-gigbar', '1');
    const part = expandFixtures({ version: 1, fixtures: [bar] })[4];
    expect(part.profile).toBe(laser.id);
    expect(visualState(laser, part, {}, 0).level).toBe(0);
    const lit = visualState(laser, part, { [`${part.id}.strobe`]: to16(30) }, 0.01);
    expect(lit.level).toBe(1);
    expect(lit.fan[0].count).toBe(6 + 3);
    expect(lit.colors!.slice(0, 2)).toEqual(['#FF1A1A', '#19FF4A']);
  });
  it('turns the derby', () => {
    const derby = getProfile('gigbar-chauvet-gig-bar-derby')!;
    const f = fx(3, derby.id, '1');
    const v = visualState(derby, f, {}, 1);
    expect(v.fan.map((x) => x.count)).toEqual([10, 5]);
    expect(v.fan[0].rot).toBeCloseTo(0.4 + 3.5 * (61 / 122), 9);
    expect(visualState(derby, f, { '3.color': to16(187) }, 1).level).toBe(1);
  });
  it('reads rotation, fog and the dark heads of a bar', () => {
    const derby = getProfile('gigbar-chauvet-gig-bar-derby');
    const f = fx(3, 'gigbar-chauvet-gig-bar-derby', '1');
    expect(rotationRate(derby, 'fxRot', f, { '3.fxRot': to16(2) })).toBeCloseTo(0.4 + 3.5 * 0.5, 9);
    const part = getProfile('lib-chauvet-gigbar~20~derby1');
    expect(rotationRate(part, 'fxRot', fx(8, 'lib-chauvet-gigbar~20~derby1', '20'), { '8.fxRot': to16(130) })).toBe(0);
    expect(rotationRate(derby, 'fxRot', f, { '3.fxRot': to16(134) })).toBeCloseTo(-0.4, 9);
    expect(rotationRate(derby, 'none', f, {})).toBe(0.6);
    const g = fx(4, 'test-fog', 'm');
    expect([0, 100, 255].map((d) => fogLevel(getProfile('test-fog'), g, { '4.fog': to16(d) }))).toEqual([0, 0.25 + 0.75 * (90 / 190), 1]);
    expect(currentMode(getProfile('test-fog'), 'fog', 230)).toEqual({ label: 'Max', from: 255, to: 255 });
    const move = expandFixtures({ version: 1, fixtures: [fx(9, 'gigbar-chauvet-gigbar-move', '2')] });
    const head = move[3];
    expect(intensityOf(getProfile(head.profile), head, {})).toBe(0);
    expect(intensityOf(getProfile(move[0].profile), move[0], {})).toBe(0);
  });
});

describe('visualStateTimed', () => {
  const beam = fx(1, 'shehds-beam-350-17r', '16');
  const bee = fx(2, 'mini740-pixel-bee', '23');
  const derby = fx(3, 'gigbar-chauvet-gig-bar-derby', '1');
  const par = fx(4, 'test-shutter', 'm');
  const laser = expandFixtures({ version: 1, fixtures: [fx(7, 'gigbar-chauvet-gigbar', '1')] })[4];
  const times = [0, 0.013, 0.1, 0.37, 1, 2.5, 7.77];
  it.each([
    ['a dimmer alone', beam, { '1.dimmer': 65535 }, false],
    ['frost', beam, { '1.dimmer': 65535, '1.frost': to16(200) }, false],
    ['a fixed gobo', beam, { '1.dimmer': 65535, '1.gobo': to16(12) }, false],
    ['a spinning gobo wheel', beam, { '1.dimmer': 65535, '1.gobo': to16(190) }, true],
    ['a shaking gobo', beam, { '1.dimmer': 65535, '1.gobo': to16(193) }, true],
    ['a flashing shutter', par, { '4.dimmer': 65535, '4.strobe': to16(100) }, true],
    ['a closed shutter', par, { '4.dimmer': 65535, '4.strobe': to16(15) }, false],
    ['a multipoint zoom at rest', bee, { '2.zoomRot': to16(100) }, false],
    ['a turning multipoint zoom', bee, { '2.zoomRot': to16(200) }, true],
    ['a derby', derby, {}, true],
    ['a laser', laser, { [`${laser.id}.strobe`]: to16(30) }, true],
  ])('%s: time-driven %s, and otherwise the same state at every time', (_what, f, values, timed) => {
    const profile = getProfile(f.profile);
    const at = times.map((t) => visualStateTimed(profile, f, values, t));
    expect(at.map((x) => x.timed)).toEqual(times.map(() => timed));
    for (const [i, t] of times.entries()) expect(at[i].state).toEqual(visualState(profile, f, values, t));
    if (!timed) for (const x of at) expect(x.state).toEqual(at[0].state);
    else expect(at.some((x) => JSON.stringify(x.state) !== JSON.stringify(at[0].state))).toBe(true);
  });
});
