// A new fixture never takes an id that something in the document still names:
// an old scene, position, calibration or effect would drive it.
import { describe, expect, it } from 'vitest';
import { addFixtures, nextFixtureId } from './patchEdits';
import { partFixtureId, type ShowDocument } from './show';

const par = (id: number) => ({ id, name: `Par ${id}`, profile: 'starway-nanokolor', mode: '5', universe: 1, address: 1 + 5 * (id - 1), x: 0.5, y: 0.5 });
const base = (extra: Partial<ShowDocument>): ShowDocument => ({ version: 1, fixtures: [par(1), par(2)], ...extra }) as ShowDocument;
const scene = (extra: object) => ({ id: 1, name: 'Lyres', fade: 0, values: {}, effects: [], ...extra });

describe('the id of a new fixture', () => {
  const cases: [string, ShowDocument, number[], number][] = [
    ['nothing else named', base({}), [], 3],
    ['a scene value of a removed fixture', base({ scenes: [scene({ values: { '6.pan': 30000 } })] }), [], 7],
    ['a scene value of a removed part', base({ scenes: [scene({ values: { [`${partFixtureId(6, 3)}.red`]: 1 } })] }), [], 7],
    ['a scene effect', base({ scenes: [scene({ effects: [{ kind: 'circle', size: 1, beats: 4, colors: [], fixtures: [2, 8] }] })] }), [], 9],
    ['a followed fixture of a scene look', base({ scenes: [scene({ matrix: { follow: [5, 'all'] } })] }), [], 6],
    ['a position', base({ positions: [null, { name: 'Pos. 2', values: { 6: { pan: 1, tilt: 2 } } }] }), [], 7],
    ['a calibration entry', base({ calibration: { 4: { panC: 1 } } }), [], 5],
    ['a zone', base({ zones: [{ id: 1, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.5, fixtures: [1, 5] }] as never }), [], 6],
    ['the programmer', base({}), [6, partFixtureId(7, 0)], 8],
    ['tubes are no fixtures', base({ scenes: [scene({ values: { '100003.red': 1 } })] }), [100_001], 3],
    ['unreadable keys count for nothing', base({ scenes: [scene({ values: { 'x.red': 1, '-4.red': 1 } })], calibration: { '2.5': {} } }), [], 3],
    ['a name just below the tubes: the lowest free id above the patch', base({ scenes: [scene({ values: { '99999.red': 1, '3.red': 1 } })] }), [], 4],
  ];
  it.each(cases)('%s', (_what, show, programmer, want) => {
    expect(nextFixtureId(show, programmer)).toBe(want);
  });

  it('numbers added fixtures upward from there and leaves the patch as it was', () => {
    const show = base({ scenes: [scene({ values: { '6.pan': 30000 } })] });
    const { show: after, ids } = addFixtures(show, [par(0), par(0)].map(({ id: _id, ...f }) => f), undefined, [9]);
    expect(ids).toEqual([10, 11]);
    expect(after.fixtures.slice(0, 2)).toEqual(show.fixtures);
    expect(after.scenes).toBe(show.scenes);
  });
});
