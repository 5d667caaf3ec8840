import { describe, expect, it } from 'vitest';
import { colorValuesFor, emitterGroups, emittersToRgb, fixtureSummary, goboPicture, mixRgb, nameColor, tabSummary, canMixColor, averageHex, rgbToHex, hexToRgb, openGoboPicture, goboPatterns } from './color';
import { getProfile, registerProfiles, to16 } from './profiles';
import type { Profile } from './profileTypes';

const near = (m: Map<string, number>) => Object.fromEntries([...m].map(([k, v]) => [k, Math.round(v * 1000) / 1000]));
const f = (id: number, profile: string) => ({ id, profile, mode: '', name: '', universe: 1, address: 1, x: 0, y: 0 });

const cmy: Profile = {
  id: 'test-cmy', maker: 'T', model: 'CMY', kind: 'spot', source: '', defaultMode: 'm', defaults: {}, intensity: [], columns: [],
  modes: [{ id: 'm', name: '3 canaux', channels: [{ attr: 'cyan' }, { attr: 'magenta' }, { attr: 'yellow' }] }],
  controls: [{ tab: 'color', controls: ['cyan', 'magenta', 'yellow'].map((a) => ({ type: 'fader', attr: a, label: a, display: 'percent' as const })) }],
};
registerProfiles([cmy]);

describe('mixing', () => {
  it('mixes at full saturation with white and amber', () => {
    expect(near(mixRgb(['red', 'green', 'blue', 'white', 'amber'], 1, 0.42, 0))).toEqual({ red: 0.19, green: 0, blue: 0, white: 0, amber: 1 });
    expect(near(mixRgb(['red', 'green', 'blue'], 1, 0.42, 0))).toEqual({ red: 1, green: 0.42, blue: 0 });
    expect(near(mixRgb(['red', 'green', 'blue', 'white', 'uv'], 0, 0, 0))).toEqual({ red: 0, green: 0, blue: 0, white: 0, uv: 0 });
    expect(near(mixRgb(['red', 'green', 'blue', 'uv'], 0.5, 0, 1))).toEqual({ red: 0.5, green: 0, blue: 1, uv: 0.35 });
  });
  it('finds prefixed and suffixed emitter groups', () => {
    const bee = getProfile('mini740-pixel-bee')!;
    expect(emitterGroups(bee).map((g) => Object.fromEntries(g))).toEqual([{ red: 'bgRed', green: 'bgGreen', blue: 'bgBlue', white: 'bgWhite' }]);
    const varied = getProfile('gigbar-varied-ms-es6-gig-bar-move-combined-effect-light')!;
    expect(emitterGroups(varied).map((g) => g.get('red'))).toEqual(['1ParRed', '2ParRed', '3ParRed', '4ParRed', '1LedRed', '2LedRed']);
    expect(canMixColor(varied)).toBe(true);
  });
  it('turns a colour into values for wheels, mixers and CMY', () => {
    expect(Object.fromEntries(colorValuesFor(getProfile('shehds-beam-350-17r'), '#FF1010')!)).toEqual({ color: to16(12), rainbow: 0 });
    const bee = Object.fromEntries(colorValuesFor(getProfile('mini740-pixel-bee'), '#FF6A00')!);
    expect([bee.red, bee.green, bee.blue, bee.white, bee.bgRed, bee.bgWhite]).toEqual([65535, Math.round((0x6a / 255) * 65535), 0, 0, 65535, 0]);
    expect(Object.fromEntries(colorValuesFor(getProfile('test-cmy'), '#FF0000')!)).toEqual({ cyan: 0, magenta: 65535, yellow: 65535 });
    expect(colorValuesFor(getProfile('gigbar-chauvet-gig-bar-laser'), '#FF0000')).toBeUndefined();
  });
});

describe('naming and summaries', () => {
  it('names colours near the table only', () => {
    expect(nameColor('#FE0000')).toBe('Rouge');
    expect(nameColor('#808080')).toBeUndefined();
    expect(emittersToRgb({ white: 1 })).toBe('#FFFFFF');
    expect(emittersToRgb({ red: 1, white: 1 })).toBe('#FF8080');
    expect(emittersToRgb({})).toBe('#000000');
    expect([rgbToHex(1.2, -1, 0.5), averageHex('#FF0000', '#00FF00'), hexToRgb('#FF0000')]).toEqual(['#FF0080', '#808000', [1, 0, 0]]);
  });
  it('summarises additive, subtractive and wheel fixtures', () => {
    const spot = f(1, 'shehds-spot-30w-rgb');
    expect(fixtureSummary(spot, {})).toEqual({ hex: '#FFFFFF', css: '#FFFFFF', label: 'Blanc' });
    expect(fixtureSummary(spot, { '1.red': 0, '1.green': 0, '1.blue': 0 })).toEqual({ hex: '#2A2A30', css: '#2A2A30', label: 'Noir' });
    expect(fixtureSummary(spot, { '1.red': 65535, '1.green': 65535, '1.blue': 30000 }).label).toBe('Mélange');
    expect(fixtureSummary(f(2, 'test-cmy'), { '2.cyan': 65535, '2.magenta': 65535, '2.yellow': 0 })).toEqual({ hex: '#0000FF', css: '#0000FF', label: 'Bleu' });
    expect(fixtureSummary(f(2, 'test-cmy'), { '2.cyan': 30000, '2.magenta': 0, '2.yellow': 45000 })).toEqual({ hex: '#8AFF50', css: '#8AFF50', label: 'Trichromie' });
    const beam = f(3, 'shehds-beam-350-17r');
    expect(fixtureSummary(beam, {})).toEqual({ hex: '#FFFFFF', css: '#FFFFFF', label: 'Blanc' });
    expect(fixtureSummary(beam, { '3.color': to16(17) })).toEqual({ hex: '#808000', css: 'linear-gradient(90deg, #FF0000 0 50%, #00FF00 50% 100%)', label: 'Rouge / Vert' });
    expect(fixtureSummary(beam, { '3.rainbow': to16(200) }).label).toBe('Arc-en-ciel');
    expect(fixtureSummary(beam, { '3.color': to16(160) })).toEqual({ hex: '#FFE2B0', css: '#FFE2B0', label: 'Rotation ↻' });
    expect(fixtureSummary(f(4, 'inconnu'), {})).toEqual({ hex: '#FFF3DC', css: '#FFF3DC', label: '' });
  });
  it('draws gobos', () => {
    expect(goboPicture(undefined, 3)).toBe(openGoboPicture);
    expect(goboPicture({ label: 'Ouvert', value: 2 }, 0)).toBe(openGoboPicture);
    expect(goboPicture({ label: 'Gobo 1', value: 7 }, 1)).toBe(goboPatterns[0]);
    expect(goboPicture({ label: 'Gobo 14', value: 7 }, 14)).toBe(goboPatterns[0]);
  });
  it('writes tab summaries', () => {
    const beam = getProfile('shehds-beam-350-17r')!;
    const b = f(5, beam.id);
    expect(tabSummary(beam, b, { '5.dimmer': 32768 }, 'intensity')).toBe('50 % · ouvert');
    expect(tabSummary(beam, b, { '5.prism1': to16(200), '5.frost': to16(200) }, 'beam')).toBe('Prisme 1 · frost · focus 50 %');
    expect(tabSummary(beam, b, {}, 'position')).toBe('270° / 135°');
    const bar = getProfile('lib-chauvet-gigbar~20~par1')!;
    const p = f(6, bar.id);
    expect(tabSummary(bar, p, {}, 'special')).toBe('');
    expect(tabSummary(bar, p, { '6.xControl': 0 }, 'special')).toBe('1 réglé');
    const varied = getProfile('gigbar-varied-ms-es6-gig-bar-move-combined-effect-light')!;
    const v = f(7, varied.id);
    expect(tabSummary(varied, v, { '7.xProgram': 0, '7.xSound': 1, '7.xReset': 2, '7.dimmer': 5 }, 'special')).toBe('3 réglés');
  });
});
