import { describe, expect, it } from 'vitest';
import type { AimFixture } from '../api/types';
import { defaultPlan, type Plan } from './plan';
import { registerProfiles } from './profiles';
import type { Fixture, FixtureEntry } from './show';
import {
  bandSelection, barCentre, beamLengthOffFloor, dragStarted, markStyle, movePreview, pickIds, skyBeam, skyEffectGlyph,
  skyGeometry, skyHeaderText, MIN_NAME_PX, nameDyAt, skyLabelStyleAt,
} from './sky';

const plan = defaultPlan as Plan;
const geo = skyGeometry(plan);

registerProfiles([
  {
    id: 'test-zoom-wash', maker: 'Test', model: 'Zoom', kind: 'wash', source: '', defaultMode: 'm', defaults: {}, intensity: ['dimmer'],
    modes: [{ id: 'm', name: 'm', channels: [{ attr: 'dimmer' }, { attr: 'zoom' }] }], controls: [], columns: [],
  },
  {
    id: 'test-fog', maker: 'Test', model: 'Fog', kind: 'fog', source: '', defaultMode: 'm', defaults: {}, intensity: [],
    modes: [{ id: 'm', name: 'm', channels: [{ attr: 'fog' }] }], columns: [],
    controls: [{ tab: 'fx', controls: [{ type: 'fader', attr: 'fog', label: 'Fumée' }] }],
  },
]);

const fx = (id: number, profile: string, mode: string, extra: Partial<Fixture> = {}): Fixture => ({
  id, name: `F${id}`, profile, mode, universe: 1, address: 1, x: 0.5, y: 0.5, ...extra,
});
const par = fx(1, 'starway-nanokolor', '4');
const par6 = fx(2, 'starway-nanokolor', '6');
const spot = fx(3, 'shehds-spot-30w-rgb', '7');
const head = fx(4, 'shehds-beam-350-17r', '16');
const strobe = fx(5, 'gigbar-chauvet-gig-bar-strobe', '1');
const fog = fx(6, 'test-fog', 'm');

// A head hanging at the room's centre, 3 m up, pan and tilt both 360° so
// that any beam angle has a tilt value: tilt = (0.5 + α / 360) × 65535.
const aim: AimFixture = {
  id: 4, x: 7.5, y: 4.5, h: 3, panDeg: 360, tiltDeg: 360, panOff: 0, tiltOff: 0, panSign: 1, tiltSign: 1, panRef: 0,
  calibrated: true, measured: false, window: [0, 0, 0, 0],
};
const tiltFor = (alpha: number) => (0.5 + alpha / 360) * 65535;

const beamOf = (f: FixtureEntry, values: Record<string, number>, level = 1, a?: AimFixture) =>
  skyBeam(f, { x: f.x, y: f.y }, values, level, a, plan, geo);
const lengthOf = (pts: number[]) => Math.hypot((pts[2] + pts[4]) / 2 - pts[0], (pts[3] + pts[5]) / 2 - pts[1]);
const halfWidth = (pts: number[]) => Math.hypot(pts[2] - pts[4], pts[3] - pts[5]) / 2;

describe('skyGeometry', () => {
  it.each([
    [20, 10, 500, 50],
    [15, 9, 600, 1000 / 15],
  ])('a room of %d × %d m gives a view %d units high, %d units to the metre', (w, d, H, unit) => {
    const g = skyGeometry({ w, d, items: [] });
    expect(g.H).toBeCloseTo(H, 9);
    expect(g.unit).toBeCloseTo(unit, 9);
  });
});

describe('skyBeam', () => {
  it.each([
    ['a par without strobe channel, full', par, { '1.dimmer': 65535 }, 1, true],
    ['a par at dimmer 0', par, {}, 1, false],
    ['a par under a grand master of 0', par, { '1.dimmer': 65535 }, 0, false],
    ['a par at exactly 1 % after the master', par, { '1.dimmer': 65535 }, 0.01, false],
    ['a par whose strobe 0 reads "Sans"', par6, { '2.dimmer': 65535, '2.strobe': 0 }, 1, true],
    ['a par whose strobe 0 reads "Ouvert"', spot, { '3.dimmer': 65535 }, 1, true],
    ['a head whose shutter reads "Fermé" at 1', head, { '4.dimmer': 65535, '4.strobe': 256 }, 1, false],
    ['a head with the shutter at 3 (closed, nearest "Fermé")', head, { '4.dimmer': 65535, '4.strobe': 3 * 256 }, 1, false],
    ['a head with the shutter strobing at 4', head, { '4.dimmer': 65535, '4.strobe': 4 * 256 }, 1, true],
    ['a strobe (drawn as a glyph)', strobe, { '5.dimmer': 65535 }, 1, false],
  ])('%s: beam %s', (_, f, values, level, drawn) => {
    expect(beamOf(f, values, level) !== null).toBe(drawn);
  });

  it('a fixture without pan and tilt shines 40 units along its facing, 4 units wide at the end', () => {
    const b = beamOf(par, { '1.dimmer': 65535 })!;
    expect(b.pts).toEqual([500, 300, 496, 340, 504, 340]);
    expect(b.opacity).toBeCloseTo(0.75, 9);
    const right = beamOf({ ...par, mount: { face: 'right' } }, { '1.dimmer': 65535 })!;
    expect(right.pts[2]).toBeCloseTo(540, 9);
    expect(right.pts[3]).toBeCloseTo(304, 9);
  });

  it('opacity follows intensity and master', () => {
    expect(beamOf(par, { '1.dimmer': 32768 }, 0.5)!.opacity).toBeCloseTo(0.15 + 0.6 * (32768 / 65535) * 0.5, 9);
  });

  it('zoom widens the far end from 4 to 30 units', () => {
    const w = fx(7, 'test-zoom-wash', 'm');
    expect(halfWidth(beamOf(w, { '7.dimmer': 65535 })!.pts)).toBeCloseTo(4, 9);
    expect(halfWidth(beamOf(w, { '7.dimmer': 65535, '7.zoom': 65535 })!.pts)).toBeCloseTo(30, 9);
  });

  it.each([
    ['straight up (α 180)', 180, 60],
    ['horizontal (α 90)', 90, 560],
    ['135° from down', 135, 60 + 500 * 0.5],
    ['85° from down, just off the floor', 85, 60 + 500 * (1 - 5 / 90)],
  ])('a head pointing %s is drawn %d units long', (_, alpha, len) => {
    const b = beamOf(head, { '4.dimmer': 65535, '4.tilt': tiltFor(alpha), '4.pan': 32767.5 }, 1, aim)!;
    expect(lengthOf(b.pts)).toBeCloseTo(len, 6);
    expect(beamLengthOffFloor(alpha)).toBeCloseTo(len, 9);
  });

  it.each([
    ['straight down', 0, 0],
    ['nearly straight down, zoomed wide', 1, 65535],
  ])('a head pointing %s draws its spot around the mark, the beam half width plus 14 units across', (_, alpha, zoom) => {
    const w = { ...head, profile: 'mini740-pixel-bee', mode: '23' };
    const f = alpha === 0 ? head : w;
    const values = { [`${f.id}.dimmer`]: 65535, [`${f.id}.tilt`]: tiltFor(alpha), [`${f.id}.pan`]: 32767.5, [`${f.id}.zoom`]: zoom };
    const b = beamOf(f, values, 1, aim)!;
    const end = { x: 500, y: 300 + 3 * Math.tan((alpha * Math.PI) / 180) * geo.unit };
    const r = (f === head ? 4 : 30) + 14;
    expect(b.pts.length).toBe(48);
    for (let k = 0; k < b.pts.length; k += 2) expect(Math.hypot(b.pts[k] - end.x, b.pts[k + 1] - end.y)).toBeCloseTo(r, 6);
  });

  it.each([30, 60, 83.999])('a head %d° from straight down ends on its floor point', (alpha) => {
    const b = beamOf(head, { '4.dimmer': 65535, '4.tilt': tiltFor(alpha), '4.pan': 32767.5 }, 1, aim)!;
    const r = 3 * Math.tan((alpha * Math.PI) / 180);
    const end = { x: (b.pts[2] + b.pts[4]) / 2, y: (b.pts[3] + b.pts[5]) / 2 };
    expect(end.x).toBeCloseTo(500, 6);
    expect(end.y).toBeCloseTo(300 + r * geo.unit, 6);
  });
});

describe('skyEffectGlyph', () => {
  it('a strobe flashes a white disc growing with its level; nothing at master 0', () => {
    const g = skyEffectGlyph(strobe, strobe, { '5.dimmer': 65535 }, 1, 0, geo);
    expect(g).toMatchObject({ type: 'flash', fill: '#FFFFFF', r: 36 });
    expect(skyEffectGlyph(strobe, strobe, { '5.dimmer': 65535 }, 0, 0, geo)).toBeNull();
  });
  it('a fog cloud shows whatever the master, and drifts with time', () => {
    const a = skyEffectGlyph(fog, fog, { '6.fog': 65535 }, 0, 0, geo);
    expect(a?.type).toBe('fog');
    const b = skyEffectGlyph(fog, fog, { '6.fog': 65535 }, 0, 0.5, geo);
    expect(a && a.type === 'fog' && b && b.type === 'fog' && a.discs[0].cy !== b.discs[0].cy).toBe(true);
    expect(skyEffectGlyph(fog, fog, {}, 1, 0, geo)).toBeNull();
  });
  it('pars have no glyph', () => {
    expect(skyEffectGlyph(par, par, { '1.dimmer': 65535 }, 1, 0, geo)).toBeNull();
  });
});

describe('marks, bars and selection', () => {
  it.each([
    ['laser', 'diamond', '#19D14A'],
    ['strobe', 'box', '#FFFFFF'],
    ['fog', 'box', '#c9c5d6'],
    ['effect', 'dashed', '#9D9A92'],
    ['par', 'circle', '#9D9A92'],
    [undefined, 'circle', '#9D9A92'],
  ])('a %s mark is a %s with a %s dot', (kind, shape, dot) => {
    expect(markStyle(kind)).toMatchObject({ shape, dot });
  });

  const bar = fx(10, 'x', 'm', { x: 0.5, y: 0.5 });
  const part = (id: number, x: number): FixtureEntry => ({ ...fx(id, 'x', 'm', { x, y: 0.5 }), parent: 10, part: `p${id}` });
  const parts = [part(1000640, 0.45), part(1000641, 0.55)];

  it('a bar moves with the first of its parts that has a preview', () => {
    expect(barCentre(bar, parts, null)).toEqual({ x: 0.5, y: 0.5 });
    const moved = barCentre(bar, parts, new Map([[1000641, { x: 0.65, y: 0.6 }]]));
    expect(moved.x).toBeCloseTo(0.6, 9);
    expect(moved.y).toBeCloseTo(0.6, 9);
  });

  it('a band that catches one part selects every part of its fixture, edges included', () => {
    const entries = [fx(1, 'x', 'm', { x: 0.2, y: 0.2 }), fx(2, 'x', 'm', { x: 0.8, y: 0.8 }), ...parts];
    expect(bandSelection(entries, { x0: 0.1, y0: 0.1, x1: 0.5, y1: 0.5 })).toEqual([1, 1000640, 1000641]);
    expect(bandSelection(entries, { x0: 0.8, y0: 0.8, x1: 0.9, y1: 0.9 })).toEqual([2]);
    expect(bandSelection(entries, { x0: 0.7, y0: 0.9, x1: 0.6, y1: 0.3 })).toEqual([]);
  });

  it('picks the 2nd and 4th as "Pairs", the 1st, 3rd and 5th as "Impairs"', () => {
    const five = [1, 2, 3, 4, 5].map((id) => ({ id }));
    expect(pickIds(five, 'even')).toEqual([2, 4]);
    expect(pickIds(five, 'odd')).toEqual([1, 3, 5]);
    expect(pickIds(five, 'all')).toEqual([1, 2, 3, 4, 5]);
  });

  it.each([
    [0, 0, '0 appareil'],
    [1, 0, '1 appareil'],
    [3, 1, '3 appareils · 1 sélectionné'],
    [3, 7, '3 appareils · 7 sélectionnés'],
  ])('%d fixtures, %d selected: "%s"', (n, k, text) => {
    expect(skyHeaderText(n, k)).toBe(text);
  });

  it('a drag starts at 5 view units', () => {
    expect(dragStarted(0.5, 0.5, 0.5 + 4.9 / 1000, 0.5, geo)).toBe(false);
    expect(dragStarted(0.5, 0.5, 0.5, 0.5 + 5.001 / geo.H, geo)).toBe(true);
  });

  it('dragged fixtures stop 2 % inside the room', () => {
    const p = movePreview(new Map([[1, { x: 0.9, y: 0.1 }], [2, { x: 0.5, y: 0.5 }]]), 0.3, -0.3);
    expect(p.get(1)).toEqual({ x: 0.98, y: 0.02 });
    expect(p.get(2)!.x).toBeCloseTo(0.8, 9);
  });
});

describe('sky labels at the size drawn', () => {
  it.each([
    // Not yet measured, or drawn large enough: the usual sizes.
    [0, 12, 13],
    [1, 12, 13],
    // Drawn at 0.6 px a unit: 15 units make the 9 px asked for.
    [0.6, 15, 15],
  ])('at %d px a unit: names %d, points %d', (px, name, point) => {
    const st = skyLabelStyleAt(px);
    expect(st.nameSize).toBeCloseTo(name, 6);
    expect(st.pointSize).toBeCloseTo(point, 6);
    if (px) expect(st.nameSize * px).toBeGreaterThanOrEqual(MIN_NAME_PX - 1e-9);
  });

  it('a grown name moves down as much as its text grew, so its top stays clear of the mark', () => {
    const st = skyLabelStyleAt(0.6);
    expect(nameDyAt(26, st) - 0.95 * st.nameSize).toBeCloseTo(26 - 0.95 * 12, 6);
    expect(st.step / st.nameSize).toBeCloseTo(15 / 12, 6);
  });
});
