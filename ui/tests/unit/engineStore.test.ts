import { beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { padExecutorUi, setMonoClock, tubesActive, useEngineStore, LIVE_POLL_MS, PREVIEW_GAP_MS } from '../../src/stores/engineStore';
import { useShowStore } from '../../src/stores/showStore';
import { useUiStore } from '../../src/stores/uiStore';
import type { Status } from '../../src/api/types';

const initialEngine = useEngineStore.getState();
const initialShow = useShowStore.getState();
const initialUi = useUiStore.getState();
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
  useEngineStore.setState({ ...initialEngine }, true);
  useShowStore.setState({ ...initialShow }, true);
  useUiStore.setState({ ...initialUi }, true);
});

describe('playback', () => {
  it('clamps the master and the executor levels before storing and sending', () => {
    const s = useEngineStore.getState();
    s.setMaster(1.4);
    s.setExecLevel(3, -0.2);
    expect(useEngineStore.getState().master).toBe(1);
    expect(useEngineStore.getState().executors[2].level).toBe(0);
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
    useEngineStore.getState().takeEnginePlayback(st);
    const ui = useEngineStore.getState();
    expect([ui.master, ui.blackout, ui.frozen]).toEqual([0.5, true, true]);
    expect(ui.executors.map((e) => e.level)).toEqual([1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25]);
    expect(rec.calls).toEqual([]);
    // A broken answer changes nothing.
    useEngineStore.getState().takeEnginePlayback({ executors: [{ id: 'x', level: 1 }, { id: 2 }] } as unknown as Status);
    expect(useEngineStore.getState().executors[1].level).toBe(0);
    expect(useEngineStore.getState().master).toBe(0.5);
  });

  it('pads the executor list when an executor above ten is touched', () => {
    useEngineStore.getState().setExecLevel(12, 0.5);
    const list = useEngineStore.getState().executors;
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
      useEngineStore.getState().tap();
    }
    expect(useEngineStore.getState().bpm).toBe(bpm);
  });

  it('tap sends the tempo once two taps are known', () => {
    clock = 0;
    useEngineStore.getState().tap();
    expect(rec.calls).toEqual([]);
    clock = 400;
    useEngineStore.getState().tap();
    expect(rec.calls).toEqual([{ name: 'setBpm', args: [150] }]);
  });

  it('GO raises only the executors that started from rest', async () => {
    rec.answer('execGo', (id: unknown) => id === 1);
    useUiStore.setState({ execSel: [1, 3] });
    useEngineStore.getState().setExecLevel(3, 0.4);
    useEngineStore.getState().execGo();
    await vi.waitFor(() => expect(useEngineStore.getState().executors[0].level).toBe(1));
    expect(useEngineStore.getState().executors[2].level).toBe(0.4);
    expect(rec.of('execGo').map((c) => c.args[0])).toEqual([1, 3]);
  });

  it('execFire waits for exec_cue before the GO', async () => {
    let release: () => void = () => {};
    rec.answer('execCue', () => new Promise<void>((r) => (release = r)));
    rec.answer('execGo', true);
    useEngineStore.setState({ status: status([{ id: 4, next: 0 }]) });
    useEngineStore.getState().execFire(4, 2);
    expect(useEngineStore.getState().status!.executors[0].next).toBe(2);
    await Promise.resolve();
    expect(rec.names()).toEqual(['execCue']);
    release();
    await vi.waitFor(() => expect(useEngineStore.getState().executors[3].level).toBe(1));
    expect(rec.names()).toEqual(['execCue', 'execGo']);
  });

  it('resetExecutors releases what is up and leaves ten fresh entries', () => {
    const s = useEngineStore.getState();
    s.setExecLevel(4, 0.7);
    s.setExecFlash(12, true);
    useUiStore.getState().setMainExec(4);
    rec.clear();
    useEngineStore.getState().resetExecutors();
    expect(rec.calls).toEqual([
      { name: 'execRelease', args: [4] },
      { name: 'execRelease', args: [12] },
    ]);
    const st = useEngineStore.getState();
    const ui = useUiStore.getState();
    expect([st.executors.length, ui.mainExec, ui.execSel]).toEqual([10, 1, [1]]);
  });

  it('swapExecs exchanges faders, selection, status and the document', async () => {
    rec.answer('getShow', { version: 1, fixtures: [], executors: [{ id: 2, name: 'deux', cues: [1] }] });
    await useShowStore.getState().load();
    useUiStore.setState({ execSel: [2], mainExec: 2 });
    useEngineStore.setState({ status: status([{ id: 2, next: 0 }, { id: 5, next: null }]) });
    useEngineStore.getState().setExecLevel(2, 0.6);
    rec.clear();
    useEngineStore.getState().swapExecs(2, 5);
    expect(rec.calls[0]).toEqual({ name: 'execSwap', args: [2, 5] });
    const st = useEngineStore.getState();
    expect([useUiStore.getState().execSel, useUiStore.getState().mainExec]).toEqual([[5], 5]);
    expect(st.executors[4]).toEqual({ id: 5, name: '', level: 0.6, flash: false });
    expect(st.executors[1].level).toBe(0);
    expect(st.status!.executors.map((e) => [e.id, e.next])).toEqual([[5, 0], [2, null]]);
    expect(useShowStore.getState().show.executors).toEqual([{ id: 5, name: 'deux', cues: [1] }]);
    rec.clear();
    useEngineStore.getState().swapExecs(3, 3);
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

describe('tube settings in use', () => {
  it('setTubes gives the show as many tube fixtures as the settings have tubes', async () => {
    rec.answer('getShow', { version: 1, fixtures: [] });
    await useShowStore.getState().load();
    vi.useFakeTimers();
    rec.clear();
    const tube = { name: 'Tube 1', zone: 'matrix', pos: 1, led: 10, dir: 'up', universe: 0, address: 1 } as const;
    useEngineStore.getState().setTubes({ nodeId: 'tubes', tubes: [tube, { ...tube, pos: 2 }] } as never);
    vi.advanceTimersByTime(250);
    vi.useRealTimers();
    const outs = rec.of('setShow')[0].args[1] as { id: number }[];
    expect(outs.map((f) => f.id)).toEqual([100000, 100001]);
    expect(tubesActive()).toBe(false);
    useEngineStore.setState({ status: { ...status(), nodes: [{ id: 'tubes', state: 'sending', message: '', fps: 40, detected: null }] } });
    expect(tubesActive()).toBe(true);
  });

});

describe('status poll', () => {
  it('polls every 100 ms, never two requests at once', async () => {
    vi.useFakeTimers();
    const pending: ((s: Status) => void)[] = [];
    rec.answer('getStatus', () => new Promise<Status>((r) => pending.push(r)));
    const got: (Status | null)[] = [];
    const unsubscribe = useEngineStore.subscribe((s, prev) => s.status !== prev.status && got.push(s.status));
    const stop = useEngineStore.getState().startStatusPoll();
    expect(rec.of('getStatus')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(350);
    expect(rec.of('getStatus')).toHaveLength(1);
    pending[0](status());
    await vi.advanceTimersByTimeAsync(100);
    expect(got).toHaveLength(1);
    expect(rec.of('getStatus')).toHaveLength(2);
    rec.answer('getStatus', status());
    pending[1](status());
    await vi.advanceTimersByTimeAsync(1000);
    expect(rec.of('getStatus').length).toBe(12);
    stop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(rec.of('getStatus').length).toBe(12);
    unsubscribe();
    vi.useRealTimers();
  });
});

describe('live feed', () => {
  const bytes = (n: number) => new Uint8Array([n, n, n]);

  it.each([1, 3])('with %i views open, one get_output per period and one tube_preview per gap', async (views) => {
    vi.useFakeTimers();
    let n = 0;
    rec.answer('getOutput', () => ({ '1.dimmer': ++n }));
    rec.answer('tubePreview', () => bytes(n));
    const engine = useEngineStore.getState();
    const stops = Array.from({ length: views }, () => [engine.watchLive(), engine.watchTubes()]).flat();
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS * 10);
    expect(rec.of('getOutput')).toHaveLength(10);
    const previews = rec.of('tubePreview').length;
    // one start per gap at most, whatever the frame rate
    expect(previews).toBeGreaterThanOrEqual(Math.floor((LIVE_POLL_MS * 10) / (PREVIEW_GAP_MS + 16)));
    expect(previews).toBeLessThanOrEqual(Math.ceil((LIVE_POLL_MS * 10) / PREVIEW_GAP_MS));
    expect(useEngineStore.getState().live).toEqual({ '1.dimmer': 10 });
    expect(useEngineStore.getState().tubeBytes).not.toBeNull();
    for (const stop of stops) stop();
    vi.useRealTimers();
  });

  it('never has two calls in flight, drops a reply after the last reader left, stops with it', async () => {
    vi.useFakeTimers();
    const replies: ((v: unknown) => void)[] = [];
    rec.answer('getOutput', () => new Promise((r) => replies.push(r)));
    const engine = useEngineStore.getState();
    const first = engine.watchLive();
    const second = engine.watchLive();
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS * 5);
    expect(rec.of('getOutput')).toHaveLength(1);
    replies[0]({ '2.red': 7 });
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS);
    expect(useEngineStore.getState().live).toEqual({ '2.red': 7 });
    expect(rec.of('getOutput')).toHaveLength(2);
    first();
    first();
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS);
    // the second reader still holds the feed: the unanswered call keeps it to one
    expect(rec.of('getOutput')).toHaveLength(2);
    second();
    expect(useEngineStore.getState().live).toBeNull();
    replies[1]({ '2.red': 9 });
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS * 5);
    expect(useEngineStore.getState().live).toBeNull();
    expect(rec.of('getOutput')).toHaveLength(2);
    // a view shown again starts a fresh feed at once, without waiting for the dropped call
    const again = engine.watchLive();
    rec.answer('getOutput', { '3.blue': 1 });
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS);
    expect(rec.of('getOutput')).toHaveLength(3);
    expect(useEngineStore.getState().live).toEqual({ '3.blue': 1 });
    again();
    vi.useRealTimers();
  });

  it('a failed call keeps the last values', async () => {
    vi.useFakeTimers();
    rec.answer('getOutput', { '1.dimmer': 5 });
    const stop = useEngineStore.getState().watchLive();
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS);
    rec.answer('getOutput', new Error('hors ligne'));
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS * 3);
    expect(useEngineStore.getState().live).toEqual({ '1.dimmer': 5 });
    expect(rec.of('getOutput')).toHaveLength(4);
    stop();
    vi.useRealTimers();
  });
});

describe('answers equal to the last', () => {
  it('keep the record: the status, the live values and the tube colours change only when their content does', async () => {
    vi.useFakeTimers();
    let n = 0;
    // Each answer a new object; the content changes on the third only.
    const content = () => (++n < 3 ? 1 : 2);
    rec.answer('getStatus', () => ({ ...status(), master: content() / 2 }));
    const changes = { status: 0, live: 0, tubeBytes: 0 };
    const unsubscribe = useEngineStore.subscribe((s, prev) => {
      for (const k of ['status', 'live', 'tubeBytes'] as const) if (s[k] !== prev[k]) changes[k]++;
    });
    let outputs = 0;
    rec.answer('getOutput', () => ({ '1.dimmer': ++outputs < 4 ? 100 : 200, '1.red': 5 }));
    let previews = 0;
    rec.answer('tubePreview', () => new Uint8Array([++previews < 4 ? 1 : 2, 0, 0]));
    let answers = 0;
    const stopAnswers = useEngineStore.getState().onStatusAnswer(() => answers++);
    const stopPoll = useEngineStore.getState().startStatusPoll();
    const engine = useEngineStore.getState();
    const stops = [engine.watchLive(), engine.watchTubes()];
    await vi.advanceTimersByTimeAsync(1000);
    // the first answer and the one changed answer, whatever the number of polls
    expect(answers).toBeGreaterThanOrEqual(9);
    expect(changes).toEqual({ status: 2, live: 2, tubeBytes: 2 });
    expect(useEngineStore.getState().live).toEqual({ '1.dimmer': 200, '1.red': 5 });
    for (const stop of [...stops, stopPoll, stopAnswers, unsubscribe]) stop();
    vi.useRealTimers();
  });
});
