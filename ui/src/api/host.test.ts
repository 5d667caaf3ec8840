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
