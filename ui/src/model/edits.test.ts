// The document edits never touch the document they are given: the stores
// compare by identity, so an edit in place would go unseen.
import { describe, expect, it } from 'vitest';
import * as patch from './patchEdits';
import * as room from './planEdits';
import * as scenes from './sceneEdits';
import * as prog from './programmerEdits';
import { copyDefaultPlan } from './plan';
import { expandFixtures, type ShowDocument } from './show';

const HEAD = { profile: 'shehds-beam-350-17r', mode: '16' };
const PAR = { profile: 'starway-nanokolor', mode: '4' };
const fixture = (id: number, kind: typeof HEAD, x: number) =>
  ({ id, name: `F${id}`, ...kind, universe: 0, address: 1 + 20 * (id - 1), x, y: 0.4, mount: { hang: 'down' as const } });

function deepFreeze<T>(v: T): T {
  if (v && typeof v === 'object') {
    Object.freeze(v);
    for (const x of Object.values(v)) deepFreeze(x);
  }
  return v;
}

function richShow(): ShowDocument {
  const plan = copyDefaultPlan();
  plan.items = [{ id: 1, kind: 'truss', shape: 'line', name: 'Pont 1', x: 5, y: 2, w: 6, d: 0.3, rot: 0 } as never];
  return {
    version: 1,
    name: 'Essai',
    fixtures: [fixture(1, HEAD, 0.3), fixture(2, PAR, 0.2), { ...fixture(3, HEAD, 0.6), mount: { on: 1 } }],
    plan,
    points: [{ id: 1, name: 'Centre', x: 0.5, y: 0.72 }, { id: 2, name: 'Bar', x: 0.8, y: 0.5 }],
    zones: [{ id: 1, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.6, fixtures: [1, 2] }],
    scenes: [{ id: 1, name: 'Rouge', fade: 0, values: { '1.dimmer': 65535 }, effects: [{ kind: 'circle', fixtures: [1], beats: 4, size: 1 }] }],
    executors: [{ id: 1, name: '', cues: [1] }, { id: 2, name: '', cues: [] }],
    positions: [{ name: 'Pos. 1', values: { 1: { pan: 10, tilt: 20 } } }],
    shortcuts: { a: { kind: 'exec', id: 1 } },
    calibration: { 1: { panC: 1, tiltC: 2, calX: 0.5, calY: 0.5, window: { pan: [0, 1] } } },
  } as unknown as ShowDocument;
}

const look = { values: { '1.dimmer': 100 }, effects: [{ kind: 'pulse', fixtures: [1], beats: 2, size: 1 }], matrix: null } as unknown as scenes.ProgrammerLook;

const edits: [string, (s: ShowDocument) => unknown][] = [
  ['setShowInfo', (s) => patch.setShowInfo(s, { name: ' ', notes: '' })],
  ['addFixtures', (s) => patch.addFixtures(s, [{ ...fixture(9, PAR, 0.1) }])],
  ['updateFixture', (s) => patch.updateFixture(s, 2, { name: 'Par' })],
  ['removeFixtures', (s) => patch.removeFixtures(s, [1])],
  ['setAutoUse', (s) => patch.setAutoUse(s, [1, 2], ['color'])],
  ['moveFixtures', (s) => room.moveFixtures(s, { 1: { x: 0.9, y: 0.9 } })],
  ['setMount', (s) => room.setMount(s, 1, { hang: 'up' })],
  ['movePoint', (s) => room.movePoint(s, 2, 0.1, 0.1)],
  ['addZone', (s) => room.addZone(s)],
  ['setZoneOf', (s) => room.setZoneOf(s, [3], 1)],
  ['removeZone', (s) => room.removeZone(s, 1)],
  ['setRoom', (s) => room.setRoom(s, 20, 9)],
  ['updateItem', (s) => room.updateItem(s, 1, { x: 7 })],
  ['removeItem', (s) => room.removeItem(s, 1)],
  ['duplicateItem', (s) => room.duplicateItem(s, 1, true)],
  ['recallPlan', (s) => room.recallPlan(s, { name: 'Salle', plan: s.plan!, fixtures: [{ name: 'F1', x: 0.1, y: 0.1 }], points: [], zones: [] } as never)],
  ['calibrateCenter', (s) => room.calibrateCenter(s, {}, [1, 3])],
  ['setCalib', (s) => room.setCalib(s, [1], { panC: undefined })],
  ['clearCalib', (s) => room.clearCalib(s, [1])],
  ['recordScene', (s) => scenes.recordScene(s, look, { name: 'R', fade: 1, exec: 2, replace: 1 })],
  ['updateScene', (s) => scenes.updateScene(s, 1, { swatch: undefined, name: 'x' })],
  ['deleteScene', (s) => scenes.deleteScene(s, 1)],
  ['duplicateScene', (s) => scenes.duplicateScene(s, 1)],
  ['addToExec', (s) => scenes.addToExec(s, 2, 1)],
  ['moveInExec', (s) => scenes.moveInExec(s, 1, 0, 1)],
  ['swapExecutors', (s) => scenes.swapExecutors(s, 1, 2)],
  ['removeLastExecutor', (s) => scenes.removeLastExecutor(s)],
  ['clearAllExecutors', (s) => scenes.clearAllExecutors(s)],
  ['buildExecutor', (s) => scenes.buildExecutor(s, expandFixtures(s), {}, { kind: 'effect', items: [{ name: 'Cercle', effect: 'circle' }], title: 'Effets', group: 'Tous' })],
  ['recordPosition', (s) => scenes.recordPosition(s, expandFixtures(s), {}, 3)],
  ['deletePosition', (s) => scenes.deletePosition(s, 0)],
  ['setShortcut', (s) => scenes.setShortcut(s, 'b', { kind: 'exec', id: 1 })],
  ['clearShortcutOf', (s) => scenes.clearShortcutOf(s, { kind: 'exec', id: 1 })],
];

describe('document edits', () => {
  it.each(edits)('%s leaves the given document as it was', (_name, edit) => {
    const before = richShow();
    const frozen = deepFreeze(richShow());
    const out = edit(frozen);
    expect(frozen).toEqual(before);
    expect(out).not.toBe(frozen);
  });

  it('programmer edits leave the given values and effects as they were', () => {
    const values = deepFreeze({ '1.pan': 100, '1.aim': 2 });
    const effects = deepFreeze([{ kind: 'circle', fixtures: [1, 3], beats: 4, size: 1 }]);
    const show = deepFreeze(richShow());
    expect(prog.setValueIn(values, show, [1, 2], 'aim', 1)!.changes).toEqual([
      { fixture: 1, attr: 'aim', value: 1 },
      { fixture: 1, attr: 'pan', value: null },
    ]);
    expect(prog.setValuesIn(values, { 1: { tilt: 5 } }).values).toEqual({ '1.pan': 100, '1.tilt': 5 });
    expect(prog.clearFixturesIn(values, effects as never, [1]).effects).toEqual([{ kind: 'circle', fixtures: [3], beats: 4, size: 1 }]);
    expect(prog.toggleEffectIn(effects as never, expandFixtures(show).filter((e) => e.id !== 2), 'circle')!.result).toBe('off');
    expect(values).toEqual({ '1.pan': 100, '1.aim': 2 });
  });
});
