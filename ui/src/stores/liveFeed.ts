// The pacing of the one live feed. The backend sends "live-changed" with its
// status, output and tube colour versions whenever one moved; once the page knows them,
// a poll calls only while a noticed version is past the one it holds, and at
// most once per period. Until then (no host, no notice yet, or the page
// socket was cut) each poll runs at its period as before.
import type { LiveVersions } from '../api/types';

type FeedKind = 'status' | 'output' | 'tubes';

/** The host's side of the notices. */
export interface NoticeHost {
  /** Subscribes to an event; resolves with the unsubscribe once the host has taken it. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  /** Calls fn each time the page socket closes (events sent meanwhile are lost); returns the function that ends it. */
  onConnectionLost(fn: () => void): () => void;
}

const NOTICE_EVENT = 'live-changed';

const isVersion = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0;
const isVersions = (p: unknown): p is LiveVersions =>
  !!p && typeof p === 'object' && isVersion((p as LiveVersions).status) && isVersion((p as LiveVersions).output);

interface Notices {
  /** The newest version of a kind the page knows the backend has, or null while it must poll. */
  noticed(kind: FeedKind): number | null;
  /** Taken when a call starts, given back to `replied` with its answer's version. */
  mark(): number | null;
  /**
   * A versioned answer. Asked while the subscription of the current socket
   * stood, its version is as good as a notice: every later change is
   * noticed. This covers the notice a new connection sends before the page
   * could subscribe.
   */
  replied(kind: FeedKind, version: unknown, mark: number | null): void;
  /** Calls fn whenever a noticed version moves or polling resumes; starts listening at the first. */
  watch(fn: () => void): () => void;
  /** Forgets everything and listens through another host (tests). */
  useHost(host: NoticeHost | null): void;
}

export function createNotices(initial: NoticeHost | null): Notices {
  let host = initial;
  const versions: Record<FeedKind, number | null> = { status: null, output: null, tubes: null };
  const watchers = new Set<() => void>();
  // Moves at each socket loss (and host change): older subscriptions and marks no longer count.
  let epoch = 0;
  let subscribed = false;
  let started = false;
  let unlisten: (() => void) | null = null;
  let unwatchLoss: (() => void) | null = null;

  const tell = (): void => {
    for (const f of [...watchers]) f();
  };
  const raise = (kind: FeedKind, v: number): boolean => {
    const was = versions[kind];
    if (was !== null && v <= was) return false;
    versions[kind] = v;
    return true;
  };
  const onNotice = (payload: unknown): void => {
    if (!isVersions(payload)) return;
    const status = raise('status', payload.status);
    const output = raise('output', payload.output);
    // A backend without the tubes' version leaves their poll running.
    const tubes = isVersion(payload.tubes) && raise('tubes', payload.tubes);
    if (status || output || tubes) tell();
  };
  const subscribe = (): void => {
    if (!host) return;
    const mine = epoch;
    subscribed = false;
    host.listen(NOTICE_EVENT, onNotice).then(
      (stop) => {
        if (mine !== epoch) {
          stop();
          return;
        }
        unlisten = stop;
        subscribed = true;
      },
      () => {},
    );
  };
  const drop = (): void => {
    epoch++;
    subscribed = false;
    versions.status = null;
    versions.output = null;
    versions.tubes = null;
    unlisten?.();
    unlisten = null;
  };
  const lost = (): void => {
    // The subscription is taken again: a host that keeps subscriptions per
    // socket has forgotten it, and the new call opens the next socket.
    drop();
    subscribe();
    tell();
  };
  const start = (): void => {
    if (started || !host) return;
    started = true;
    unwatchLoss = host.onConnectionLost(lost);
    subscribe();
  };

  return {
    noticed: (kind) => versions[kind],
    mark: () => (subscribed ? epoch : null),
    replied(kind, version, mark) {
      if (mark === null || mark !== epoch || !subscribed || !isVersion(version)) return;
      if (raise(kind, version)) tell();
    },
    watch(fn) {
      start();
      watchers.add(fn);
      return () => {
        watchers.delete(fn);
      };
    },
    useHost(next) {
      drop();
      unwatchLoss?.();
      unwatchLoss = null;
      started = false;
      host = next;
      if (watchers.size) start();
      tell();
    },
  };
}

export interface Turns {
  /** Looks again whether a turn is due (after a call ended, or what `due` reads changed). */
  update(): void;
  stop(): void;
}

/**
 * Drives the turns of one poll. While `kind` is not noticed, `poll(turn)`
 * runs them as before (`turn` says whether a call started). Once it is, a turn starts only while `due()` holds,
 * and `period` ms after the last one started at the soonest; nothing runs
 * while nothing is due. `tick` says whether a call started.
 */
export function pacedTurns(
  notices: Notices,
  kind: FeedKind,
  period: number,
  due: () => boolean,
  tick: () => boolean,
  poll: (turn: () => boolean) => () => void,
): Turns {
  let polling: (() => void) | null = null;
  let cooling: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  const turn = (): boolean => {
    if (!tick()) return false;
    if (cooling !== null) clearTimeout(cooling);
    cooling = setTimeout(() => {
      cooling = null;
      update();
    }, period);
    return true;
  };
  const update = (): void => {
    if (stopped) return;
    if (notices.noticed(kind) === null) {
      polling ??= poll(turn);
      return;
    }
    if (polling) {
      polling();
      polling = null;
    }
    if (cooling === null && due()) turn();
  };
  const unwatch = notices.watch(update);
  update();
  return {
    update,
    stop() {
      stopped = true;
      unwatch();
      polling?.();
      polling = null;
      if (cooling !== null) clearTimeout(cooling);
      cooling = null;
    },
  };
}

/**
 * A poll shared by its readers: it runs while at least one holds it, has at
 * most one call in flight (a turn that finds it unanswered is skipped, not
 * queued), and drops a reply that comes after the last reader left.
 * `schedule` drives the turns with a tick that says whether a call started;
 * its `update` is called whenever a call ends.
 */
export function sharedPoll<T>(
  schedule: (tick: () => boolean) => Turns,
  call: () => Promise<T>,
  take: (value: T) => void,
  stopped: () => void,
): () => () => void {
  let readers = 0;
  let round = 0;
  let pending = false;
  let turns: Turns | null = null;
  const tick = (): boolean => {
    if (pending) return false;
    pending = true;
    const mine = round;
    call()
      .then((v) => mine === round && take(v), () => {})
      .finally(() => {
        if (mine !== round) return;
        pending = false;
        turns?.update();
      });
    return true;
  };
  return () => {
    let held = true;
    if (readers++ === 0) turns = schedule(tick);
    return () => {
      if (!held) return;
      held = false;
      if (--readers > 0) return;
      turns?.stop();
      turns = null;
      round++;
      pending = false;
      stopped();
    };
  };
}
