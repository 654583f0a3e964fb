import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  flushAllPending,
  hasPendingForEntry,
  notifyRemoteApplied,
  registerEntryObserver,
  setSyncTrigger,
  triggerSync,
  type EntryObserver,
} from './entryObservers';
import type { EntryRow } from './entryRow';
import { consumeNewEntry, markNewEntry } from './newEntryMarks';

const unregister: (() => void)[] = [];
afterEach(() => {
  unregister.splice(0).forEach((off) => off());
  setSyncTrigger(null);
  vi.restoreAllMocks();
});

function observer(overrides: Partial<EntryObserver> = {}): EntryObserver & { applied: EntryRow[] } {
  const applied: EntryRow[] = [];
  return {
    applied,
    flushPending: vi.fn(async () => {}),
    isPending: () => false,
    applyRemote: (entry) => {
      applied.push(entry);
    },
    ...overrides,
  };
}
const watch = (id: string, o: EntryObserver) => {
  const off = registerEntryObserver(id, o);
  unregister.push(off);
  return off;
};
const row = { id: 'a' } as EntryRow;

describe('entry observers', () => {
  it('flushes every observer at once and survives failures of some', async () => {
    let release!: () => void;
    const slow = observer({ flushPending: vi.fn(() => new Promise<void>((r) => (release = r))) });
    const failing = observer({ flushPending: vi.fn(async () => Promise.reject(new Error('disk full'))) });
    const throwing = observer({
      flushPending: vi.fn(() => {
        throw new Error('sync throw');
      }),
    });
    const plain = observer();
    [slow, failing, throwing, plain].forEach((o, i) => watch(i % 2 ? 'a' : 'b', o));

    let done = false;
    const all = flushAllPending().then(() => (done = true));
    await Promise.resolve();
    // Every flush started without waiting for the slow one.
    expect([slow, failing, throwing, plain].every((o) => (o.flushPending as ReturnType<typeof vi.fn>).mock.calls.length === 1)).toBe(true);
    expect(done).toBe(false);
    release();
    await all;
    expect(done).toBe(true);
  });

  it('reports a pending edit while any observer of that id has one', () => {
    let pending = false;
    watch('a', observer());
    const off = watch('a', observer({ isPending: () => pending }));
    expect(hasPendingForEntry('a')).toBe(false);
    pending = true;
    expect(hasPendingForEntry('a')).toBe(true);
    expect(hasPendingForEntry('b')).toBe(false);
    off();
    expect(hasPendingForEntry('a')).toBe(false);
  });

  it('hands a stored version to every observer of the id even when one throws', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const first = observer({
      applyRemote: () => {
        throw new Error('broken editor');
      },
    });
    const second = observer();
    const elsewhere = observer();
    watch('a', first);
    watch('a', second);
    watch('b', elsewhere);
    notifyRemoteApplied('a', row);
    expect(second.applied).toEqual([row]);
    expect(elsewhere.applied).toEqual([]);
    expect(logged).toHaveBeenCalledWith('applyRemote observer failed:', expect.any(Error));
  });

  it('removes exactly one registration, and removing twice is harmless', async () => {
    const o = observer();
    const offFirst = watch('a', o);
    watch('a', observer());
    offFirst();
    offFirst();
    notifyRemoteApplied('a', row);
    expect(o.applied).toEqual([]);
    await flushAllPending();
    expect(o.flushPending).not.toHaveBeenCalled();
  });
});

describe('sync trigger slot', () => {
  it('calls the registered function and does nothing when empty', () => {
    const first = vi.fn();
    const second = vi.fn();
    triggerSync();
    setSyncTrigger(first);
    setSyncTrigger(second);
    triggerSync();
    setSyncTrigger(null);
    triggerSync();
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });
});

describe('new-entry marks', () => {
  it('are consumed exactly once', () => {
    markNewEntry('n1');
    expect([consumeNewEntry('n1'), consumeNewEntry('n1'), consumeNewEntry('never')]).toEqual([true, false, false]);
  });
});
