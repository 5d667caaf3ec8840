// For the browser tests and benchmarks: how many times chosen components
// drew, counted from outside them. React reports every commit to the
// developer tools' global hook; this module stands in as that hook (unless
// the real tools are there) and, once a test asked for counts, walks each
// committed tree. It must be evaluated before React's renderer, so the test
// build's entry (testMain.ts) imports it first. Nothing runs per commit until
// a count is asked for.

interface Fiber {
  type: unknown;
  flags: number;
  memoizedProps: Record<string, unknown> | null;
  child: Fiber | null;
  sibling: Fiber | null;
  alternate: Fiber | null;
}

// The flag React sets on a component fiber whose function ran in this render.
const PERFORMED_WORK = 1;

type Counted = { counts: Map<unknown, number>; name: string; by?: string };
const watched = new Map<unknown, Counted>();
// The fiber that was current for each component at the last walk: a fiber
// left as it was is a part of the tree that did not draw again.
const lastCurrent = new WeakMap<Fiber, Fiber>();
let armed = false;
let lastRoot: Fiber | null = null;

function walk(root: Fiber | null, count = true): void {
  const stack: Fiber[] = root ? [root] : [];
  while (stack.length) {
    const f = stack.pop()!;
    const w = watched.get(f.type);
    if (w) {
      const prev = lastCurrent.get(f) ?? (f.alternate ? lastCurrent.get(f.alternate) : undefined);
      if (count && prev !== f && (f.flags & PERFORMED_WORK) !== 0) {
        const key = w.by ? f.memoizedProps?.[w.by] : w.name;
        w.counts.set(key, (w.counts.get(key) ?? 0) + 1);
      }
      lastCurrent.set(f, f);
      if (f.alternate) lastCurrent.set(f.alternate, f);
    }
    if (f.sibling) stack.push(f.sibling);
    if (f.child) stack.push(f.child);
  }
}

function installHook(): void {
  const g = globalThis as { __REACT_DEVTOOLS_GLOBAL_HOOK__?: unknown; window?: unknown };
  if (typeof g.window === 'undefined' || g.__REACT_DEVTOOLS_GLOBAL_HOOK__) return;
  g.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    isDisabled: false,
    renderers: new Map(),
    inject: () => 1,
    checkDCE: () => {},
    onScheduleFiberRoot: () => {},
    onCommitFiberRoot: (_id: number, root: { current: Fiber }) => {
      lastRoot = root.current;
      if (armed) walk(root.current);
    },
    onPostCommitFiberRoot: () => {},
    onCommitFiberUnmount: () => {},
  };
}

installHook();

/**
 * Counts from now on the draws of a component (its function as exported,
 * or the object `memo` made of it) into `counts`: under the value of its prop
 * `by`, else under `name`. What is on screen already counts from its next draw.
 */
export function countRenders(counts: Map<unknown, number>, name: string, component: unknown, by?: string): void {
  const type = (component as { type?: unknown } | null)?.type ?? component;
  if (watched.has(type)) return;
  watched.set(type, { counts, name, by });
  if (lastRoot) walk(lastRoot, false);
  armed = true;
}
