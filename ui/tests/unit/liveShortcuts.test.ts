// Playing user shortcuts and assigning them, against the stores and a
// recording client; and a run of the automatic programming from its dialog.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { useShowStore } from '../../src/stores/showStore';
import { useUiStore } from '../../src/stores/uiStore';
import { useEngineStore } from '../../src/stores/engineStore';
import { runShortcut, SHORTCUT_HOLDER, shortcutKeyDown, shortcutKeyUp } from '../../src/components/userShortcuts';
import { isFlashHeld, releaseHeldFlashes } from '../../src/components/flashHold';
import { runAutoProgram } from '../../src/components/autoRun';
import { autoDialogView, runQuestion, summaryRows, usesText } from '../../src/model/autoDialog';
import { defaultAutoOptions } from '../../src/model/autoProgram';
import type { ShowDocument } from '../../src/model/show';
import type { Status } from '../../src/api/types';

const initialUi = useUiStore.getState();
const initialEngine = useEngineStore.getState();
const initialShow = useShowStore.getState();
let rec = recordingClient();

function key(k: string, extra: Partial<KeyboardEvent> = {}) {
  const e = { key: k, code: k.length === 1 ? `Key${k.toUpperCase()}` : k, repeat: false, target: null, prevented: false,
    preventDefault() { this.prevented = true; }, stopImmediatePropagation() {}, ...extra };
  return e as unknown as KeyboardEvent & { prevented: boolean };
}
const status = (executors: { id: number; active: boolean; current: number | null }[]): Status =>
  ({ executors: executors.map((e) => ({ ...e, next: null, progress: 1, level: 0, out: 0 })) }) as unknown as Status;

beforeEach(() => {
  releaseHeldFlashes();
  rec = recordingClient();
  setApi(rec.client);
  useUiStore.setState({ ...initialUi }, true);
    useEngineStore.setState({ ...initialEngine }, true);
  useShowStore.setState({ ...initialShow, loaded: false }, true);
  useShowStore.setState({ tubeCount: 0 });
});

describe('playing shortcuts', () => {
  beforeEach(() => {
    useShowStore.setState({ show: { version: 1, fixtures: [], shortcuts: { F: 'exec:4:flash', G: 'cue:2:1', B: 'blackout' } } });
  });

  it('holds a flash on a stopped executor while the key is down, once despite repeats', () => {
    shortcutKeyDown(key('f'));
    shortcutKeyDown(key('f', { repeat: true }));
    expect(isFlashHeld(4, SHORTCUT_HOLDER)).toBe(true);
    shortcutKeyUp(key('f'));
    expect(rec.calls).toEqual([{ name: 'execFlash', args: [4, true] }, { name: 'execFlash', args: [4, false] }]);
    expect(isFlashHeld(4)).toBe(false);
  });

  it('stops a playing executor instead of flashing it', () => {
    useEngineStore.setState({ status: status([{ id: 4, active: true, current: 0 }]) });
    shortcutKeyDown(key('f'));
    shortcutKeyUp(key('f'));
    expect(rec.names()).toEqual(['execRelease']);
  });

  it('lets go of every held flash when the window loses focus', () => {
    runShortcut('exec:4:flash', true);
    runShortcut('exec:6:flash', true);
    releaseHeldFlashes();
    expect(rec.of('execFlash').map((c) => c.args)).toEqual([[4, true], [6, true], [4, false], [6, false]]);
    // the late key-up then does nothing more
    runShortcut('exec:4:flash', false);
    expect(rec.of('execFlash')).toHaveLength(4);
  });

  it('fires cues and toggles blackout; keys without a target, typing and dialogs pass through', () => {
    const g = key('g');
    shortcutKeyDown(g);
    expect(g.prevented).toBe(true);
    expect(rec.calls[0]).toEqual({ name: 'execCue', args: [2, 1] });
    shortcutKeyDown(key('b'));
    expect(useEngineStore.getState().blackout).toBe(true);
    const free = key('z');
    shortcutKeyDown(free);
    expect(free.prevented).toBe(false);
    useUiStore.getState().open('auto');
    shortcutKeyDown(key('b'));
    expect(useEngineStore.getState().blackout).toBe(true);
  });
});

describe('assignment mode', () => {
  beforeEach(() => {
    useShowStore.setState({ show: { version: 1, fixtures: [], shortcuts: { F5: 'blackout' } } });
    useUiStore.getState().setScEdit(true);
  });
  const toast = () => useUiStore.getState().toast?.text;

  it('asks for a target first, refuses reserved keys, moves a key and names what it held', () => {
    shortcutKeyDown(key('a'));
    expect(toast()).toBe('Clique d\'abord un bouton entouré, puis appuie sur une touche.');
    useUiStore.getState().setScSel('tap');
    for (const k of [key(' ', { code: 'Space' }), key('Tab'), key('s', { ctrlKey: true })]) {
      shortcutKeyDown(k);
      expect(toast()).toBe('Touche réservée (Espace = GO, Échap, Tab, Suppr, ou avec Cmd / Ctrl / Alt) : choisis-en une autre.');
      expect(k.prevented).toBe(true);
    }
    shortcutKeyDown(key('F5'));
    expect(toast()).toBe('F5 → TAP (tempo) (à la place de Blackout)');
    expect(useShowStore.getState().show.shortcuts).toEqual({ F5: 'tap' });
    shortcutKeyDown(key('F5', { shiftKey: true }));
    expect(useShowStore.getState().show.shortcuts).toEqual({ 'Maj+F5': 'tap' });
    shortcutKeyDown(key('Delete'));
    expect(toast()).toBe('Raccourci retiré : TAP (tempo)');
    expect(useShowStore.getState().show.shortcuts).toEqual({});
    expect(rec.calls).toEqual([]);
  });

  it('Escape leaves the mode; a key-up in the mode plays nothing', () => {
    shortcutKeyUp(key('F5'));
    shortcutKeyDown(key('Escape'));
    expect(useUiStore.getState().scEdit).toBe(false);
    expect(rec.calls).toEqual([]);
  });
});

describe('a run from the automatic programming dialog', () => {
  const rig = (): ShowDocument => ({
    version: 1, name: 'Essai',
    fixtures: [{ id: 1, name: 'Par', profile: 'starway-nanokolor', mode: '4', universe: 0, address: 1, x: 0.5, y: 0.5 }],
    executors: [{ id: 2, name: 'Main', cues: [7] }],
    scenes: [{ id: 7, name: 'À moi', fade: 0, values: { '1.dimmer': 100 }, effects: [] }],
  });

  it('a failed backup stops the run, says so and changes nothing', async () => {
    const doc = rig();
    useShowStore.setState({ show: doc, loaded: true });
    useEngineStore.getState().setExecLevel(2, 0.5);
    rec.clear();
    rec.answer('backupShow', () => Promise.reject('Écriture impossible (backups) : accès refusé'));
    expect(await runAutoProgram(defaultAutoOptions, true, undefined)).toBe(null);
    expect(useUiStore.getState().toast?.text).toBe('Programmation non lancée : Écriture impossible (backups) : accès refusé');
    expect(useShowStore.getState().show).toBe(doc);
    expect(useEngineStore.getState().executors[1].level).toBe(0.5);
    expect(rec.names()).toEqual(['backupShow']);
  });

  it('after the backup, a fresh start releases the executors and the page takes their place', async () => {
    vi.useFakeTimers();
    useShowStore.setState({ show: rig(), loaded: true });
    useEngineStore.getState().setExecLevel(2, 0.5);
    rec.clear();
    const message = await runAutoProgram(defaultAutoOptions, true, undefined);
    expect(rec.calls[0]).toEqual({ name: 'backupShow', args: ['avant-generation'] });
    expect(rec.names()).toContain('execRelease');
    const show = useShowStore.getState().show;
    expect(show.executors!.every((e) => e.auto)).toBe(true);
    expect(show.scenes![0].name).toBe('À moi');
    expect(message).toMatch(/^Page de jeu prête : \d+ exécuteurs \(n° 1 à \d+\)\. En Live, chacun est une carte cliquable\.$/);
    vi.advanceTimersByTime(250);
    expect(rec.names()).toContain('setShow');
    // No tubes known: no matrix even when the node is live.
    expect(show.executors!.some((e) => e.name === 'Matrice LED')).toBe(false);
    vi.useRealTimers();
  });

  it('matrix looks only when tubes are known and wanted', () => {
    useShowStore.setState({ show: rig() });
    useShowStore.setState({ tubeCount: 4 });
    expect(useShowStore.getState().autoProgram(defaultAutoOptions, false, false).show.executors!.some((e) => e.name === 'Matrice LED')).toBe(false);
    expect(useShowStore.getState().autoProgram(defaultAutoOptions, false, true).show.executors!.some((e) => e.name === 'Matrice LED')).toBe(true);
  });

  it('the dialog defaults, questions and texts follow the show', () => {
    const doc = rig();
    let view = autoDialogView(doc, null, null);
    expect([view.fresh, view.handMade.length, view.options.theme]).toEqual([false, 1, 'brivane']);
    expect(runQuestion(view)).toBeNull();
    view = autoDialogView(doc, null, true);
    expect(runQuestion(view)!.text).toContain('tes 1 exécuteur fait à la main sera vidé aussi');
    useShowStore.setState({ show: doc });
    const generated = useShowStore.getState().autoProgram({ ...defaultAutoOptions, theme: 'froid' }, true, false).show;
    view = autoDialogView(generated, null, null);
    expect([view.fresh, view.options.theme]).toEqual([true, 'froid']);
    view = autoDialogView(generated, null, false);
    expect(runQuestion(view)!.ok).toBe('Regénérer');
    const zoned = { ...doc, zones: [{ id: 1, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.5, fixtures: [1] }] };
    view = autoDialogView(zoned, { ...defaultAutoOptions, zone: 1 }, true);
    expect(view.fresh).toBe(false);
    expect(summaryRows(view).map((r) => r.name)).not.toContain('Matrice LED · Piste');
    expect(summaryRows(view)[0].name).toBe('Intensité · Piste');
    expect(usesText({ all: 1, ambiance: 0, color: 0, custom: 2, none: 1 })).toBe('Tous pris en entier, sauf : 2 personnalisés, 1 hors page auto.');
    expect(usesText({ all: 1, ambiance: 0, color: 0, custom: 1, none: 0 })).toBe('Tous pris en entier, sauf : 1 personnalisé.');
  });
});
