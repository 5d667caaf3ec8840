// Browser storage for the persisted stores, in the exact format each key has
// always held (a bare word, a JSON object or list), not the store library's
// own wrapping. Storage that cannot be read gives the defaults; a write that
// fails is dropped.
import type { PersistStorage, StorageValue } from 'zustand/middleware';

interface StoredFormat<S> {
  /** The stored text (null when the key is missing) as state; nothing keeps the defaults. */
  read(text: string | null): Partial<S> | undefined;
  /** The state as the text to store. */
  write(state: S): string;
}

const storage = (): Storage | undefined => (globalThis as { localStorage?: Storage }).localStorage;

export function storedAs<S>(format: StoredFormat<S>): PersistStorage<S> {
  // The store writes after every change: the same text is not written twice.
  const last = new Map<string, string | null>();
  return {
    getItem(name): StorageValue<S> | null {
      // Storage that cannot be read counts as a missing key.
      let text: string | null = null;
      try {
        text = storage()?.getItem(name) ?? null;
      } catch {
        text = null;
      }
      last.set(name, text);
      let state: Partial<S> | undefined;
      try {
        state = format.read(text);
      } catch {
        state = undefined;
      }
      return state ? { state: state as S, version: 0 } : null;
    },
    setItem(name, value) {
      const text = format.write(value.state);
      if (last.get(name) === text) return;
      try {
        storage()?.setItem(name, text);
        last.set(name, text);
      } catch {
        // a full or blocked storage drops the write
      }
    },
    removeItem(name) {
      last.delete(name);
      try {
        storage()?.removeItem(name);
      } catch {
        // nothing to do
      }
    },
  };
}
