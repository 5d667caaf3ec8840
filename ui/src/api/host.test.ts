import { describe, expect, it } from 'vitest';
import { HOST_INTERNALS, hostInternals } from './host';

describe('host internals', () => {
  it('is absent outside a window', () => {
    expect(hostInternals()).toBeNull();
  });
  it('is found on the window once the host injected it', () => {
    const g = globalThis as unknown as Record<string, unknown>;
    const invoke = async () => 1;
    g.window = { [HOST_INTERNALS]: { invoke } };
    try {
      expect(hostInternals()?.invoke).toBe(invoke);
    } finally {
      delete g.window;
    }
  });
});

import { createHostWindow } from './host';

describe('host window calls', () => {
  it('name the page window in every window call', async () => {
    const calls: [string, Record<string, unknown>][] = [];
    const w = createHostWindow({
      invoke: async (c, a) => { calls.push([c, a]); return c === 'plugin:app|version' ? '0.2.0' : true; },
      metadata: { currentWindow: { label: 'main' } },
    });
    expect(await w.isFullscreen()).toBe(true);
    await w.setFullscreen(false);
    await w.setTitle('Brivane DMX — Gala •');
    expect(await w.appVersion()).toBe('0.2.0');
    expect(calls).toEqual([
      ['plugin:window|is_fullscreen', { label: 'main' }],
      ['plugin:window|set_fullscreen', { label: 'main', value: false }],
      ['plugin:window|set_title', { label: 'main', value: 'Brivane DMX — Gala •' }],
      ['plugin:app|version', {}],
    ]);
  });
  it('hands events to the handler through the host listener', async () => {
    const seen: unknown[] = [];
    const w = createHostWindow({
      invoke: async () => null,
      listen: async (event: string, handler: (e: unknown) => void) => {
        handler({ event, id: 1, payload: [10, null] });
        return () => undefined;
      },
    });
    const stop = await w.listen<[number, number | null]>('update-progress', (e) => seen.push(e.payload));
    expect(seen).toEqual([[10, null]]);
    expect(typeof stop).toBe('function');
  });
  it('pass the socket losses on when the host tells them, and nothing otherwise', () => {
    let told: (() => void) | null = null;
    let ended = 0;
    const w = createHostWindow({
      invoke: async () => null,
      onConnectionLost: (fn: () => void) => {
        told = fn;
        return () => ended++;
      },
    });
    let lost = 0;
    const stop = w.onConnectionLost(() => lost++);
    told!();
    stop();
    expect([lost, ended]).toEqual([1, 1]);
    for (const h of [null, { invoke: async () => null }]) expect(() => createHostWindow(h).onConnectionLost(() => {})()).not.toThrow();
  });
  it('are refused in a browser', async () => {
    const w = createHostWindow(null);
    await expect(w.setTitle('x')).rejects.toThrow('Pas de fenêtre hôte dans le navigateur.');
    await expect(w.listen('update-progress', () => undefined)).rejects.toThrow();
  });
});

import { sessionProblem, type HostInternals } from './host';

describe('the session problem the host reports', () => {
  const invoke = async (): Promise<unknown> => null;
  const host = (answer: () => unknown): HostInternals => ({ invoke, sessionProblem: answer });
  it.each([
    ['no host', null, null],
    ['a host that cannot tell', { invoke }, null],
    ['an open session', host(async () => null), null],
    ['a used address', host(async () => 'used'), 'used'],
    ['a token of another run', host(async () => 'refused'), 'refused'],
    ['no token', host(() => 'none'), 'none'],
    ['an answer it does not know', host(async () => 'autre'), null],
    ['a failing question', host(async () => Promise.reject(new Error('x'))), null],
  ])('%s', async (_what, h, want) => {
    expect(await sessionProblem(h as never)).toBe(want);
  });
});
