import { beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { anyDialogOpen, padExecutorUi, setMonoClock, tubesActive, useUiStore } from '../../src/stores/uiStore';
import { useShowStore } from '../../src/stores/showStore';
import type { Status } from '../../src/api/types';

const initialUi = useUiStore.getState();
const initialShow = useShowStore.getState();
let rec = recordingClient();
let clock = 0;

function status(executors: { id: number; next: number | null }[] = []): Status {
  return {
    master: 1, blackout: false, artnetBound: true, artnetOk: true, nodes: [], tests: [], tubeTest: null, frozen: false,
    usb: { state: 'off', message: '', port: null, kind: null, fps: 0 },
    executors: executors.map((e) => ({ ...e, current: null, progress: 1, active: false, level: 0, out: 0 })),
    file: { path: null, fileName: null, dirty: false, savedAt: null },
  };
}

beforeEach(() => {
  rec = recordingClient();
  setApi(rec.client);
  clock = 0;
  setMonoClock(() => clock);
  useUiStore.setState({ ...initialUi }, true);
  useShowStore.setState({ ...initialShow }, true);
});

describe('playback', () => {
  it('clamps the master and the executor levels before storing and sending', () => {
    const s = useUiStore.getState();
    s.setMaster(1.4);
    s.setExecLevel(3, -0.2);
    expect(useUiStore.getState().master).toBe(1);
    expect(useUiStore.getState().executors[2].level).toBe(0);
    expect(rec.calls).toEqual([
      { name: 'setMaster', args: [1] },
      { name: 'execLevel', args: [3, 0] },
    ]);
  });

  it('takes the playback the engine already runs, as a reloaded page finds it, without sending', () => {
    const st = status([{ id: 1, next: 1 }, { id: 12, next: null }]);
    st.master = 0.5;
    st.blackout = true;
    st.frozen = true;
    st.executors[0].level = 1;
    st.executors[1].level = 0.25;
    useUiStore.getState().takeEnginePlayback(st);
    const ui = useUiStore.getState();
    expect([ui.master, ui.blackout, ui.frozen]).toEqual([0.5, true, true]);
    expect(ui.executors.map((e) => e.level)).toEqual([1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25]);
    expect(rec.calls).toEqual([]);
    // A broken answer changes nothing.
    useUiStore.getState().takeEnginePlayback({ executors: [{ id: 'x', level: 1 }, { id: 2 }] } as unknown as Status);
    expect(useUiStore.getState().executors[1].level).toBe(0);
    expect(useUiStore.getState().master).toBe(0.5);
  });

  it('pads the executor list when an executor above ten is touched', () => {
    useUiStore.getState().setExecLevel(12, 0.5);
    const list = useUiStore.getState().executors;
    expect(list.map((e) => e.id)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    expect(list[11]).toEqual({ id: 12, name: '', level: 0.5, flash: false });
    const short = padExecutorUi([], 2);
    expect(short).toEqual([{ id: 1, name: '', level: 0, flash: false }, { id: 2, name: '', level: 0, flash: false }]);
    expect(padExecutorUi(short, 1)).toBe(short);
  });

  it.each([
    ['four taps 500 ms apart', [0, 500, 1000, 1500], 120],
    ['taps 300 ms apart', [0, 300, 600, 900], 200],
    ['taps 100 ms apart are clamped', [0, 100, 200, 300], 300],
    ['a pause restarts the measurement', [0, 500, 1000, 1500, 4000], 120],
    ['taps 3 s apart never give a tempo', [0, 3000, 6000], 120],
    ['only the last five intervals count', [0, 1000, 1500, 2000, 2500, 3000, 3500], 120],
  ])('tap tempo: %s', (_name, times, bpm) => {
    for (const t of times) {
      clock = t;
      useUiStore.getState().tap();
    }
    expect(useUiStore.getState().bpm).toBe(bpm);
  });

  it('tap sends the tempo once two taps are known', () => {
    clock = 0;
    useUiStore.getState().tap();
    expect(rec.calls).toEqual([]);
    clock = 400;
    useUiStore.getState().tap();
    expect(rec.calls).toEqual([{ name: 'setBpm', args: [150] }]);
  });

  it('GO raises only the executors that started from rest', async () => {
    rec.answer('execGo', (id: unknown) => id === 1);
    useUiStore.setState({ execSel: [1, 3] });
    useUiStore.getState().setExecLevel(3, 0.4);
    useUiStore.getState().execGo();
    await vi.waitFor(() => expect(useUiStore.getState().executors[0].level).toBe(1));
    expect(useUiStore.getState().executors[2].level).toBe(0.4);
    expect(rec.of('execGo').map((c) => c.args[0])).toEqual([1, 3]);
  });

  it('execFire waits for exec_cue before the GO', async () => {
    let release: () => void = () => {};
    rec.answer('execCue', () => new Promise<void>((r) => (release = r)));
    rec.answer('execGo', true);
    useUiStore.setState({ status: status([{ id: 4, next: 0 }]) });
    useUiStore.getState().execFire(4, 2);
    expect(useUiStore.getState().status!.executors[0].next).toBe(2);
    await Promise.resolve();
    expect(rec.names()).toEqual(['execCue']);
    release();
    await vi.waitFor(() => expect(useUiStore.getState().executors[3].level).toBe(1));
    expect(rec.names()).toEqual(['execCue', 'execGo']);
  });

  it('resetExecutors releases what is up and leaves ten fresh entries', () => {
    const s = useUiStore.getState();
    s.setExecLevel(4, 0.7);
    s.setExecFlash(12, true);
    s.setMainExec(4);
    rec.clear();
    useUiStore.getState().resetExecutors();
    expect(rec.calls).toEqual([
      { name: 'execRelease', args: [4] },
      { name: 'execRelease', args: [12] },
    ]);
    const st = useUiStore.getState();
    expect([st.executors.length, st.mainExec, st.execSel]).toEqual([10, 1, [1]]);
  });

  it('swapExecs exchanges faders, selection, status and the document', async () => {
    rec.answer('getShow', { version: 1, fixtures: [], executors: [{ id: 2, name: 'deux', cues: [1] }] });
    await useShowStore.getState().load();
    useUiStore.setState({ execSel: [2], mainExec: 2, status: status([{ id: 2, next: 0 }, { id: 5, next: null }]) });
    useUiStore.getState().setExecLevel(2, 0.6);
    rec.clear();
    useUiStore.getState().swapExecs(2, 5);
    expect(rec.calls[0]).toEqual({ name: 'execSwap', args: [2, 5] });
    const st = useUiStore.getState();
    expect([st.execSel, st.mainExec]).toEqual([[5], 5]);
    expect(st.executors[4]).toEqual({ id: 5, name: '', level: 0.6, flash: false });
    expect(st.executors[1].level).toBe(0);
    expect(st.status!.executors.map((e) => [e.id, e.next])).toEqual([[5, 0], [2, null]]);
    expect(useShowStore.getState().show.executors).toEqual([{ id: 5, name: 'deux', cues: [1] }]);
    rec.clear();
    useUiStore.getState().swapExecs(3, 3);
    expect(rec.calls).toEqual([]);
  });

  it('toggles the executor selection', () => {
    const s = useUiStore.getState();
    s.toggleExecSel(1);
    expect([useUiStore.getState().execSel, useUiStore.getState().mainExec]).toEqual([[], 1]);
    s.toggleExecSel(3);
    expect([useUiStore.getState().execSel, useUiStore.getState().mainExec]).toEqual([[3], 3]);
    s.toggleExecSel(5);
    s.toggleExecSel(5);
    expect([useUiStore.getState().execSel, useUiStore.getState().mainExec]).toEqual([[3], 3]);
  });
});

describe('views and dialogs', () => {
  it('open keeps at most one of the nine dialogs', () => {
    const s = useUiStore.getState();
    s.open('add');
    s.open('patch');
    let st = useUiStore.getState();
    expect([st.addOpen, st.patchOpen]).toEqual([false, true]);
    expect(anyDialogOpen()).toBe(true);
    useUiStore.setState({ showDialog: 'info' });
    s.open(null);
    st = useUiStore.getState();
    expect(st.patchOpen).toBe(false);
    expect(st.showDialog).toBe('info');
    expect(anyDialogOpen()).toBe(true);
    useUiStore.setState({ showDialog: null });
    expect(anyDialogOpen()).toBe(false);
  });

  it('setTubes tells the show store the number of tubes', async () => {
    rec.answer('getShow', { version: 1, fixtures: [] });
    await useShowStore.getState().load();
    vi.useFakeTimers();
    rec.clear();
    const tube = { name: 'Tube 1', zone: 'matrix', pos: 1, led: 10, dir: 'up', universe: 0, address: 1 } as const;
    useUiStore.getState().setTubes({ nodeId: 'tubes', tubes: [tube, { ...tube, pos: 2 }] } as never);
    vi.advanceTimersByTime(250);
    vi.useRealTimers();
    const outs = rec.of('setShow')[0].args[1] as { id: number }[];
    expect(outs.map((f) => f.id)).toEqual([100000, 100001]);
    expect(tubesActive()).toBe(false);
    useUiStore.setState({ status: { ...status(), nodes: [{ id: 'tubes', state: 'sending', message: '', fps: 40, detected: null }] } });
    expect(tubesActive()).toBe(true);
  });

  it('the same toast text raised twice shows twice', () => {
    useUiStore.getState().showToast('a');
    const first = useUiStore.getState().toast!;
    useUiStore.getState().showToast('a');
    expect(useUiStore.getState().toast!.id).toBeGreaterThan(first.id);
  });
});
