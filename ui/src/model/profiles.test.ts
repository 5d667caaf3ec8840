import { describe, expect, it } from 'vitest';
import { findControl, formatValue, getProfile, registerProfiles, to16, to8, modeChannelCount } from './profiles';
import type { Profile } from './profileTypes';

const make = (id: string, extra: Partial<Profile> = {}): Profile => ({
  id, maker: 'M', model: id, kind: 'par', source: 's', defaultMode: 'a', defaults: {}, intensity: [], columns: [],
  modes: [{ id: 'a', name: '2 canaux', channels: [{ attr: 'dimmer' }, { attr: 'pan' }] }],
  controls: [],
  ...extra,
});

const test = make('test-formats', {
  controls: [
    {
      tab: 'intensity',
      controls: [
        { type: 'action', attr: 'dimmer', label: 'Flash', value: 65535, ms: 100 },
        { type: 'fader', attr: 'dimmer', label: 'Gradateur', display: 'percent' },
        { type: 'fader', attr: 'pan', label: 'Pan', display: 'degrees', degrees: 540 },
        { type: 'fader', attr: 'tilt', label: 'Tilt', display: 'degrees' },
        { type: 'fader', attr: 'xc', label: 'Commande', display: 'raw', presets: [{ label: 'RGB', from: 0, to: 127 }, { label: 'Ouvert', from: 251, to: 251 }] },
        { type: 'fader', attr: 'raw', label: 'Brut', display: 'raw' },
        { type: 'modes', attr: 'fn', label: 'Fonction', modes: [{ label: 'Auto', from: 100, to: 50 }] },
        { type: 'action', attr: 'control', label: 'Reset', value: 65535, ms: 5000 },
        { type: 'wheel', attr: 'w', label: 'Roue', half: 5, slots: [{ label: 'A', value: 10 }, { label: 'B', value: 20 }] },
      ],
    },
  ],
});

describe('values', () => {
  it('converts between DMX and 16-bit values', () => {
    expect([to16(255), to16(0), to8(65535), to8(32768), to8(255)]).toEqual([65280, 0, 255, 128, 0]);
  });
});

describe('formatValue', () => {
  registerProfiles([test]);
  const p = getProfile('test-formats')!;
  it.each([
    ['dimmer', 65535, '100 %'],
    ['dimmer', 32768, '50 %'],
    ['pan', 65535, '540°'],
    ['pan', 32768, '270°'],
    ['tilt', 32768, '180°'],
    ['xc', to16(251), 'Ouvert (251)'],
    ['xc', to16(64), 'RGB (64)'],
    ['xc', to16(200), '200'],
    ['raw', to16(77), '77'],
    ['fn', to16(60), 'Auto'],
    ['fn', to16(20), '20'],
    ['unknown', to16(9), '9'],
    ['control', to16(9), '9'],
    ['w', to16(15), 'A / B'],
    ['w', to16(25), 'B / A'],
    ['w', to16(14), 'A'],
    ['w', to16(16), 'B'],
  ])('%s at %i shows %s', (attr, v, text) => {
    expect(formatValue(p, attr, v)).toBe(text);
  });
  it('is 15 for a value exactly between two slots: the earlier one', () => {
    const q = make('test-tie', { controls: [{ tab: 'color', controls: [{ type: 'wheel', attr: 'w', label: 'R', slots: [{ label: 'A', value: 10 }, { label: 'B', value: 20 }] }] }] });
    expect(formatValue(q, 'w', to16(15))).toBe('A');
  });
});

describe('registry', () => {
  it('never returns an action control', () => {
    const q = make('test-action', { controls: [{ tab: 'lamp', controls: [{ type: 'action', attr: 'control', label: 'Reset', value: 1, ms: 1 }] }] });
    expect(findControl(q, 'control')).toBeUndefined();
    expect(findControl(getProfile('test-formats'), 'dimmer')!.type).toBe('fader');
  });
  it('skips invalid and built-in entries and keeps the last of an id', () => {
    const before = getProfile('starway-nanokolor');
    registerProfiles([make('starway-nanokolor', { model: 'faux' }), null, { id: 3, modes: [] }, { id: 'no-modes' }, make('twice', { model: 'one' }), make('twice', { model: 'two' })]);
    registerProfiles(undefined);
    registerProfiles('pas une liste');
    expect(getProfile('starway-nanokolor')).toBe(before);
    expect(getProfile('no-modes')).toBeUndefined();
    expect(getProfile('twice')!.model).toBe('two');
  });
  it('keeps ids such as __proto__ as plain keys', () => {
    registerProfiles([make('__proto__', { model: 'proto' }), make('hasOwnProperty')]);
    expect(getProfile('__proto__')!.model).toBe('proto');
    expect(getProfile('hasOwnProperty')!.id).toBe('hasOwnProperty');
    expect(getProfile('toString')).toBeUndefined();
  });
  it('registers the nested profiles of parts', () => {
    const nested = make('nested-part');
    registerProfiles([make('with-parts', { modes: [{ id: 'a', name: '2 canaux', channels: [{ attr: 'dimmer' }, { attr: '' }], parts: [{ id: 'p', name: 'P', at: [0, 0], profile: nested }] }] })]);
    expect(getProfile('nested-part')).toBe(nested);
    expect(modeChannelCount(getProfile('with-parts'), 'a')).toBe(2);
  });
});
