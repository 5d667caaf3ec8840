import { describe, expect, it } from 'vitest';
import { defaultMatrixLook, followIds, followLabel, isTubeId, lookSummary, patternPreview, resolveFollow, rgbCss, tubeChannels, tubeFixtureId, wheelColorTable, beatsLabel, hexToBytes } from './matrix';
import type { Fixture, ShowDocument } from './show';
import { registerProfiles } from './profiles';

const fx = (id: number, x: number): Fixture => ({ id, name: `F${id}`, profile: 'shehds-spot-30w-rgb', mode: '7', universe: 1, address: 1, x, y: 0.5 });
const show: ShowDocument = { version: 1, fixtures: [fx(1, 0.9), fx(2, 0.1), fx(3, 0.5), fx(4, 0.3), fx(5, 0.7)] };

describe('tube pseudo-fixtures', () => {
  it('number tubes apart from parts', () => {
    expect(tubeFixtureId(3)).toBe(100003);
    expect([isTubeId(99999), isTubeId(100000), isTubeId(999999), isTubeId(1000000)]).toEqual([false, true, true, false]);
    expect(tubeChannels.map((c) => [c.attr, c.default, c.fine, c.intensity, c.fade])).toEqual([
      ['dimmer', 65535, false, false, true], ['red', 0, false, false, true], ['green', 0, false, false, true], ['blue', 0, false, false, true], ['mix', 0, false, false, true],
    ]);
  });
});

describe('follow', () => {
  it('resolves odd, even and all by position', () => {
    expect(followIds(show, 'odd')).toEqual([2, 3, 1]);
    expect(followIds(show, 'even')).toEqual([4, 5]);
    expect(followIds(show, 'all')).toEqual([2, 4, 3, 5, 1]);
    expect(followIds(show, 42)).toEqual([42]);
  });
  it('always sends two entries', () => {
    expect(resolveFollow(defaultMatrixLook(), show).follow).toEqual([null, null]);
    expect(resolveFollow({ ...defaultMatrixLook(), follow: ['odd', 3] }, { version: 1, fixtures: [] }).follow).toEqual([[], [3]]);
  });
  it('labels selectors', () => {
    expect([followLabel(null, show), followLabel('odd', show), followLabel('even', show), followLabel('all', show), followLabel(3, show), followLabel(77, show)])
      .toEqual(['fixe', 'les impaires', 'les paires', 'toutes les lyres', 'F3', 'une lyre']);
  });
});

describe('looks', () => {
  it('default look and texts', () => {
    expect(defaultMatrixLook('rain')).toEqual({ pattern: 'rain', colors: [[255, 0, 0], [0, 40, 255]], motion: 'still', beats: 4, size: 0.5, dir: 'right', level: 1 });
    expect(lookSummary(defaultMatrixLook())).toBe('Uni · Fixe');
    expect(lookSummary({ ...defaultMatrixLook(), pattern: 'zz' })).toBe('zz · Fixe');
    expect([beatsLabel(0.25), beatsLabel(0.5), beatsLabel(16)]).toEqual(['¼', '½', '16']);
    expect([rgbCss([1, 2, 3]), rgbCss(undefined), hexToBytes('#0028FF')]).toEqual(['rgb(1,2,3)', '#000', [0, 40, 255]]);
    expect(patternPreview('halves', [255, 0, 0], [0, 0, 255])).toBe('linear-gradient(90deg, rgb(255,0,0) 50%, rgb(0,0,255) 50%)');
    expect(patternPreview('equalizer', [1, 1, 1], [2, 2, 2]).startsWith('linear-gradient(0deg, rgb(1,1,1), rgb(2,2,2)) 2px 100% / 6px 70% no-repeat, ')).toBe(true);
  });
});

describe('wheel colour tables', () => {
  it('maps every wheel value of the beam', () => {
    const t = wheelColorTable('shehds-beam-350-17r')!;
    expect(t.length).toBe(256);
    expect(t[12]).toEqual([255, 0, 0]);
    expect(t[17]).toEqual([128, 128, 0]);
    expect(t[147]).toEqual([220, 254, 146]);
    expect(t[160]).toEqual([255, 255, 255]);
    expect(t[0]).toEqual([255, 255, 255]);
    expect(t[14]).toEqual([255, 0, 0]);
    expect(wheelColorTable('shehds-beam-350-17r')).toBe(t);
  });
  it('has none without coloured slots', () => {
    registerProfiles([{
      id: 'test-gobo-only', maker: 'T', model: 'G', kind: 'spot', source: '', defaultMode: 'm', defaults: {}, intensity: [], columns: [],
      modes: [{ id: 'm', name: '1 canal', channels: [{ attr: 'color' }] }],
      controls: [{ tab: 'color', controls: [{ type: 'wheel', attr: 'color', label: 'R', slots: [{ label: 'A', value: 10 }] }] }],
    }]);
    expect(wheelColorTable('test-gobo-only')).toBeUndefined();
    expect(wheelColorTable('shehds-spot-30w-rgb')).toBeUndefined();
    expect(wheelColorTable('inconnu')).toBeUndefined();
    const derby = wheelColorTable('gigbar-chauvet-gig-bar-derby')!;
    expect([derby[12], derby[37], derby[49], derby[50], derby[90]]).toEqual([[255, 255, 255], [255, 0, 0], [255, 0, 0], [0, 255, 0], [0, 0, 255]]);
  });
});
