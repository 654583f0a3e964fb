import type { RealtimeChannel, SupabaseClient } from '@supabase/supabase-js';
import { FIRST_RETRY_MS, LONGEST_RETRY_MS } from './syncScheduler';

/** One realtime change notice of the user's entries, as the client delivers it. */
export interface EntryNotice {
  eventType?: string;
  new?: { id?: unknown; updated_at?: unknown } | null;
  old?: { id?: unknown } | null;
}

/** What else the listener tells its owner. */
export interface EntryNoticeHooks {
  /** The channel is joined again after it had failed or closed. */
  onRejoined?(): void;
}

/**
 * Listens to every change of the user's own rows of `encrypted_entries` on a
 * channel of its own. When the channel fails or closes it is removed and
 * joined again after a delay that doubles from 2 s up to 5 min (the timer
 * runs catch up meanwhile); once joined again `onRejoined` is called, since
 * notices sent meanwhile were lost. The access token reaches the open channel
 * whenever the client refreshes it. Returns the function that stops listening.
 */
export function listenToEntryNotices(
  client: SupabaseClient,
  userId: string,
  onNotice: (notice: EntryNotice) => void,
  hooks: EntryNoticeHooks = {},
): () => void {
  let stopped = false;
  let failed = false;
  let channel: RealtimeChannel | null = null;
  let rejoin: ReturnType<typeof setTimeout> | null = null;
  let delay = FIRST_RETRY_MS;

  const join = () => {
    if (stopped) return;
    const joined = client
      .channel(`encrypted_entries_changes:${userId}:${crypto.randomUUID()}`)
      .on(
        'postgres_changes' as never,
        { event: '*', schema: 'public', table: 'encrypted_entries', filter: `user_id=eq.${userId}` },
        (payload: EntryNotice) => onNotice(payload),
      );
    channel = joined;
    joined.subscribe((status, error) => {
      if (stopped || channel !== joined) return;
      if (status === 'SUBSCRIBED') {
        delay = FIRST_RETRY_MS;
        if (failed) {
          failed = false;
          hooks.onRejoined?.();
        }
        return;
      }
      if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT' || status === 'CLOSED') {
        if (error) console.error('Realtime channel failed:', error);
        failed = true;
        channel = null;
        void client.removeChannel(joined);
        const wait = delay;
        delay = Math.min(delay * 2, LONGEST_RETRY_MS);
        rejoin = setTimeout(join, wait);
      }
    });
  };
  join();

  return () => {
    stopped = true;
    if (rejoin) clearTimeout(rejoin);
    if (channel) void client.removeChannel(channel);
    channel = null;
  };
}
