import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { SYNC_DELAY_MS, flushOnPageHide, syncFailure } from '../../src/stores/showSync';
import { useShowStore } from '../../src/stores/showStore';
import { useProgrammerStore } from '../../src/stores/programmerStore';
import { useUiStore } from '../../src/stores/uiStore';
import { useEngineStore } from '../../src/stores/engineStore';
import { statusPill } from '../../src/components/statusPill';
import { shortcutLabel } from '../../src/components/platform';
import { marqueeTiming } from '../../src/components/Marquee';
import { handleAppKey } from '../../src/components/shell';
import { askClearAllExecutors, askNewShow } from '../../src/components/shellActions';
import { buildMenus } from '../../src/components/menus';
import type { MenuItem } from '../../src/components/pageActions';
import { pageActions, type PageAction } from '../../src/components/pageActions';
import { runShortcut, shortcutKeyDown } from '../../src/components/userShortcuts';
import { installPageListeners } from '../../src/components/pageListeners';
import {
  confirmUnsaved, fileStem, newFromTemplate, openShow, openShowPath, restoreBackupShow, saveAsTemplate, saveShow, saveShowAs, saveShowTo,
} from '../../src/components/showFiles';
import { checkForUpdate } from '../../src/components/updates';
import type { NodeStatus, Status } from '../../src/api/types';

const initialUi = useUiStore.getState();
const initialEngine = useEngineStore.getState();
const initialShow = useShowStore.getState();
const initialProgrammer = useProgrammerStore.getState();
let rec = recordingClient();

function status(nodes: Partial<NodeStatus>[] = [], usb: string | null = 'off', extra: Partial<Status> = {}): Status {
  return {
    master: 1, blackout: false, artnetBound: true, artnetOk: true, tests: [], tubeTest: null, frozen: false, executors: [],
    nodes: nodes.map((n, i) => ({ id: `n${i}`, state: 'off', message: '', fps: 0, detected: null, ...n })) as NodeStatus[],
    usb: (usb === null ? undefined : { state: usb, message: '', port: null, kind: null, fps: 0 }) as Status['usb'],
    file: { path: null, fileName: null, dirty: false, savedAt: null },
    ...extra,
  };
}

beforeEach(() => {
  rec = recordingClient();
  setApi(rec.client);
  useUiStore.setState({ ...initialUi }, true);
  useEngineStore.setState({ ...initialEngine }, true);
  useShowStore.setState({ ...initialShow }, true);
  useProgrammerStore.setState({ ...initialProgrammer }, true);
  useUiStore.getState().setMenuOpen(false);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('status pill', () => {
  it.each([
    ['no status', null, 'idle', 'Art-Net…'],
    ['no socket', status([], 'off', { artnetOk: false }), 'bad', 'Art-Net : réseau indisponible'],
    ['a node in error', status([{ state: 'error' }, { state: 'sending' }], 'sending'), 'bad', 'Art-Net · erreur d\'envoi · USB'],
    ['no node, USB sending', status([{ state: 'off' }], 'sending'), 'ok', 'DMX USB'],
    ['no node, no USB', status([], 'off'), 'warn', 'Art-Net · aucun boîtier actif'],
    ['one of two sending', status([{ state: 'sending' }, { state: 'unconfigured' }], 'off'), 'warn', 'Art-Net · 1/2 boîtiers · à configurer'],
    ['one of two sending with USB', status([{ state: 'sending' }, { state: 'unconfigured' }], 'sending'), 'ok', 'Art-Net · 1/2 boîtiers · USB'],
    ['all sending, USB in error', status([{ state: 'sending' }], 'error'), 'warn', 'Art-Net · 1 boîtier · USB en erreur'],
    ['two sending', status([{ state: 'sending' }, { state: 'sending' }], 'off'), 'ok', 'Art-Net · 2 boîtiers'],
    ['no usb record', status([{ state: 'sending' }], null), 'ok', 'Art-Net · 1 boîtier'],
  ])('%s', (_n, st, tone, text) => {
    expect(statusPill(st as Status | null)).toEqual({ tone, text });
  });
});

describe('helpers', () => {
  it('labels shortcuts for both platforms', () => {
    expect(shortcutLabel('s', true, false)).toBe('Ctrl+Maj+S');
    expect(shortcutLabel('s', true, true)).toBe('⌘⇧S');
    expect(shortcutLabel('n', false, false)).toBe('Ctrl+N');
  });
  it('times a marquee by its overflow', () => {
    expect(marqueeTiming(150)).toEqual({ run: true, shift: '-150px', dur: '13.0s' });
    expect(marqueeTiming(0.5).run).toBe(false);
  });
  it('takes the file stem of both path forms', () => {
    expect(fileStem('/home/a/Mariage Dupont.BRIVANE')).toBe('Mariage Dupont');
    expect(fileStem('C:\\shows\\fete.json')).toBe('fete.json');
  });
});

describe('keyboard commands', () => {
  const key = (k: string, o: Partial<KeyboardEvent> = {}) => {
    const e = { key: k, code: '', ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, target: null, preventDefault: vi.fn(), ...o };
    handleAppKey(e as unknown as KeyboardEvent);
    return e;
  };
  it('Ctrl+Shift+A opens the add dialog, Ctrl+Alt+A does nothing, Cmd works like Ctrl', () => {
    key('A', { ctrlKey: true, shiftKey: true });
    expect(useUiStore.getState().dialog).toBe('add');
    useUiStore.getState().open(null);
    expect(key('a', { ctrlKey: true, altKey: true }).preventDefault).not.toHaveBeenCalled();
    key('b', { metaKey: true });
    expect(useEngineStore.getState().blackout).toBe(true);
  });
  it('stands back while a dialog or a menu is open, or in a field', () => {
    useUiStore.getState().open('add');
    key('b', { ctrlKey: true });
    useUiStore.getState().open(null);
    useUiStore.getState().setMenuOpen(true);
    key('b', { ctrlKey: true });
    useUiStore.getState().setMenuOpen(false);
    const field = { closest: (s: string) => (s.includes('input') ? {} : null) };
    key('b', { ctrlKey: true, target: field as unknown as EventTarget });
    expect(useEngineStore.getState().blackout).toBe(false);
  });
  it('Space fires GO without scrolling; Escape deselects', () => {
    const empty = key(' ');
    expect(empty.preventDefault).toHaveBeenCalled();
    expect(rec.of('execGo')).toEqual([]);
    expect(useUiStore.getState().toast?.text).toBe('Les exécuteurs choisis sont vides.');
    useShowStore.setState({ show: { ...useShowStore.getState().show, executors: [{ id: 1, name: '', cues: [7] }] } });
    const e = key(' ');
    expect(e.preventDefault).toHaveBeenCalled();
    expect(rec.of('execGo').map((c) => c.args[0])).toEqual([1]);
    useProgrammerStore.setState({ selected: [1, 2] });
    key('Escape');
    expect(useProgrammerStore.getState().selected).toEqual([]);
  });
});

describe('keys and rows that do the same', () => {
  const press = (k: string, target: unknown = null) => {
    const e = { key: k, code: '', ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, target, preventDefault: vi.fn() };
    handleAppKey(e as unknown as KeyboardEvent);
    return e;
  };
  const goRow = () => buildMenus().find((m) => m.label === 'Live')!.items.find((i): i is MenuItem => i !== 'sep' && i.label.startsWith('GO ('))!;

  it.each<[string, () => void]>([
    ['Space', () => press(' ')],
    ['the menu\'s GO', () => goRow().run!()],
    ['the big GO\'s user shortcut', () => runShortcut('master:go', true)],
  ])('%s plays the big GO: a toast while no chosen executor has cues, else GO on each', (_n, go) => {
    go();
    expect(rec.of('execGo')).toEqual([]);
    expect(useUiStore.getState().toast?.text).toBe('Les exécuteurs choisis sont vides.');
    useShowStore.setState({ show: { ...useShowStore.getState().show, executors: [{ id: 1, name: '', cues: [7] }, { id: 2, name: '', cues: [] }] } });
    useUiStore.getState().toggleExecSel(2);
    go();
    expect(rec.of('execGo').map((c) => c.args[0])).toEqual([1, 2]);
  });

  it('Space and Escape play their rows of the action table', () => {
    for (const [k, id] of [[' ', 'go'], ['Escape', 'deselect']]) {
      const row = pageActions.find((a) => a.id === id)!;
      const run = row.run;
      row.run = vi.fn();
      try {
        press(k);
        expect(row.run, id).toHaveBeenCalledTimes(1);
      } finally {
        row.run = run;
      }
    }
  });

  // A stand-in element: `closest` matches its tag or its editable attribute.
  const element = (tag: string, editable?: string) => ({
    isContentEditable: editable === '' || editable === 'true',
    closest: (selectors: string) =>
      selectors.split(',').map((s) => s.trim()).some((s) => s === tag || (editable !== undefined && s === `[contenteditable="${editable}"]`)) ? {} : null,
  });

  it.each<[string, ReturnType<typeof element>, boolean]>([
    ['an input', element('input'), true],
    ['a text area', element('textarea'), true],
    ['a select', element('select'), true],
    ['an editable element', element('div', 'true'), true],
    ['a button', element('button'), false],
  ])('in %s, typing is %s for the keys, the shortcuts and a selection', (_n, target, typing) => {
    useShowStore.setState({ show: { ...useShowStore.getState().show, shortcuts: { B: 'blackout' } } });
    useProgrammerStore.setState({ selected: [1] });
    press('Escape', target);
    const shortcut = { key: 'b', code: 'KeyB', repeat: false, target, preventDefault: vi.fn(), stopImmediatePropagation: vi.fn() };
    shortcutKeyDown(shortcut as unknown as KeyboardEvent);
    const listeners = new Map<string, (e: unknown) => void>();
    installPageListeners({ addEventListener: (name: string, f: (e: unknown) => void) => listeners.set(name, f) } as unknown as Document);
    const selection = { target, preventDefault: vi.fn() };
    listeners.get('selectstart')!(selection);
    expect([
      useProgrammerStore.getState().selected.length === 1,
      !shortcut.preventDefault.mock.calls.length,
      !selection.preventDefault.mock.calls.length,
    ]).toEqual([typing, typing, typing]);
  });
});

describe('page actions', () => {
  const ctrl = (k: string, shiftKey = false) => {
    const e = { key: k, code: '', ctrlKey: true, metaKey: false, shiftKey, altKey: false, target: null, preventDefault: vi.fn() };
    handleAppKey(e as unknown as KeyboardEvent);
    return e;
  };
  const menu = (name: string) => buildMenus().find((m) => m.label === name)!.items;
  const labelled = (name: string, label: string) => menu(name).find((i): i is MenuItem => i !== 'sep' && i.label === label);

  it.each<[string, { key?: string; shift?: boolean }, string | undefined]>([
    ['a Ctrl key', { key: 'j' }, shortcutLabel('j')],
    ['a Ctrl+Shift key', { key: 'j', shift: true }, shortcutLabel('j', true)],
    ['no key', {}, undefined],
  ])('an action added with %s appears at the end of its menu and answers its key and its shortcut target', (_n, keys, shown) => {
    const run = vi.fn();
    const added: PageAction = { id: 'essai', menu: 'Live', label: 'Essai', sepBefore: true, target: 'essai', run, ...keys };
    pageActions.push(added);
    try {
      const items = menu('Live');
      expect(items.at(-2)).toBe('sep');
      expect(items.at(-1)).toEqual(shown ? { label: 'Essai', shortcut: shown, run } : { label: 'Essai', run });
      if (keys.key) {
        const e = ctrl(keys.key, !!keys.shift);
        expect(e.preventDefault).toHaveBeenCalled();
        expect(run).toHaveBeenCalledTimes(1);
        // the other Shift state is not this action's key
        expect(ctrl(keys.key, !keys.shift).preventDefault).not.toHaveBeenCalled();
        expect(run).toHaveBeenCalledTimes(1);
      }
      runShortcut('essai', true);
      expect(run).toHaveBeenCalledTimes(keys.key ? 2 : 1);
    } finally {
      pageActions.splice(pageActions.indexOf(added), 1);
    }
    expect(labelled('Live', 'Essai')).toBeUndefined();
  });

  it('an action not available now is shown without its command, and its key does nothing', () => {
    const run = vi.fn();
    let on = false;
    const added: PageAction = { id: 'essai', menu: 'Show', label: 'Essai', key: 'j', available: () => on, run };
    pageActions.push(added);
    try {
      expect(labelled('Show', 'Essai')?.run).toBeUndefined();
      ctrl('j');
      expect(run).not.toHaveBeenCalled();
      on = true;
      expect(labelled('Show', 'Essai')?.run).toBe(run);
      ctrl('j');
      expect(run).toHaveBeenCalledTimes(1);
    } finally {
      pageActions.splice(pageActions.indexOf(added), 1);
    }
  });

  it('every key of the table is named once, and every menu shows it beside its action', () => {
    const keyed = pageActions.filter((a) => a.key);
    const names = keyed.map((a) => `${a.shift ? 'Maj+' : ''}${a.key}`);
    expect(new Set(names).size).toBe(names.length);
    for (const a of keyed.filter((x) => x.menu)) {
      const label = typeof a.label === 'function' ? a.label() : a.label;
      expect(labelled(a.menu!, label)?.shortcut).toBe(shortcutLabel(a.key!, !!a.shift));
    }
  });
});

describe('confirmations', () => {
  it('a new show on an empty show asks nothing; with fixtures it asks', async () => {
    rec.answer('forgetShowFile', { path: null, fileName: null, dirty: false, savedAt: null });
    askNewShow();
    expect(useUiStore.getState().confirm).toBeNull();
    expect(rec.names()).toEqual(['clearValues', 'forgetShowFile']);
    useShowStore.setState({ show: { version: 1, fixtures: [{ id: 1 } as never] } });
    askNewShow();
    expect(useUiStore.getState().confirm!.text).toBe('Commencer un nouveau show ? Les 1 appareils du show actuel seront retirés.');
  });

  it('emptying the executors: already empty, then a failed backup changes nothing', async () => {
    askClearAllExecutors();
    expect(useUiStore.getState().toast!.text).toBe('Les exécuteurs sont déjà vides.');
    useShowStore.setState({ show: { version: 1, fixtures: [], executors: [{ id: 1, name: '', cues: [] }] } });
    askClearAllExecutors();
    const ask = useUiStore.getState().confirm!;
    expect(ask.text).toContain('Vider les 0 exécuteur remplis');
    rec.answer('backupShow', new Error('Écriture impossible (x) : disque plein'));
    useEngineStore.getState().setExecLevel(2, 0.5);
    ask.action();
    await vi.waitFor(() => expect(useUiStore.getState().toast!.text).toBe('Exécuteurs non vidés : Écriture impossible (x) : disque plein'));
    expect(useShowStore.getState().show.executors).toHaveLength(1);
    expect(useEngineStore.getState().executors[1].level).toBe(0.5);
    expect(rec.of('execRelease')).toHaveLength(0);
  });

  it('emptying the executors after a backup', async () => {
    useShowStore.setState({ show: { version: 1, fixtures: [], executors: [{ id: 1, name: '', cues: [1] }, { id: 2, name: '', cues: [2] }] } });
    askClearAllExecutors();
    expect(useUiStore.getState().confirm!.text).toContain('Vider les 2 exécuteurs remplis');
    useUiStore.getState().confirm!.action();
    await vi.waitFor(() => expect(useShowStore.getState().show.executors).toEqual([]));
    expect(useUiStore.getState().toast!.text).toBe('Exécuteurs vidés : 10 exécuteurs neufs. La sauvegarde d\'avant est dans Show › Sauvegardes automatiques.');
  });

  it('asks before unsaved work is replaced, naming the file', () => {
    const run = vi.fn();
    confirmUnsaved('Ouvrir', run);
    expect(run).toHaveBeenCalledTimes(1);
    useShowStore.setState({ show: { version: 1, name: 'Gala', fixtures: [] } });
    useEngineStore.setState({ status: status([], 'off', { file: { path: '/x/gala.brivane', fileName: 'gala', dirty: true, savedAt: 1 } }) });
    confirmUnsaved('Ouvrir', run);
    expect(useUiStore.getState().confirm).toMatchObject({
      text: 'Le show « Gala » a des modifications non enregistrées dans gala.brivane. Ouvrir quand même ? Une copie reste dans les sauvegardes automatiques.',
      ok: 'Ouvrir',
      danger: true,
    });
    expect(run).toHaveBeenCalledTimes(1);
  });
});

describe('a show the backend no longer takes', () => {
  const edit = (name: string) => useShowStore.getState().setShowInfo({ name });
  const toasts = () => useUiStore.getState().toast?.text;

  it('counts as unsaved while its sync fails, says why once, and is cleared by the next sync taken', async () => {
    vi.useFakeTimers();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      rec.answer('getShow', { version: 1, name: 'Gala', fixtures: [] });
      await useShowStore.getState().load();
      useEngineStore.setState({ status: status([], 'off', { file: { path: '/x/gala.brivane', fileName: 'gala', dirty: false, savedAt: 1 } }) });
      const run = vi.fn();
      confirmUnsaved('Ouvrir', run);
      expect(run).toHaveBeenCalledTimes(1);

      const full = 'Écriture impossible (/d/show.json) : No space left on device';
      rec.answer('setShow', new Error(full));
      edit('Gala 2');
      await vi.advanceTimersByTimeAsync(SYNC_DELAY_MS);
      expect(syncFailure()).toBe(full);
      expect(toasts()).toBe(`Show non enregistré : ${full}`);
      useUiStore.setState({ toast: null });
      edit('Gala 3');
      await vi.advanceTimersByTimeAsync(SYNC_DELAY_MS);
      expect(toasts()).toBeUndefined();

      confirmUnsaved('Ouvrir', run);
      expect(run).toHaveBeenCalledTimes(1);
      expect(useUiStore.getState().confirm?.text).toBe(
        'Le show « Gala 3 » a des modifications non enregistrées dans gala.brivane. Ouvrir quand même ? ' +
          `Les dernières modifications ne sont dans aucun fichier ni aucune sauvegarde (Show non enregistré : ${full}).`,
      );
      useUiStore.getState().closeConfirm();

      rec.answer('setShow', null);
      edit('Gala 4');
      await vi.advanceTimersByTimeAsync(SYNC_DELAY_MS);
      expect(syncFailure()).toBeNull();
      confirmUnsaved('Ouvrir', run);
      expect(run).toHaveBeenCalledTimes(2);
      // A new run of failures is told again.
      rec.answer('setShow', new Error(full));
      edit('Gala 5');
      await vi.advanceTimersByTimeAsync(SYNC_DELAY_MS);
      expect(toasts()).toBe(`Show non enregistré : ${full}`);
      // A flush that goes through clears it too.
      rec.answer('setShow', null);
      await useShowStore.getState().flush();
      expect(syncFailure()).toBeNull();
    } finally {
      log.mockRestore();
      vi.useRealTimers();
    }
  });

  it('sends the pending show at once when the page goes away, and nothing when none is pending', async () => {
    vi.useFakeTimers();
    try {
      rec.answer('getShow', { version: 1, name: 'Gala', fixtures: [] });
      await useShowStore.getState().load();
      const page = new EventTarget();
      flushOnPageHide(page);
      rec.clear();
      page.dispatchEvent(new Event('pagehide'));
      expect(rec.calls.map((c) => c.name)).toEqual([]);
      edit('Gala fermé');
      page.dispatchEvent(new Event('pagehide'));
      const sent = rec.calls.filter((c) => c.name === 'setShow');
      expect(sent.map((c) => (c.args[0] as { name: string }).name)).toEqual(['Gala fermé']);
      await vi.advanceTimersByTimeAsync(SYNC_DELAY_MS * 2);
      expect(rec.calls.filter((c) => c.name === 'setShow')).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('keeps the refusal of an older sync from hiding a newer one that went through', async () => {
    rec.answer('getShow', { version: 1, name: 'Gala', fixtures: [] });
    await useShowStore.getState().load();
    let refuse!: (e: Error) => void;
    rec.answer('setShow', () => new Promise((_ok, no) => (refuse = no)));
    const older = useShowStore.getState().flush().catch(() => 'refusé');
    rec.answer('setShow', null);
    await useShowStore.getState().flush();
    refuse(new Error('trop tard'));
    expect(await older).toBe('refusé');
    expect(syncFailure()).toBeNull();
  });
});

describe('show files and updates', () => {
  it('saving to a path renames a new show, flushes first and stores the file status', async () => {
    rec.answer('getShow', { version: 1, name: 'Nouveau show', fixtures: [] });
    await useShowStore.getState().load();
    useEngineStore.setState({ status: status() });
    rec.clear();
    const fs = { path: '/s/Mariage Dupont.brivane', fileName: 'Mariage Dupont', dirty: false, savedAt: 5 };
    rec.answer('saveShowFile', fs);
    rec.answer('recentShows', []);
    rec.answer('listTemplates', []);
    await saveShowTo('/s/Mariage Dupont.brivane');
    expect(rec.names().slice(0, 2)).toEqual(['setShow', 'saveShowFile']);
    expect((rec.of('saveShowFile')[0].args[1] as { name: string }).name).toBe('Mariage Dupont');
    expect(useEngineStore.getState().status!.file).toEqual(fs);
    expect(useUiStore.getState().toast!.text).toBe('Show enregistré dans Mariage Dupont.brivane');
  });

  it('a save or a template save writes the page\'s show while the working copy is refused, and the refusal stays', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      rec.answer('getShow', { version: 1, name: 'Gala', fixtures: [] });
      await useShowStore.getState().load();
      useEngineStore.setState({ status: status() });
      const full = 'Écriture impossible (/d/show.json) : Is a directory';
      rec.answer('setShow', new Error(full));
      useShowStore.getState().setShowInfo({ name: 'Gala modifié' });
      rec.clear();
      const fs = { path: '/ailleurs/Gala.brivane', fileName: 'Gala', dirty: false, savedAt: 5 };
      rec.answer('saveShowFile', fs);
      rec.answer('saveTemplate', 'Gala');
      rec.answer('recentShows', []);
      rec.answer('listTemplates', []);
      expect(await saveShowTo('/ailleurs/Gala.brivane')).toEqual(fs);
      expect(rec.names().slice(0, 2)).toEqual(['setShow', 'saveShowFile']);
      expect((rec.of('saveShowFile')[0].args[1] as { name: string }).name).toBe('Gala modifié');
      expect(useUiStore.getState().toast!.text).toBe('Show enregistré dans Gala.brivane');
      expect(syncFailure()).toBe(full);

      expect(await saveAsTemplate('Gala')).toBe('Gala');
      expect((rec.of('saveTemplate')[0].args[1] as { name: string }).name).toBe('Gala modifié');
      expect(useUiStore.getState().toast!.text).toBe('Modèle « Gala » enregistré.');
      expect(syncFailure()).toBe(full);
    } finally {
      log.mockRestore();
    }
  });

  it('in a browser, Save as, Save of a show without a file and Open ask in the page; Open asks about unsaved work first', async () => {
    rec.answer('getShow', { version: 1, name: 'Gala', fixtures: [] });
    await useShowStore.getState().load();
    useEngineStore.setState({ status: status() });
    rec.clear();
    for (const save of [saveShowAs, saveShow]) {
      useUiStore.getState().askPath(null);
      await save();
      expect(useUiStore.getState().pathAsk).toMatchObject({ save: true, name: 'Gala', failure: 'Enregistrement impossible', use: saveShowTo });
    }
    useUiStore.getState().askPath(null);
    useEngineStore.setState({ status: status([], 'off', { file: { path: '/x/gala.brivane', fileName: 'gala', dirty: true, savedAt: 1 } }) });
    openShow();
    expect(useUiStore.getState().pathAsk).toBeNull();
    const question = useUiStore.getState().confirm!;
    expect(question.ok).toBe('Ouvrir');
    question.action();
    expect(useUiStore.getState().pathAsk).toMatchObject({ save: false, name: null, failure: 'Ouverture impossible', use: openShowPath });
    expect(rec.of('chooseShowPath')).toEqual([]);
  });

  it('a refused open changes nothing and marks nothing clean', async () => {
    rec.answer('getShow', { version: 1, name: 'Avant', fixtures: [] });
    await useShowStore.getState().load();
    rec.clear();
    rec.answer('openShowFile', { version: 2, fixtures: [] });
    await expect(openShowPath('/x.brivane')).rejects.toThrow('Ce fichier n\'est pas un show Brivane DMX.');
    expect(rec.names()).toEqual(['openShowFile']);
    expect(useShowStore.getState().show.name).toBe('Avant');
  });

  it('a new show from a template is named "Nouveau show" and has no file', async () => {
    rec.answer('getShow', { version: 1, fixtures: [] });
    await useShowStore.getState().load();
    useEngineStore.setState({ status: status() });
    rec.clear();
    const fs = { path: null, fileName: null, dirty: true, savedAt: null };
    rec.answer('loadTemplate', { version: 1, name: 'Mariage', fixtures: [] });
    rec.answer('forgetShowFile', fs);
    rec.answer('showFileStatus', fs);
    newFromTemplate('Mariage');
    await vi.waitFor(() => expect(useUiStore.getState().toast?.text).toBe('Nouveau show à partir du modèle « Mariage ».'));
    expect(rec.names()).toEqual(['loadTemplate', 'forgetShowFile', 'clearValues', 'setMatrix', 'setShow', 'showFileStatus']);
    expect(useShowStore.getState().show.name).toBe('Nouveau show');
    expect(useEngineStore.getState().status!.file).toEqual(fs);
  });

  it('a restored backup reports its name and fixture count', async () => {
    rec.answer('getShow', { version: 1, fixtures: [] });
    await useShowStore.getState().load();
    rec.answer('restoreBackup', { version: 1, name: 'Gala', fixtures: [{ id: 1 }, { id: 2 }] });
    rec.answer('showFileStatus', { path: null, fileName: null, dirty: true, savedAt: null });
    await restoreBackupShow('show.prev.json');
    expect(useUiStore.getState().toast!.text).toBe('Sauvegarde restaurée : « Gala », 2 appareils.');
    rec.answer('restoreBackup', new Error('Cette sauvegarde n\'existe plus.'));
    await expect(restoreBackupShow('autosaves/x.json')).rejects.toThrow('Cette sauvegarde n\'existe plus.');
    expect(useShowStore.getState().show.name).toBe('Gala');
  });

  it('update checks: browser, up to date, failure cut to 120 characters and an ellipsis', async () => {
    await checkForUpdate(true, false);
    expect(useUiStore.getState().toast!.text).toBe('Les mises à jour se font dans l\'application.');
    rec.answer('updateCheck', null);
    await checkForUpdate(true, true);
    expect(useUiStore.getState().toast!.text).toBe('Brivane DMX est à jour.');
    rec.answer('updateCheck', new Error('x'.repeat(200)));
    await checkForUpdate(true, true);
    expect(useUiStore.getState().toast!.text).toBe(`Impossible de vérifier les mises à jour (internet ?) : ${'x'.repeat(120)}…`);
    rec.answer('updateCheck', new Error('y'.repeat(120)));
    await checkForUpdate(true, true);
    expect(useUiStore.getState().toast!.text).toBe(`Impossible de vérifier les mises à jour (internet ?) : ${'y'.repeat(120)}`);
    const before = useUiStore.getState().toast;
    await checkForUpdate(false, true);
    expect(useUiStore.getState().toast).toBe(before);
  });
});
