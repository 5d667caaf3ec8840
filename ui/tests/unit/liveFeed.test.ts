// The live feed against a small host that sends notices and can cut its
// socket: polls until notices flow, asks only for what moved, at most once
// per period, applies the answers, and polls again after a cut.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { liveNotices, useEngineStore, LIVE_POLL_MS, PREVIEW_GAP_MS, STATUS_POLL_MS } from '../../src/stores/engineStore';
import type { NoticeHost } from '../../src/stores/liveFeed';
import type { Status } from '../../src/api/types';

const initialEngine = useEngineStore.getState();

function fakeHost() {
  let handler: ((payload: unknown) => void) | null = null;
  const losses = new Set<() => void>();
  const host = {
    listens: 0,
    unlistens: 0,
    // A subscription the host has not taken yet (resolved by `take`).
    hold: false,
    waiting: [] as (() => void)[],
    listen(event: string, h: (payload: unknown) => void) {
      expect(event).toBe('live-changed');
      host.listens++;
      const done = () => {
        handler = h;
      };
      if (host.hold) return new Promise<() => void>((ok) => host.waiting.push(() => (done(), ok(() => host.unlistens++))));
      done();
      return Promise.resolve(() => {
        host.unlistens++;
        if (handler === h) handler = null;
      });
    },
    onConnectionLost(fn: () => void) {
      losses.add(fn);
      return () => losses.delete(fn);
    },
    notice(status: number, output: number, tubes?: number) {
      handler?.(tubes === undefined ? { status, output } : { status, output, tubes });
    },
    send(payload: unknown) {
      handler?.(payload);
    },
    cut() {
      handler = null;
      for (const f of [...losses]) f();
    },
    take() {
      for (const w of host.waiting.splice(0)) w();
    },
  };
  return host as typeof host & NoticeHost;
}

function status(version: number, master = 1): Status {
  return {
    master, blackout: false, artnetBound: true, artnetOk: true, nodes: [], tests: [], tubeTest: null, frozen: false,
    usb: { state: 'off', message: '', port: null, kind: null, fps: 0 },
    executors: [], file: { path: null, fileName: null, dirty: false, savedAt: null }, version,
  };
}

// The backend's output: a map and its version; answers a delta against the
// version asked, or the values alone when the keys are the same and most moved.
function backendOutput() {
  const out = { version: 1, values: { '1.dimmer': 0, '1.red': 5 } as Record<string, number>, frames: new Map<number, Record<string, number>>() };
  out.frames.set(1, { ...out.values });
  const set = (values: Record<string, number>) => {
    out.version++;
    out.values = values;
    out.frames.set(out.version, { ...values });
  };
  const answer = (since: unknown) => {
    if (since === undefined) return { ...out.values };
    if (since === out.version) return { version: out.version, unchanged: true };
    const old = out.frames.get(since as number);
    if (!old) return { version: out.version, values: { ...out.values } };
    const changed: Record<string, number> = {};
    for (const [k, v] of Object.entries(out.values)) if (old[k] !== v) changed[k] = v;
    const keys = Object.keys(out.values);
    if (keys.join() === Object.keys(old).join() && Object.keys(changed).length * 2 > keys.length)
      return { version: out.version, list: Object.values(out.values) };
    return { version: out.version, changed, gone: Object.keys(old).filter((k) => !(k in out.values)) };
  };
  return { out, set, answer };
}

let rec = recordingClient();
let host = fakeHost();
let stops: (() => void)[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  rec = recordingClient();
  setApi(rec.client);
  useEngineStore.setState({ ...initialEngine }, true);
  host = fakeHost();
  liveNotices.useHost(host);
  stops = [];
});

afterEach(() => {
  for (const s of stops) s();
  liveNotices.useHost(null);
  vi.useRealTimers();
});

const run = (...s: (() => void)[]) => stops.push(...s);

describe('the live feed with notices', () => {
  it('polls until the first notice, then calls nothing while nothing changes', async () => {
    const b = backendOutput();
    rec.answer('getStatus', () => status(3));
    rec.answer('getOutput', b.answer);
    host.hold = true;
    const engine = useEngineStore.getState();
    run(engine.startStatusPoll(), engine.watchLive());
    await vi.advanceTimersByTimeAsync(1000);
    // No subscription taken yet: the polls run as before.
    expect(rec.of('getStatus').length).toBeGreaterThanOrEqual(10);
    expect(rec.of('getOutput').length).toBeGreaterThanOrEqual(12);
    host.take();
    host.notice(3, 1);
    await vi.advanceTimersByTimeAsync(200);
    rec.clear();
    await vi.advanceTimersByTimeAsync(5000);
    expect(rec.calls).toEqual([]);
    expect(useEngineStore.getState().live).toEqual({ '1.dimmer': 0, '1.red': 5 });
    expect(useEngineStore.getState().status?.version).toBe(3);
  });

  it('takes the versions of answers asked once subscribed, so a notice sent before the subscription is not waited for', async () => {
    rec.answer('getStatus', () => status(2));
    rec.answer('getOutput', backendOutput().answer);
    const engine = useEngineStore.getState();
    run(engine.startStatusPoll(), engine.watchLive());
    await vi.advanceTimersByTimeAsync(500);
    rec.clear();
    await vi.advanceTimersByTimeAsync(5000);
    expect(rec.calls).toEqual([]);
    expect(host.listens).toBe(1);
  });

  it('asks for the output with the version it holds and applies the delta; an equal answer keeps the record', async () => {
    const b = backendOutput();
    rec.answer('getStatus', () => status(1));
    rec.answer('getOutput', b.answer);
    const engine = useEngineStore.getState();
    run(engine.startStatusPoll(), engine.watchLive());
    host.notice(1, 1);
    await vi.advanceTimersByTimeAsync(300);
    expect(rec.of('getOutput').map((c) => c.args[0])).toEqual([0]);
    const first = useEngineStore.getState().live;

    b.set({ '1.dimmer': 900, '1.red': 5 });
    host.notice(1, b.out.version);
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS);
    expect(rec.of('getOutput').map((c) => c.args[0])).toEqual([0, 1]);
    expect(useEngineStore.getState().live).toEqual({ '1.dimmer': 900, '1.red': 5 });

    // The engine rendered the same values again under a new version.
    const second = useEngineStore.getState().live;
    b.set({ '1.red': 5, '1.dimmer': 900 });
    host.notice(1, b.out.version);
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS);
    expect(rec.of('getOutput').map((c) => c.args[0])).toEqual([0, 1, 2]);
    expect(useEngineStore.getState().live).toBe(second);
    expect(second).not.toBe(first);
    // A notice of versions already held asks nothing.
    host.notice(1, b.out.version);
    await vi.advanceTimersByTimeAsync(1000);
    expect(rec.of('getOutput')).toHaveLength(3);
    expect(rec.of('getStatus')).toHaveLength(1);
  });

  it('during a fade asks at most once per period, never two calls at once, and ends on the last values', async () => {
    const b = backendOutput();
    const replies: (() => void)[] = [];
    rec.answer('getOutput', (since: unknown) => {
      const a = b.answer(since);
      return new Promise((ok) => replies.push(() => ok(a)));
    });
    run(useEngineStore.getState().watchLive());
    host.notice(1, 1);
    let inFlightMost = 0;
    const starts: number[] = [];
    const seen = new Set<number>();
    let t = 0;
    // A notice every 40 ms for a second; answers come 30 ms after each call.
    for (; t < 1000; t += 10) {
      if (t % 40 === 0) {
        b.set({ '1.dimmer': t, '1.red': 5 });
        host.notice(1, b.out.version);
      }
      const before = rec.of('getOutput').length;
      await vi.advanceTimersByTimeAsync(10);
      if (rec.of('getOutput').length > before) starts.push(t);
      inFlightMost = Math.max(inFlightMost, replies.length);
      if (t % 30 === 0) replies.splice(0).forEach((r) => r());
      await vi.advanceTimersByTimeAsync(0);
      seen.add(useEngineStore.getState().live?.['1.dimmer'] ?? -1);
    }
    for (let i = 0; i < 20; i++) {
      replies.splice(0).forEach((r) => r());
      await vi.advanceTimersByTimeAsync(LIVE_POLL_MS);
    }
    expect(inFlightMost).toBe(1);
    for (let i = 1; i < starts.length; i++) expect(starts[i] - starts[i - 1]).toBeGreaterThanOrEqual(LIVE_POLL_MS);
    expect(starts.length).toBeGreaterThanOrEqual(8);
    expect(seen.size).toBeGreaterThanOrEqual(5);
    expect(useEngineStore.getState().live).toEqual({ '1.dimmer': 960, '1.red': 5 });
  });

  it('while most keys move keeps asking with the version held, and applies the values alone', async () => {
    const b = backendOutput();
    b.set({ a: 1, b: 1, c: 1, d: 1 });
    rec.answer('getOutput', b.answer);
    run(useEngineStore.getState().watchLive());
    host.notice(1, b.out.version);
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS);
    const step = async (values: Record<string, number>) => {
      b.set(values);
      host.notice(1, b.out.version);
      await vi.advanceTimersByTimeAsync(LIVE_POLL_MS);
    };
    await step({ a: 2, b: 2, c: 2, d: 2 });
    await step({ a: 3, b: 3, c: 3, d: 3 });
    await step({ a: 3, b: 3, c: 3, d: 4 });
    await step({ a: 3, b: 3, c: 5, d: 4 });
    expect(rec.of('getOutput').map((c) => c.args)).toEqual([[0], [2], [3], [4], [5]]);
    expect(useEngineStore.getState().live).toEqual({ a: 3, b: 3, c: 5, d: 4 });
    await vi.advanceTimersByTimeAsync(2000);
    expect(rec.of('getOutput')).toHaveLength(5);
  });

  it('a first change after a quiet time is asked for at once', async () => {
    const b = backendOutput();
    rec.answer('getOutput', b.answer);
    run(useEngineStore.getState().watchLive());
    host.notice(1, 1);
    await vi.advanceTimersByTimeAsync(2000);
    b.set({ '1.dimmer': 65535 });
    host.notice(1, b.out.version);
    await vi.advanceTimersByTimeAsync(0);
    expect(rec.of('getOutput')).toHaveLength(2);
    expect(useEngineStore.getState().live).toEqual({ '1.dimmer': 65535 });
  });

  it('after the socket is cut polls again at once and subscribes again, until the next notice', async () => {
    rec.answer('getStatus', () => status(1));
    rec.answer('getOutput', backendOutput().answer);
    const engine = useEngineStore.getState();
    run(engine.startStatusPoll(), engine.watchLive());
    host.notice(1, 1);
    await vi.advanceTimersByTimeAsync(500);
    rec.clear();
    host.hold = true;
    host.cut();
    await vi.advanceTimersByTimeAsync(1000);
    expect(rec.of('getStatus').length).toBeGreaterThanOrEqual(9);
    expect(rec.of('getOutput').length).toBeGreaterThanOrEqual(11);
    expect([host.listens, host.unlistens]).toEqual([2, 1]);
    host.take();
    host.notice(1, 1);
    await vi.advanceTimersByTimeAsync(200);
    rec.clear();
    await vi.advanceTimersByTimeAsync(3000);
    expect(rec.calls).toEqual([]);
  });

  it.each([
    ['no payload', null],
    ['versions that are not whole numbers', { status: 1.5, output: 1 }],
    ['a missing output version', { status: 1 }],
    ['a negative version', { status: -1, output: 2 }],
  ])('a notice with %s is ignored: the polls go on', async (_what, payload) => {
    rec.answer('getOutput', { '1.dimmer': 1 });
    run(useEngineStore.getState().watchLive());
    host.send(payload);
    await vi.advanceTimersByTimeAsync(0);
    expect([liveNotices.noticed('status'), liveNotices.noticed('output')]).toEqual([null, null]);
    rec.clear();
    await vi.advanceTimersByTimeAsync(LIVE_POLL_MS * 10);
    expect(rec.of('getOutput')).toHaveLength(10);
  });

  it('keeps asking the status every period while someone counts its answers', async () => {
    rec.answer('getStatus', () => status(1));
    run(useEngineStore.getState().startStatusPoll());
    host.notice(1, 1);
    await vi.advanceTimersByTimeAsync(300);
    rec.clear();
    let answers = 0;
    const stop = useEngineStore.getState().onStatusAnswer(() => answers++);
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 5);
    expect(answers).toBeGreaterThanOrEqual(4);
    stop();
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS);
    rec.clear();
    await vi.advanceTimersByTimeAsync(2000);
    expect(rec.calls).toEqual([]);
  });

  it("asks the engine's status a period after the page guessed at it, changed or not", async () => {
    rec.answer('getStatus', () => status(1));
    run(useEngineStore.getState().startStatusPoll());
    host.notice(1, 1);
    await vi.advanceTimersByTimeAsync(300);
    rec.clear();
    useEngineStore.getState().execCue(1, 2);
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 3);
    expect(rec.names()).toEqual(['execCue', 'getStatus']);
  });
});

describe('the tube colours with notices', () => {
  // The backend's tube colours: bytes and the version that moves with them.
  function backendTubes() {
    const t = { version: 1, bytes: new Uint8Array([0, 0, 0]) };
    return {
      t,
      set(n: number) {
        t.version++;
        t.bytes = new Uint8Array([n, n, n]);
      },
      answer: () => t.bytes,
    };
  }
  // Answers that wait until the test lets them go (the array's functions).
  function heldAnswers(answer: () => unknown) {
    const replies: (() => void)[] = [];
    rec.answer('tubePreview', () => {
      const a = answer();
      return new Promise((ok) => replies.push(() => ok(a)));
    });
    return replies;
  }

  it('are polled until a notice carries their version, then asked only when it moved', async () => {
    const b = backendTubes();
    rec.answer('tubePreview', b.answer);
    run(useEngineStore.getState().watchTubes());
    await vi.advanceTimersByTimeAsync(PREVIEW_GAP_MS * 10);
    expect(rec.of('tubePreview').length).toBeGreaterThanOrEqual(8);
    // A notice without the tubes' version (an older backend): the poll goes on.
    host.notice(1, 1);
    rec.clear();
    await vi.advanceTimersByTimeAsync(PREVIEW_GAP_MS * 10);
    expect(rec.of('tubePreview').length).toBeGreaterThanOrEqual(8);

    host.notice(1, 1, b.t.version);
    await vi.advanceTimersByTimeAsync(PREVIEW_GAP_MS * 2);
    rec.clear();
    await vi.advanceTimersByTimeAsync(5000);
    expect(rec.calls).toEqual([]);
    // The output alone moved: nothing is asked.
    host.notice(1, 2, b.t.version);
    await vi.advanceTimersByTimeAsync(1000);
    expect(rec.calls).toEqual([]);

    b.set(7);
    host.notice(1, 2, b.t.version);
    await vi.advanceTimersByTimeAsync(PREVIEW_GAP_MS);
    expect(rec.of('tubePreview')).toHaveLength(1);
    expect(useEngineStore.getState().tubeBytes).toEqual(new Uint8Array([7, 7, 7]));
    await vi.advanceTimersByTimeAsync(2000);
    expect(rec.of('tubePreview')).toHaveLength(1);
  });

  it('are held as the version noticed before the call: a change noticed during the call is asked again', async () => {
    const b = backendTubes();
    const replies = heldAnswers(b.answer);
    run(useEngineStore.getState().watchTubes());
    host.notice(1, 1, b.t.version);
    await vi.advanceTimersByTimeAsync(PREVIEW_GAP_MS);
    expect(rec.of('tubePreview')).toHaveLength(1);
    b.set(3);
    host.notice(1, 1, b.t.version);
    replies.splice(0).forEach((r) => r());
    await vi.advanceTimersByTimeAsync(PREVIEW_GAP_MS * 2);
    expect(rec.of('tubePreview')).toHaveLength(2);
    replies.splice(0).forEach((r) => r());
    await vi.advanceTimersByTimeAsync(0);
    expect(useEngineStore.getState().tubeBytes).toEqual(new Uint8Array([3, 3, 3]));
    await vi.advanceTimersByTimeAsync(2000);
    expect(rec.of('tubePreview')).toHaveLength(2);
  });

  it('while they change at every notice, are asked 80 ms apart at least, one call at a time, and end on the last colours', async () => {
    const b = backendTubes();
    const replies = heldAnswers(b.answer);
    run(useEngineStore.getState().watchTubes());
    host.notice(1, 1, b.t.version);
    const starts: number[] = [];
    let inFlightMost = 0;
    for (let t = 0; t < 1000; t += 10) {
      if (t % 40 === 0) {
        b.set(t / 10);
        host.notice(1, 1, b.t.version);
      }
      const before = rec.of('tubePreview').length;
      await vi.advanceTimersByTimeAsync(10);
      if (rec.of('tubePreview').length > before) starts.push(t);
      inFlightMost = Math.max(inFlightMost, replies.length);
      if (t % 30 === 0) replies.splice(0).forEach((r) => r());
    }
    for (let i = 0; i < 10; i++) {
      replies.splice(0).forEach((r) => r());
      await vi.advanceTimersByTimeAsync(PREVIEW_GAP_MS);
    }
    expect(inFlightMost).toBe(1);
    for (let i = 1; i < starts.length; i++) expect(starts[i] - starts[i - 1]).toBeGreaterThanOrEqual(PREVIEW_GAP_MS);
    expect(starts.length).toBeGreaterThanOrEqual(8);
    expect(useEngineStore.getState().tubeBytes).toEqual(new Uint8Array([96, 96, 96]));
  });

  it('are polled again after the socket is cut, until the next notice', async () => {
    const b = backendTubes();
    rec.answer('tubePreview', b.answer);
    run(useEngineStore.getState().watchTubes());
    host.notice(1, 1, b.t.version);
    await vi.advanceTimersByTimeAsync(500);
    rec.clear();
    host.hold = true;
    host.cut();
    await vi.advanceTimersByTimeAsync(PREVIEW_GAP_MS * 10);
    expect(rec.of('tubePreview').length).toBeGreaterThanOrEqual(8);
    host.take();
    // The program started again: its versions start again too.
    host.notice(1, 1, 1);
    await vi.advanceTimersByTimeAsync(PREVIEW_GAP_MS * 2);
    rec.clear();
    await vi.advanceTimersByTimeAsync(3000);
    expect(rec.calls).toEqual([]);
    b.set(5);
    host.notice(1, 1, 2);
    await vi.advanceTimersByTimeAsync(PREVIEW_GAP_MS);
    expect(rec.of('tubePreview')).toHaveLength(1);
    expect(useEngineStore.getState().tubeBytes).toEqual(new Uint8Array([5, 5, 5]));
  });
});
