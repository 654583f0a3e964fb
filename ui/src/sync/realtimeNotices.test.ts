import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SupabaseClient } from '@supabase/supabase-js';
import { listenToEntryNotices } from './realtimeNotices';

type StatusCallback = (status: string, error?: Error) => void;

/** A client whose channels report the statuses the test sends them. */
function fakeClient() {
  const joined: { name: string; report: StatusCallback }[] = [];
  const client = {
    channel(name: string) {
      const channel = {
        on: () => channel,
        subscribe(report: StatusCallback) {
          joined.push({ name, report });
          return channel;
        },
      };
      return channel;
    },
    removeChannel: async () => 'ok',
  } as unknown as SupabaseClient;
  return { client, joined };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('listenToEntryNotices', () => {
  it('joins once; after a failure joins again with a doubling delay and reports the rejoin, not the first join', () => {
    const { client, joined } = fakeClient();
    const onRejoined = vi.fn();
    const stop = listenToEntryNotices(client, 'u-1', () => undefined, { onRejoined });
    expect(joined).toHaveLength(1);
    expect(joined[0].name).toMatch(/^encrypted_entries_changes:u-1:[0-9a-f-]{36}$/);
    joined[0].report('SUBSCRIBED');
    expect(onRejoined).not.toHaveBeenCalled();

    joined[0].report('CLOSED');
    vi.advanceTimersByTime(1999);
    expect(joined).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(joined).toHaveLength(2);
    joined[1].report('CHANNEL_ERROR', new Error('transport failure'));
    vi.advanceTimersByTime(3999);
    expect(joined).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(joined).toHaveLength(3);
    expect(onRejoined).not.toHaveBeenCalled();
    joined[2].report('SUBSCRIBED');
    expect(onRejoined).toHaveBeenCalledTimes(1);

    // A later failure starts again from the first delay.
    joined[2].report('TIMED_OUT');
    vi.advanceTimersByTime(2000);
    expect(joined).toHaveLength(4);
    stop();
  });

  it('after stop, a pending rejoin never happens and late statuses are ignored', () => {
    const { client, joined } = fakeClient();
    const onRejoined = vi.fn();
    const stop = listenToEntryNotices(client, 'u-1', () => undefined, { onRejoined });
    joined[0].report('CLOSED');
    stop();
    vi.advanceTimersByTime(600_000);
    joined[0].report('SUBSCRIBED');
    expect(joined).toHaveLength(1);
    expect(onRejoined).not.toHaveBeenCalled();
  });
});
