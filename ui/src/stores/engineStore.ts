// The page's mirror of the engine: the playback controls as last sent, the
// last status, the tube settings in use, and the live feed (rendered output
// and tube colours) that every live view reads. Playback actions send their
// engine command at once, after any pending show sync. The executors the
// big GO plays are the operator's choice, the view store's.
import { create } from 'zustand';
import { hostInternals, hostWindow } from '../api/host';
import type { LiveValues, Masters, Status, TubesConfig } from '../api/types';
import { applyOutput, type HeldOutput } from '../model/liveOutput';
import { clamp, sameValue } from '../model/util';
import { api, commandWorked, logIgnored, quiet } from './client';
import { createNotices, pacedTurns, sharedPoll, type NoticeHost, type Turns } from './liveFeed';
import { useShowStore } from './showStore';
import { flushPendingShowSync } from './showSync';
import { useUiStore } from './uiStore';

export interface ExecutorUi { id: number; name: string; level: number; flash: boolean }

export const STATUS_POLL_MS = 100;
export const LIVE_POLL_MS = 80;
export const PREVIEW_GAP_MS = 80;

export interface EngineState {
  master: number;
  blackout: boolean;
  bpm: number;
  taps: number[];
  executors: ExecutorUi[];
  masters: Masters;
  frozen: boolean;
  status: Status | null;
  tubes: TubesConfig | null;
  /** The last get_output reply while a live view is shown, else null. */
  live: LiveValues | null;
  /** The last tube_preview bytes while a tube view is shown, else null. */
  tubeBytes: Uint8Array | null;

  setMaster(value: number): void;
  toggleBlackout(): void;
  tap(): void;
  setMasters(changes: Partial<Masters>): void;
  toggleFrozen(): void;
  setExecLevel(id: number, level: number): void;
  setExecFlash(id: number, on: boolean): void;
  execGo(id?: number): void;
  execBack(id?: number): void;
  execCue(id: number, index: number): void;
  execFire(id: number, index: number): void;
  /**
   * Starts a scene of an executor's cue list, with its fade; once the engine
   * took it, the executor goes to the big GO and its fader comes up if it was
   * down, so that the scene shows at once. A refusal changes nothing.
   */
  execGoto(id: number, index: number): Promise<void>;
  execRelease(id: number): void;
  resetExecutors(): void;
  swapExecs(a: number, b: number): void;

  setStatus(status: Status): void;
  /** Takes the playback the engine already runs (a reloaded page starts from defaults). */
  takeEnginePlayback(status: Status): void;
  setTubes(config: TubesConfig | null): void;

  /**
   * Asks get_status at once, then every 100 ms until notices flow, then only
   * when a newer status was noticed (at most every 100 ms); returns the
   * function that stops it.
   */
  startStatusPoll(): () => void;
  /**
   * Calls `fn` at every answer of the status poll, changed or not, and keeps
   * the poll asking every 100 ms while it is held; returns the function that ends it.
   */
  onStatusAnswer(fn: () => void): () => void;
  /** One reader more of the live output; the returned function ends it. */
  watchLive(): () => void;
  /** One reader more of the tube colours; the returned function ends it. */
  watchTubes(): () => void;
}

const clamp01 = (v: number): number => clamp(v, 0, 1);
const chosen = (): number[] => useUiStore.getState().execSel;
const fresh = (id: number): ExecutorUi => ({ id, name: '', level: 0, flash: false });
const tenExecutors = (): ExecutorUi[] => Array.from({ length: 10 }, (_, i) => fresh(i + 1));

/** The list padded with fresh entries up to id, so executors above 10 get one when first touched. */
export function padExecutorUi(list: ExecutorUi[], id: number): ExecutorUi[] {
  if (list.length >= id) return list;
  const out = [...list];
  while (out.length < id) out.push(fresh(out.length + 1));
  return out;
}

/** The page's monotonic clock in milliseconds. */
export let monoNow = (): number => (typeof performance !== 'undefined' ? performance.now() : Date.now());
export function setMonoClock(f: () => number): void {
  monoNow = f;
}

/** The number of tubes of a tube setting (0 without one). */
export const tubeCountOf = (config: TubesConfig | null | undefined): number => (Array.isArray(config?.tubes) ? config!.tubes.length : 0);

type Frame = (cb: (now: number) => void) => unknown;
const nextFrame: Frame = (cb) =>
  typeof requestAnimationFrame === 'function' ? requestAnimationFrame(cb) : setTimeout(() => cb(Date.now()), 16);
const cancelFrame = (id: unknown): void => {
  if (typeof cancelAnimationFrame === 'function' && typeof requestAnimationFrame === 'function') cancelAnimationFrame(id as number);
  else clearTimeout(id as ReturnType<typeof setTimeout>);
};

/** The host's notices, through its event subscription; none in the browser preview. */
function noticeHost(): NoticeHost | null {
  if (!hostInternals()) return null;
  return {
    listen: (event, handler) =>
      hostWindow.listen<unknown>(event, (e) => {
        // A subscription left by an earlier page may share this handler's number.
        if (e?.event === event) handler(e.payload);
      }),
    onConnectionLost: (fn) => hostWindow.onConnectionLost(fn),
  };
}

/** What the feed knows of the backend's versions (tests give it a host of their own). */
export const liveNotices = createNotices(noticeHost());

const intervalOf = (ms: number) => (turn: () => void) => {
  const t = setInterval(turn, ms);
  return () => clearInterval(t);
};

export const useEngineStore = create<EngineState>()((set, get) => {
  const answerWatchers = new Set<() => void>();
  const setEntry = (id: number, change: Partial<ExecutorUi>): void => {
    const list = padExecutorUi(get().executors, id).map((e) => (e.id === id ? { ...e, ...change } : e));
    set({ executors: list });
  };
  const goOne = (id: number): void => {
    flushPendingShowSync();
    api.execGo(id).then(
      (started) => {
        commandWorked('exec_go');
        if (started === true) setEntry(id, { level: 1 });
      },
      (e) => logIgnored('exec_go', e),
    );
  };
  // The status poll's turns while it runs, and the version of the status it holds
  // (null: none yet, or the page changed its copy).
  let statusTurns: Turns | null = null;
  let statusHeld: number | null = null;
  // After the page's own guess at the status, the engine's answer replaces it
  // a period later, even when the command changed nothing there.
  const statusGuessed = (): void => {
    statusHeld = null;
    setTimeout(() => statusTurns?.update(), STATUS_POLL_MS);
  };
  const withStatusNext = (id: number, index: number): void => {
    const st = get().status;
    if (!st) return;
    set({ status: { ...st, executors: (st.executors ?? []).map((e) => (e.id === id ? { ...e, next: index } : e)) } });
    statusGuessed();
  };

  // The live output: one get_output per 80 ms at most whatever the number of
  // views, asked with the version held, only while a newer one was noticed.
  // A reply equal to the held map keeps the record, so no view draws again.
  let held: HeldOutput | null = null;
  const watchLive = sharedPoll(
    (tick) =>
      pacedTurns(liveNotices, 'output', LIVE_POLL_MS, () => {
        const v = liveNotices.noticed('output');
        return held === null || (v !== null && v > held.version);
      }, tick, intervalOf(LIVE_POLL_MS)),
    (): Promise<{ since: number; mark: number | null; answer: unknown }> => {
      const since = held?.version ?? 0;
      const mark = liveNotices.mark();
      return api.getOutput(since).then((answer) => ({ since, mark, answer }));
    },
    ({ since, mark, answer }) => {
      const next = applyOutput(held, since, answer);
      if (next) {
        held = next;
        if (get().live !== next.values) set({ live: next.values });
      }
      liveNotices.replied('output', (answer as { version?: unknown } | null)?.version, mark);
    },
    () => {
      held = null;
      set({ live: null });
    },
  );

  // The tube colours: each request starts at an animation frame, 80 ms at
  // least after the last one. Once notices flow, only while the noticed tubes
  // version is past the one held: the answer is bare bytes, so it is held as
  // the version noticed when it was asked.
  let tubesHeld: number | null = null;
  let tubesAsked = -Infinity;
  let tubesFrame: unknown = null;
  const tubesTurn = (): Promise<void> =>
    new Promise((ok) => {
      const look = (now: number): void => {
        if (now - tubesAsked < PREVIEW_GAP_MS) {
          tubesFrame = nextFrame(look);
          return;
        }
        tubesFrame = null;
        tubesAsked = now;
        ok();
      };
      tubesFrame = nextFrame(look);
    });
  const watchTubes = sharedPoll(
    (tick) =>
      pacedTurns(liveNotices, 'tubes', PREVIEW_GAP_MS, () => {
        const v = liveNotices.noticed('tubes');
        return tubesHeld === null || (v !== null && v > tubesHeld);
      }, tick, (turn) => {
        turn();
        return intervalOf(PREVIEW_GAP_MS)(turn);
      }),
    () =>
      tubesTurn().then(() => {
        const noticed = liveNotices.noticed('tubes');
        return api.tubePreview().then((bytes) => ({ bytes, noticed }));
      }),
    ({ bytes, noticed }) => {
      tubesHeld = noticed;
      if (bytes && !sameValue(get().tubeBytes, bytes)) set({ tubeBytes: bytes });
    },
    () => {
      if (tubesFrame !== null) cancelFrame(tubesFrame);
      tubesFrame = null;
      tubesHeld = null;
      tubesAsked = -Infinity;
      set({ tubeBytes: null });
    },
  );

  return {
    master: 1,
    blackout: false,
    bpm: 120,
    taps: [],
    executors: tenExecutors(),
    masters: { speed: 1, size: 1, phase: 0, fade: 0 },
    frozen: false,
    status: null,
    tubes: null,
    live: null,
    tubeBytes: null,

    setMaster(value) {
      const v = clamp01(value);
      set({ master: v });
      quiet.setMaster(v);
    },

    toggleBlackout() {
      const on = !get().blackout;
      set({ blackout: on });
      quiet.setBlackout(on);
    },

    tap() {
      const t = monoNow();
      const prev = get().taps;
      const taps = prev.length && t - prev[prev.length - 1] > 2000 ? [t] : [...prev, t].slice(-6);
      if (taps.length < 2) {
        set({ taps });
        return;
      }
      const mean = (taps[taps.length - 1] - taps[0]) / (taps.length - 1);
      const bpm = Math.min(300, Math.max(30, Math.round((60000 / mean) * 10) / 10));
      set({ taps, bpm });
      quiet.setBpm(bpm);
    },

    setMasters(changes) {
      const masters = { ...get().masters, ...changes };
      set({ masters });
      quiet.setMasters(masters);
    },

    toggleFrozen() {
      const frozen = !get().frozen;
      set({ frozen });
      quiet.setFrozen(frozen);
    },

    setExecLevel(id, level) {
      const v = clamp01(level);
      setEntry(id, { level: v });
      flushPendingShowSync();
      quiet.execLevel(id, v);
    },

    setExecFlash(id, on) {
      setEntry(id, { flash: on });
      flushPendingShowSync();
      quiet.execFlash(id, on);
    },

    execGo(id) {
      for (const x of id === undefined ? [...chosen()] : [id]) goOne(x);
    },

    execBack(id) {
      flushPendingShowSync();
      for (const x of id === undefined ? [...chosen()] : [id]) quiet.execBack(x);
    },

    execCue(id, index) {
      withStatusNext(id, index);
      flushPendingShowSync();
      quiet.execCue(id, index);
    },

    execFire(id, index) {
      withStatusNext(id, index);
      flushPendingShowSync();
      api.execCue(id, index).then(
        () => {
          commandWorked('exec_cue');
          goOne(id);
        },
        (e) => logIgnored('exec_cue', e),
      );
    },

    execGoto(id, index) {
      flushPendingShowSync();
      return api.execGoto(id, index).then(
        () => {
          commandWorked('exec_goto');
          useUiStore.getState().setMainExec(id);
          const level = get().executors.find((e) => e.id === id)?.level ?? 0;
          if (level <= 0) get().setExecLevel(id, 1);
        },
        (e) => logIgnored('exec_goto', e),
      );
    },

    execRelease(id) {
      if (get().executors.some((e) => e.id === id)) {
        set({ executors: get().executors.map((e) => (e.id === id ? { ...e, level: 0, flash: false } : e)) });
      }
      quiet.execRelease(id);
    },

    resetExecutors() {
      for (const e of get().executors) if (e.level > 0 || e.flash) quiet.execRelease(e.id);
      set({ executors: tenExecutors() });
      useUiStore.getState().setMainExec(1);
    },

    swapExecs(a, b) {
      if (a === b) return;
      flushPendingShowSync();
      quiet.execSwap(a, b);
      const list = padExecutorUi(padExecutorUi(get().executors, a), b);
      const ea = list.find((e) => e.id === a)!;
      const eb = list.find((e) => e.id === b)!;
      const swapped = list.map((e) => (e.id === a ? { ...eb, id: a } : e.id === b ? { ...ea, id: b } : e));
      const flip = (id: number) => (id === a ? b : id === b ? a : id);
      const st = get().status;
      set({
        executors: swapped,
        status: st ? { ...st, executors: (st.executors ?? []).map((e) => ({ ...e, id: flip(e.id) })) } : st,
      });
      if (st) statusGuessed();
      useUiStore.getState().swapExecChoice(a, b);
      useShowStore.getState().swapExecutors(a, b);
    },

    setStatus(status) {
      // The poll's answer is mostly the last one again: then nothing renders.
      if (!sameValue(get().status, status)) set({ status });
    },

    takeEnginePlayback(status) {
      if (!status || typeof status !== 'object') return;
      // The engine outlives the page: after a reload its grand master,
      // blackout, freeze and faders still act on stage, so the controls must
      // show them, not the page's defaults.
      const change: Partial<EngineState> = {};
      if (typeof status.master === 'number') change.master = clamp01(status.master);
      if (typeof status.blackout === 'boolean') change.blackout = status.blackout;
      if (typeof status.frozen === 'boolean') change.frozen = status.frozen;
      let list = get().executors;
      for (const e of Array.isArray(status.executors) ? status.executors : []) {
        if (!Number.isInteger(e?.id) || e.id < 1 || typeof e.level !== 'number') continue;
        const level = clamp01(e.level);
        list = padExecutorUi(list, e.id).map((x) => (x.id === e.id ? { ...x, level } : x));
      }
      change.executors = list;
      set(change);
    },

    setTubes(config) {
      set({ tubes: config });
      useShowStore.getState().setTubeCount(tubeCountOf(config));
    },

    startStatusPoll() {
      let busy = false;
      let live = true;
      const tick = (): boolean => {
        if (busy || !live) return false;
        busy = true;
        const mark = liveNotices.mark();
        api
          .getStatus()
          .then(
            (s) => {
              commandWorked('get_status');
              if (!live || !s) return;
              statusHeld = Number.isInteger(s.version) ? s.version! : 0;
              get().setStatus(s);
              liveNotices.replied('status', s.version, mark);
              for (const f of [...answerWatchers]) f();
            },
            (e) => logIgnored('get_status', e),
          )
          .finally(() => {
            busy = false;
            turns.update();
          });
        return true;
      };
      // Due while a newer status was noticed, the page edited its copy, or
      // someone counts the answers.
      const due = (): boolean => {
        const v = liveNotices.noticed('status');
        return answerWatchers.size > 0 || statusHeld === null || (v !== null && v > statusHeld);
      };
      const turns = pacedTurns(liveNotices, 'status', STATUS_POLL_MS, due, tick, (turn) => {
        turn();
        return intervalOf(STATUS_POLL_MS)(turn);
      });
      statusTurns = turns;
      return () => {
        live = false;
        turns.stop();
        if (statusTurns === turns) statusTurns = null;
      };
    },

    onStatusAnswer(fn) {
      answerWatchers.add(fn);
      statusTurns?.update();
      return () => answerWatchers.delete(fn);
    },

    watchLive,
    watchTubes,
  };
});

/** Tubes take part when there are some and their node is configured and not off. */
export function tubesActive(s: EngineState = useEngineStore.getState()): boolean {
  const t = s.tubes;
  if (!t || !Array.isArray(t.tubes) || !t.tubes.length) return false;
  return !!s.status?.nodes?.some((n) => n.id === t.nodeId && n.state !== 'off');
}
