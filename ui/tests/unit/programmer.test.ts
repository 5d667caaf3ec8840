import { beforeEach, describe, expect, it } from 'vitest';
import {
  chipValue, colorWheelSpans, currentTab, dimmerQuickChips, dmxValue, encoderDrag, encoderKey, encoderPosition, encoderWheel,
  faderText, goboWheelSpans, isToggleControl, panelTabs, partChips, rangePosition, rangeValue, sheetCell, sliderPosition,
  sliderValue, swatchLook, swatchValue, tabAttrs, tabEncoders, tabLayout, toggleIsOn, toggleWrite, valueKeysById,
} from '../../src/model/programmer';
import { findControl, getProfile, inRange, registerProfiles, to8, type ModesControl, type Profile, type WheelControl } from '../../src/model/profiles';
import { expandFixtures, type ShowDocument } from '../../src/model/show';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { useShowStore } from '../../src/stores/showStore';
import { useProgrammerStore } from '../../src/stores/programmerStore';

const BEAM = getProfile('shehds-beam-350-17r')!;
const PAR = getProfile('shehds-spot-30w-rgb')!;
const STROBE = getProfile('gigbar-chauvet-gig-bar-strobe')!;
const beamWheel = findControl(BEAM, 'color') as WheelControl;
const beamGobo = findControl(BEAM, 'gobo') as WheelControl;

describe('range functions', () => {
  it.each([
    // d, from, to, in range, position
    [10, 10, 20, true, 0],
    [15, 10, 20, true, 0.5],
    [20, 10, 20, true, 1],
    [21, 10, 20, false, 1.1],
    [150, 200, 100, true, 0.5],
    [200, 200, 100, true, 0],
    [99, 200, 100, false, 1.01],
    [7, 7, 7, true, 0],
  ])('d %i in %i..%i', (d, from, to, inside, pos) => {
    const r = { label: 'x', from, to };
    expect(inRange(d, r)).toBe(inside);
    expect(rangePosition(d, r)).toBeCloseTo(pos, 10);
  });

  it.each([
    [0.5, 10, 20, 15],
    [0.25, 200, 100, 175],
    [0, 200, 100, 200],
    [-1, 10, 20, 10],
    [2, 10, 20, 20],
    [0.45, 0, 1, 0],
    [0.5, 0, 1, 1], // halves go up
  ])('rangeValue(%f) over %i..%i is %i', (p, from, to, v) => {
    expect(rangeValue(p, { label: 'x', from, to })).toBe(v);
  });

  it('a chip writes a fixed span as it is and a range at its middle', () => {
    expect(dmxValue(chipValue({ label: 'a', from: 10, to: 20 }))).toBe(3840);
    expect(dmxValue(chipValue({ label: 'a', from: 42, to: 42 }))).toBe(42 * 256);
    // The slider of a descending range at 250 of 1000.
    expect(dmxValue(rangeValue(250 / 1000, { label: 'a', from: 200, to: 100 }))).toBe(44800);
  });
});

describe('8-bit and 16-bit rules', () => {
  it.each([
    [65535, 255],
    [32768, 128],
    [32767, 127],
    [255, 0],
    [256, 1],
  ])('16-bit %i shows as 8-bit %i', (v, d) => expect(to8(v)).toBe(d));

  it.each([
    [0, 0],
    [500, 32768],
    [1000, 65535],
    [1, 66],
    [1200, 65535],
  ])('slider %i writes %i', (s, v) => expect(sliderValue(s)).toBe(v));

  it('a slider shows the nearest of its thousand steps', () => {
    expect(sliderPosition(32768)).toBe(500);
    expect(sliderPosition(65535)).toBe(1000);
    expect(sliderPosition(32)).toBe(0);
  });

  it('8-bit controls write d × 256, so their low byte is 0', () => {
    for (const d of [0, 1, 127, 128, 255]) expect(dmxValue(d) & 0xff).toBe(0);
    expect(dmxValue(255)).toBe(65280);
    expect(dmxValue(300)).toBe(65280);
  });

  it('the dimmer quick chips write their rounded fractions', () => {
    expect(dimmerQuickChips.map((c) => c.value)).toEqual([0, 16384, 32768, 49151, 65535]);
    expect(dimmerQuickChips.map((c) => c.label)).toEqual(['0 %', '25 %', '50 %', '75 %', 'Plein']);
  });

  it.each([
    [{ display: 'degrees' }, 32768, '180°'],
    [{ display: 'degrees', degrees: 540 }, 65535, '540°'],
    [{ display: 'percent' }, 32768, '50 %'],
    [{ display: 'raw' }, 32768, '128'],
  ])('fader text %j of %i', (c, v, text) => expect(faderText(c, v)).toBe(text));
});

describe('toggles', () => {
  const toggle = (on: number): ModesControl => ({ type: 'modes', attr: 'frost', label: 'Frost', modes: [{ label: 'Sans', from: 0, to: 0 }, { label: 'Avec', from: on, to: on }] });

  it.each([
    [toggle(200), true],
    [{ ...toggle(200), modes: [{ label: 'Non', from: 0, to: 0 }, { label: 'Avec', from: 200, to: 200 }] }, false],
    [{ ...toggle(200), modes: [{ label: 'Sans', from: 0, to: 0 }, { label: 'Avec', from: 100, to: 200 }] }, false],
    [{ ...toggle(200), modes: [{ label: 'Sans', from: 0, to: 0 }] }, false],
  ])('is a toggle: %j', (c, yes) => expect(isToggleControl(c as ModesControl)).toBe(yes));

  it('is on from 128 up, and a click switches it', () => {
    const t = toggle(200);
    expect(toggleIsOn(127 * 256)).toBe(false);
    expect(toggleIsOn(128 * 256)).toBe(true);
    expect(toggleWrite(t, 0)).toBe(200 * 256);
    expect(toggleWrite(t, 200 * 256)).toBe(0);
  });

  it('a toggle whose second value is below 128 never shows as on', () => {
    const t = toggle(100);
    const written = toggleWrite(t, 0);
    expect(written).toBe(100 * 256);
    expect(toggleIsOn(written)).toBe(false);
  });
});

describe('wheels', () => {
  it('the colour row offers the fixed position and the spins; a slot click writes the slot', () => {
    const slot = beamWheel.slots[3];
    const spans = colorWheelSpans(beamWheel, slot.value);
    expect(spans[0]).toEqual({ label: 'Fixe', from: slot.value, to: slot.value });
    expect(spans.slice(1)).toEqual(beamWheel.spins ?? []);
    expect(swatchValue(beamWheel, slot, false)).toBe(slot.value * 256);
    // Off a slot, "Fixe" goes back to the first slot.
    const spin = (beamWheel.spins ?? []).find((r) => r.from !== r.to)!;
    expect(colorWheelSpans(beamWheel, spin.from)[0].from).toBe(beamWheel.slots[0].value);
  });

  it('in half-colour mode the last slot writes its value plus the offset and shows the first slot beside it', () => {
    const wheel: WheelControl = {
      type: 'wheel', attr: 'color', label: 'Couleur', half: 5,
      slots: [{ label: 'Blanc', value: 0, hex: '#FFFFFF' }, { label: 'Rouge', value: 10, hex: '#FF0000' }, { label: 'Bleu', value: 20, hex: '#0000FF' }],
    };
    expect(swatchValue(wheel, wheel.slots[2], true)).toBe(25 * 256);
    expect(swatchLook(wheel, 2, true)).toEqual({ background: 'linear-gradient(90deg, #0000FF 50%, #FFFFFF 50%)', name: 'Bleu / Blanc' });
    expect(swatchLook(wheel, 2, false)).toEqual({ background: '#0000FF', name: 'Bleu' });
  });

  it('the gobo row shows shaking only while the wheel shakes, and scrolls instead of rotating', () => {
    const wheel: WheelControl = {
      type: 'wheel', attr: 'gobo', label: 'Gobo',
      slots: [{ label: 'Ouvert', value: 0 }, { label: 'Étoile', value: 10, shake: [100, 120] }],
      spins: [{ label: 'Rotation lente', from: 200, to: 230 }],
    };
    expect(goboWheelSpans(wheel, 10).map((s) => s.label)).toEqual(['Fixe', 'Défile lente']);
    expect(goboWheelSpans(wheel, 110)).toEqual([
      { label: 'Fixe', from: 10, to: 10 },
      { label: 'Secoue', from: 100, to: 120 },
      { label: 'Défile lente', from: 200, to: 230 },
    ]);
    expect(goboWheelSpans(wheel, 210)[0]).toEqual({ label: 'Fixe', from: 0, to: 0 });
  });
});

describe('tabs and layout', () => {
  it.each([
    ['a moving head', BEAM, false, ['intensity', 'color', 'gobo', 'beam', 'position', 'effects', 'lamp']],
    ['a par with tubes', PAR, true, ['intensity', 'color', 'effects', 'matrix']],
    ['no fixture but tubes', undefined, true, ['matrix']],
    ['nothing', undefined, false, []],
    [
      'a profile with its own effects tab',
      { ...PAR, controls: [...PAR.controls, { tab: 'effects', controls: [] }, { tab: 'lamp', controls: [] }] } as Profile,
      false,
      ['intensity', 'color', 'effects', 'lamp'],
    ],
  ])('%s', (_n, p, tubes, tabs) => expect(panelTabs(p as Profile | undefined, tubes as boolean)).toEqual(tabs));

  it('falls back to the first tab without forgetting the choice', () => {
    expect(currentTab(['intensity', 'color'], 'color')).toBe('color');
    expect(currentTab(['intensity', 'special'], 'color')).toBe('intensity');
    expect(currentTab([], 'color')).toBeUndefined();
  });

  it('lays out a colour wheel with its toggles, and a mixing colour tab as faders and toggles', () => {
    const beam = tabLayout(BEAM, 'color');
    expect(beam.map((i) => i.kind)).toEqual(['color']);
    expect(beam[0].kind === 'color' && beam[0].toggles.map((t) => t.attr)).toEqual(['rainbow']);
    const par = tabLayout(PAR, 'color').map((i) => (i.kind === 'fader' || i.kind === 'modes' ? `${i.kind}:${i.control.attr}` : i.kind));
    expect(par).toEqual(['fader:red', 'fader:green', 'fader:blue', 'modes:fn', 'fader:fnSpeed']);
  });

  it('puts the position switch and the aim chips first, the lamp note after the lamp actions', () => {
    expect(tabLayout(BEAM, 'position').map((i) => i.kind)).toEqual(['posSwitch', 'aim', 'fader', 'fader', 'fader']);
    expect(tabLayout(BEAM, 'lamp').map((i) => i.kind)).toEqual(['actions', 'lampNote']);
    expect(tabAttrs(BEAM, 'position')).toEqual(['pan', 'tilt', 'ptSpeed', 'aim']);
    expect(tabAttrs(BEAM, 'lamp')).toEqual([]);
  });
});

describe('tab encoders', () => {
  const ref = { id: 1, profile: BEAM.id };

  it('gives a wheel a stepped encoder and adds the dimmer on other tabs', () => {
    const writes: [string, number][] = [];
    const enc = tabEncoders(BEAM, ref, {}, 'color', (a, v) => writes.push([a, v]));
    expect(enc.map((e) => e?.label ?? null)).toEqual([beamWheel.label.toUpperCase(), 'GRADATEUR', null, null]);
    expect(enc[0]!.steps).toBe(beamWheel.slots.length);
    enc[0]!.set(1);
    enc[1]!.set(0.5);
    expect(writes).toEqual([['color', beamWheel.slots.at(-1)!.value * 256], ['dimmer', 32768]]);
  });

  it('never adds the dimmer on the intensity tab, and keeps only four', () => {
    const intensity = tabEncoders(BEAM, ref, {}, 'intensity', () => {});
    expect(intensity.filter((e) => e?.label === 'GRADATEUR')).toHaveLength(1); // the tab's own fader
    const five: Profile = {
      ...PAR,
      controls: [{ tab: 'special', controls: ['a', 'b', 'c', 'd', 'e'].map((attr) => ({ type: 'fader', attr, label: attr, display: 'raw' })) }],
    } as Profile;
    expect(tabEncoders(five, { id: 1, profile: PAR.id }, {}, 'special', () => {}).map((e) => e?.label)).toEqual(['A', 'B', 'C', 'D']);
  });

  it('offers a speed encoder while a wheel spins and a range encoder inside a moving mode', () => {
    const spin = (beamWheel.spins ?? []).find((r) => r.from !== r.to)!;
    const writes: number[] = [];
    const enc = tabEncoders(BEAM, ref, { '1.color': spin.from * 256 }, 'color', (_a, v) => writes.push(v));
    expect(enc[1]!.label).toBe('VITESSE');
    expect(enc[1]!.text).toBe('0 %');
    enc[1]!.set(1);
    expect(writes).toEqual([spin.to * 256]);
  });

  it('a wheel of one slot stays at its start', () => {
    const one: Profile = { ...PAR, controls: [{ tab: 'gobo', controls: [{ type: 'wheel', attr: 'gobo', label: 'Gobo', slots: [{ label: 'Ouvert', value: 8 }] }] }] } as Profile;
    const writes: number[] = [];
    const [e] = tabEncoders(one, { id: 1, profile: PAR.id }, {}, 'gobo', (_a, v) => writes.push(v));
    expect(e!.value).toBe(0);
    expect(e!.steps).toBeUndefined();
    e!.set(0.9);
    expect(writes).toEqual([8 * 256]);
  });
});

describe('encoder gestures', () => {
  it.each([
    ['up', 0.5, 'ArrowUp', false, undefined, 0.51],
    ['fine', 0.5, 'ArrowRight', true, undefined, 0.501],
    ['down', 0.5, 'ArrowDown', false, undefined, 0.49],
    ['stepped', 0.5, 'ArrowUp', false, 5, 0.75],
    ['clamped', 1, 'ArrowUp', false, undefined, 1],
    ['other key', 0.5, 'Enter', false, undefined, null],
  ])('%s', (_n, p, key, shift, steps, want) => {
    const got = encoderKey(p, key, shift, steps);
    if (want === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(want, 10);
  });

  it('drags 220 px for the whole turn, 2000 px with Shift, and snaps stepped encoders', () => {
    expect(encoderDrag(0, 500, 280, false)).toBeCloseTo(1, 10);
    expect(encoderDrag(0.5, 500, 300, true)).toBeCloseTo(0.6, 10);
    // Five steps: max(120, 70) = 120 px for the turn; 40 px snaps to the second detent.
    expect(encoderDrag(0, 500, 460, false, 5)).toBeCloseTo(0.25, 10);
    expect(encoderWheel(0.5, -100)).toBeCloseTo(0.52, 10);
    expect(encoderWheel(0.5, 100, 3)).toBe(0);
    expect(encoderPosition(0.6, 3)).toBe(0.5);
  });
});

describe('part selector', () => {
  function barProfile(id: string, n: number): Profile {
    const part = (i: number) => ({
      id: `p${i}`,
      name: i < n - 1 ? `Par ${i + 1}` : 'Stroboscope',
      at: [i / n - 0.5, 0] as [number, number],
      profile: { ...PAR, id: `${id}-part${i}`, modes: [{ id: 'p', name: 'p', channels: [{ attr: 'dimmer' }] }], defaultMode: 'p' },
    });
    return { ...PAR, id, modes: [{ id: 'm', name: 'm', channels: [{ attr: 'dimmer' }], parts: Array.from({ length: n }, (_, i) => part(i)) }], defaultMode: 'm' } as Profile;
  }
  registerProfiles([barProfile('test-bar-12', 12), barProfile('test-bar-15', 15)]);
  const show = (profile: string, count = 1): ShowDocument => ({
    version: 1,
    fixtures: Array.from({ length: count }, (_, i) => ({ id: i + 1, name: `Barre ${i + 1}`, profile, mode: 'm', universe: 1, address: 1 + i * 20, x: 0.5, y: 0.5 })),
  });

  it('one fixture of 12 parts: the whole, the groups of several parts, then every part', () => {
    const s = show('test-bar-12');
    const entries = expandFixtures(s);
    const chips = partChips(entries, [entries[0].id], s.fixtures);
    expect(chips.map((c) => c.label)).toEqual(["Tout l'appareil", 'Par (11)', ...Array.from({ length: 11 }, (_, i) => `Par ${i + 1}`), 'Stroboscope']);
    expect(chips[0].ids).toHaveLength(12);
    expect(chips.at(-1)!.title).toBe('Seulement cette partie');
  });

  it('one fixture of 15 parts: only groups, single-part groups included', () => {
    const s = show('test-bar-15');
    const entries = expandFixtures(s);
    expect(partChips(entries, [entries[3].id], s.fixtures).map((c) => c.label)).toEqual(["Tout l'appareil", 'Par (14)', 'Stroboscope (1)']);
  });

  it('several fixtures: every part of each, and nothing without a selected part', () => {
    const s = show('test-bar-12', 2);
    const entries = expandFixtures(s);
    const chips = partChips(entries, [entries[0].id, entries[12].id], s.fixtures);
    expect(chips.map((c) => c.label)).toEqual(['Tout (2 appareils)', 'Par (22)', 'Stroboscope (2)']);
    expect(partChips(entries, [], s.fixtures)).toEqual([]);
  });
});

describe('values sheet', () => {
  const beam = { id: 1, name: 'Beam', profile: BEAM.id, mode: '16', universe: 1, address: 1, x: 0, y: 0 };
  const par = { id: 2, name: 'Par', profile: PAR.id, mode: '7', universe: 1, address: 20, x: 0, y: 0 };
  const strobe = { id: 3, name: 'Strobe', profile: STROBE.id, mode: '1', universe: 1, address: 30, x: 0, y: 0 };

  it.each([
    ['a fixture without the attribute', strobe, 'gobo', {}, 'none', false],
    ['a mixing fixture in the colour column', par, 'color', { '2.red': 65535 }, 'color', true],
    ['a mixing fixture untouched', par, 'color', {}, 'color', false],
    ['the dimmer', par, 'dimmer', { '2.dimmer': 32768 }, 'dimmer', true],
    ['a gobo', beam, 'gobo', {}, 'gobo', false],
    ['a toggle', beam, 'frost', { '1.frost': 200 * 256 }, 'toggle', true],
  ])('%s', (_n, x, attr, values, kind, set) => {
    const c = sheetCell(x, BEAM, attr, values);
    expect(c.kind).toBe(kind);
    if (c.kind !== 'none') expect(c.set).toBe(set);
  });

  it('keys each row by its own values only', () => {
    const keys = valueKeysById({ '1.dimmer': 5, '2.dimmer': 6, '1.pan': 7 });
    expect(keys.get(1)).toBe('1.dimmer=5;1.pan=7;');
    expect(keys.get(2)).toBe('2.dimmer=6;');
    expect(keys.get(3)).toBeUndefined();
  });
});

describe('writes through the programmer store', () => {
  const rec = recordingClient();
  beforeEach(() => {
    setApi(rec.client);
    rec.clear();
    useShowStore.setState({
      show: {
        version: 1,
        fixtures: [
          { id: 1, name: 'Beam', profile: BEAM.id, mode: '16', universe: 1, address: 1, x: 0.2, y: 0.5 },
          { id: 2, name: 'Par', profile: PAR.id, mode: '7', universe: 1, address: 20, x: 0.4, y: 0.5 },
        ],
      },
    });
    useProgrammerStore.setState({ selected: [1, 2], values: {} });
  });

  it.each([
    ['a fader at 500', 'dimmer', sliderValue(500), [[1, 32768], [2, 32768]]],
    ['a mode chip of 10..20', 'strobe', dmxValue(chipValue({ label: 'x', from: 10, to: 20 })), [[1, 3840], [2, 3840]]],
    ['a colour wheel slot', 'color', swatchValue(beamWheel, beamWheel.slots[2], false), [[1, beamWheel.slots[2].value * 256]]],
    ['a gobo slot', 'gobo', dmxValue(beamGobo.slots[1].value), [[1, beamGobo.slots[1].value * 256]]],
    ['a mixing fader', 'red', sliderValue(250), [[2, 16384]]],
  ])('%s goes to the selected fixtures that have the attribute', (_n, attr, value, want) => {
    useProgrammerStore.getState().setValue(attr, value);
    const [call] = rec.of('setValues');
    expect((call.args[0] as { fixture: number; value: number }[]).map((c) => [c.fixture, c.value])).toEqual(want);
  });

  it('sends before it stores, so the command leaves before the views redraw', () => {
    let sentFirst: boolean | undefined;
    const stop = useProgrammerStore.subscribe(() => {
      sentFirst ??= rec.of('setValues').length === 1;
    });
    useProgrammerStore.getState().setValue('dimmer', 1000);
    stop();
    expect(sentFirst).toBe(true);
  });

  it('drops a value for an attribute that no selected fixture has', () => {
    useProgrammerStore.getState().setValue('gobo', 256, [2]);
    expect(rec.of('setValues')).toHaveLength(0);
  });
});
