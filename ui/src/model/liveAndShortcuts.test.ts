import { describe, expect, it } from 'vitest';
import { guessLiveKind, liveExecutors, moveGlyph, sceneSwatch, shortSceneNames } from './liveCards';
import { describeTarget, displayKey, keyName, keyOfTarget } from './shortcuts';
import { setShortcut } from './sceneEdits';
import type { Scene, ShowDocument } from './show';

const scene = (id: number, values: Record<string, number>, extra: Partial<Scene> = {}): Scene =>
  ({ id, name: `S${id}`, fade: 0, values, effects: [], ...extra }) as Scene;
const circle = (kind = 'circle') => [{ kind, fixtures: [1], beats: 4, size: 1 }] as Scene['effects'];

describe('kind of a live card', () => {
  it.each([
    ['no scene', [], 'list'],
    ['one scene of dimmer and strobe', [scene(1, { '1.dimmer': 10, '1.strobe': 5 })], 'dimmer'],
    ['one dimmer scene with a light effect', [scene(1, { '1.dimmer': 10 }, { effects: circle('pulse') })], 'list'],
    ['one scene with a pan', [scene(1, { '1.pan': 10, '1.red': 1 })], 'move'],
    ['one scene with a look only', [scene(1, {}, { matrix: { pattern: 'solid' } as never })], 'color'],
    ['scenes differing only in colour, sharing positions', [scene(1, { '1.red': 1, '1.pan': 5 }), scene(2, { '1.red': 9, '1.pan': 5 })], 'color'],
    ['scenes differing in pan and colour', [scene(1, { '1.red': 1, '1.pan': 5 }), scene(2, { '1.red': 9, '1.pan': 6 })], 'move'],
    ['same values, a different circle', [scene(1, { '1.dimmer': 5 }), scene(2, { '1.dimmer': 5 }, { effects: circle() })], 'move'],
    ['differing only in dimmer', [scene(1, { '1.dimmer': 5 }), scene(2, { '1.dimmer': 9 })], 'dimmer'],
    ['a key missing from one scene counts as a difference', [scene(1, { '1.dimmer': 5 }), scene(2, {})], 'dimmer'],
    ['differing only in their look', [scene(1, {}, { matrix: { pattern: 'a' } as never }), scene(2, {}, { matrix: { pattern: 'b' } as never })], 'color'],
    ['differing in a light effect', [scene(1, { '1.dimmer': 5 }), scene(2, { '1.dimmer': 5 }, { effects: circle('chase') })], 'list'],
  ] as const)('%s: %s', (_name, scenes, kind) => {
    expect(guessLiveKind(scenes as unknown as Scene[])).toBe(kind);
  });

  it('shows short names without the shared first and last parts', () => {
    expect(shortSceneNames(['Ambiance · Rouge · Scène', 'Ambiance · Bleu · Scène', 'Ambiance · Vert · Scène'])).toEqual(['Rouge', 'Bleu', 'Vert']);
    expect(shortSceneNames(['Couleur · Rouge', 'Couleur · Bleu'])).toEqual(['Rouge', 'Bleu']);
    expect(shortSceneNames(['Net', 'Large'])).toEqual(['Net', 'Large']);
    expect(shortSceneNames(['Seule · x'])).toEqual(['Seule · x']);
    expect(shortSceneNames(['A · B', 'A · B'])).toEqual(['A', 'A']);
  });

  it('draws swatches and glyphs', () => {
    expect(sceneSwatch([])).toBeNull();
    expect(sceneSwatch(['#FF0000'])).toBe('#FF0000');
    expect(sceneSwatch(['#FF0000', '#0000FF'])).toBe('linear-gradient(90deg, #FF0000 0.00% 50.00%, #0000FF 50.00% 100.00%)');
    expect(moveGlyph(scene(1, { '1.pan': 3 }))).toBe('◎');
    expect(moveGlyph(scene(1, { '1.pan': 3 }, { effects: circle('eight') }))).toBe('∞');
    expect(moveGlyph(scene(1, {}))).toBe('');
  });

  it('gives a card only to executors with a cue naming a scene', () => {
    const show = {
      version: 1, fixtures: [], scenes: [scene(1, {})],
      executors: [{ id: 3, name: '', cues: [1] }, { id: 1, name: '', cues: [9] }, { id: 2, name: '', cues: [9, 1] }],
    } as ShowDocument;
    expect(liveExecutors(show).map((e) => e.id)).toEqual([2, 3]);
  });
});

describe('key names', () => {
  it.each([
    [{ key: 'a', code: 'KeyA' }, 'A'],
    [{ key: 'A', code: 'KeyA', shiftKey: true }, 'A'],
    [{ key: '%', code: 'Digit5', shiftKey: true }, '%'],
    [{ key: 'F5', code: 'F5' }, 'F5'],
    [{ key: 'F5', code: 'F5', shiftKey: true }, 'Maj+F5'],
    [{ key: '5', code: 'Numpad5' }, 'Pavé 5'],
    [{ key: 'Enter', code: 'NumpadEnter' }, 'Pavé Enter'],
    [{ key: ' ', code: 'Space' }, null],
    [{ key: 'Tab', code: 'Tab' }, null],
    [{ key: 'Escape', code: 'Escape' }, null],
    [{ key: 'Delete', code: 'Delete' }, null],
    [{ key: 'k', code: 'KeyK', ctrlKey: true }, null],
    [{ key: 'k', code: 'KeyK', metaKey: true }, null],
    [{ key: 'k', code: 'KeyK', altKey: true }, null],
  ])('%o is %s', (e, name) => {
    expect(keyName(e)).toBe(name);
  });

  it('shows arrows and named keys in French', () => {
    expect(['ArrowUp', 'Enter', 'PageDown', 'Home', 'F1'].map(displayKey)).toEqual(['↑', 'Entrée', 'Pg↓', 'Début', 'F1']);
  });
});

describe('target descriptions', () => {
  const show = {
    version: 1, fixtures: [], scenes: [scene(1, {}, { name: 'Rouge' })],
    executors: [{ id: 2, name: 'Couleurs', cues: [9, 1] }, { id: 3, name: '', cues: [] }],
  } as ShowDocument;
  it.each([
    ['cue:2:0', 'Couleurs › Rouge'],
    ['cue:2:4', 'Couleurs › scène 5'],
    ['cue:7:0', 'Exécuteur 7 › scène 1'],
    ['exec:3:go', 'Exécuteur 3 · GO'],
    ['exec:2:stop', 'Couleurs · couper'],
    ['exec:2:flash', 'Couleurs · flash (stop s\'il joue)'],
    ['pool:color:Rouge', 'Couleur Rouge'],
    ['pool:position:0', 'Position 1'],
    ['pool:group:Lyres', 'Groupe Lyres'],
    ['pool:effect:circle', 'Effet circle'],
    ['master:go', 'Grand GO'],
    ['tap', 'TAP (tempo)'],
    ['blackout', 'Blackout'],
    ['autre', 'autre'],
  ])('%s reads %s', (target, text) => {
    expect(describeTarget(show, target)).toBe(text);
  });

  it('one key per target and one target per key', () => {
    let doc = setShortcut(show, 'F2', 'blackout');
    doc = setShortcut(doc, 'F1', 'blackout');
    expect(doc.shortcuts).toEqual({ F1: 'blackout' });
    doc = setShortcut(doc, 'F1', 'tap');
    expect(doc.shortcuts).toEqual({ F1: 'tap' });
    expect(keyOfTarget(doc, 'tap')).toBe('F1');
    expect(keyOfTarget(doc, 'blackout')).toBeUndefined();
  });
});
