import { useCallback, useEffect, useRef } from 'react';
import { useAppStore } from '../shell/appStore';
import { getSupabase } from '../identity/backendClient';
import { onBackendReachability } from '../platform/backendReachability';
import { confirmSessionWithBackend } from '../identity/sessionService';
import { flushAllPending, indexDirtyEntryTags, setSyncTrigger } from '../store/entries';
import { getConflictCount, getUnsyncedEntryCount } from '../store/entries/syncRows';
import { handleRealtimeChange } from './deletions';
import { fullSync, isWritingWaitingEdits, type SyncRunResult } from './fullSync';
import { isNetworkError, errorText } from './networkErrors';
import { pullRemoteEntries } from './pullEntries';
import { wasRecentlyPushed } from './recentPushes';
import { resetColumnAwareCache } from './remoteEntries';
import { listenToEntryNotices, type EntryNotice } from './realtimeNotices';
import { coalesceRuns } from './coalescedRuns';
import { createSyncScheduler, FIRST_RETRY_MS, type SyncScheduler } from './syncScheduler';
import { useSyncErrorDetail } from './syncStatusDetail';

/** How soon a local change is sent: long enough to gather a burst of saves, short enough to reach other devices within a second. */
export const LOCAL_CHANGE_DELAY_MS = 250;

// Set while sync itself raises the change counter, so that adopting pulled
// changes does not count as a local change to send.
let adoptingPull = false;

/** Adopts what a pull brought: lists reload, the tag index is brought up to date, the tag tree reloads. */
async function afterPull(pulled: number, logPrefix: string): Promise<void> {
  if (pulled <= 0) return;
  const store = useAppStore.getState();
  adoptingPull = true;
  try {
    store.bumpSyncVersion();
  } finally {
    adoptingPull = false;
  }
  const key = store.masterKey;
  if (key) {
    try {
      await indexDirtyEntryTags(key);
    } catch (error) {
      console.error(logPrefix, error);
    }
  }
  useAppStore.getState().bumpTagVersion();
}

/** The status after a run: a conflict wins; entries still waiting to be sent never read as synced. */
async function settleStatus(conflictCount: number): Promise<'conflict' | 'idle' | 'syncing'> {
  if (conflictCount > 0) return 'conflict';
  try {
    return (await getUnsyncedEntryCount()) > 0 ? 'syncing' : 'idle';
  } catch (error) {
    console.error('Reading unsynced entries failed:', error);
    return 'idle';
  }
}

/**
 * What the realtime listener does with a notice: a deletion is applied at
 * once; then the changes are pulled. Pulls for a burst of notices are made
 * into one: a push of 500 new entries echoes 500 notices, and a pull, a list
 * reload and a tag re-index for each of them held the database for minutes
 * (and the rest of the push behind it).
 */
function createNoticeHandler(): (notice: EntryNotice) => Promise<void> {
  let removedSinceCatchUp = 0;
  const catchUp = coalesceRuns(
    async () => {
      const removed = removedSinceCatchUp;
      removedSinceCatchUp = 0;
      await flushAllPending();
      const { pulled } = await pullRemoteEntries();
      await afterPull(pulled + removed, 'Tag indexing after realtime pull failed:');
      const count = await getConflictCount();
      const store = useAppStore.getState();
      store.setConflictCount(count);
      if (count > 0) store.setSyncStatus('conflict');
      else if (store.syncStatus === 'conflict') store.setSyncStatus('idle');
    },
    (error) => console.error('Realtime sync error:', error),
  );
  return async (notice) => {
    const row = notice.new;
    if (row && typeof row.id === 'string' && typeof row.updated_at === 'string' && wasRecentlyPushed(row.id, row.updated_at)) return;
    try {
      if (await handleRealtimeChange(notice)) removedSinceCatchUp += 1;
    } catch (error) {
      console.error('Realtime sync error:', error);
    }
    await catchUp();
  };
}

/**
 * Mounts the one sync scheduler of the workspace: runs while the database is
 * open, a user is signed in and the key is loaded; on every success the next
 * run comes 30 s later (2 s while entries are still waiting to be sent, a
 * quarter second after a local change, so edits reach other devices at once), after
 * failures it backs off from 2 s to 5 min. The page coming back into view or
 * the network coming back starts a run at once; realtime notices pull.
 * Returns `runSync` and `forceSync`.
 */
export function useSync(): { runSync(): void; forceSync(): void } {
  const isDbReady = useAppStore((s) => s.isDbReady);
  const isAuthenticated = useAppStore((s) => s.isAuthenticated);
  const hasMasterKey = useAppStore((s) => s.hasMasterKey);
  const userId = useAppStore((s) => s.userId);
  const enabled = isDbReady && isAuthenticated && hasMasterKey;
  const schedulerRef = useRef<SyncScheduler | null>(null);

  if (!schedulerRef.current) {
    schedulerRef.current = createSyncScheduler<SyncRunResult>(
      {
        run: fullSync,
        onStart: () => {
          const store = useAppStore.getState();
          if (store.syncStatus !== 'conflict') store.setSyncStatus('syncing');
        },
        onSuccess: async ({ pulled, conflictCount }) => {
          await afterPull(pulled, 'Tag indexing after pull failed:');
          try {
            await useAppStore.getState().hydrateSyncedSettings();
            useAppStore.getState().bumpTagVersion();
          } catch (error) {
            console.error('Loading synced settings failed:', error);
          }
          const store = useAppStore.getState();
          store.setConflictCount(conflictCount);
          const status = await settleStatus(conflictCount);
          useSyncErrorDetail.setState({ message: null });
          store.setSyncStatus(status);
          // Entries saved during the run go out soon rather than in 30 s.
          return status === 'syncing' ? FIRST_RETRY_MS : undefined;
        },
        onFailure: async (error) => {
          console.error('Sync error:', error);
          const network = isNetworkError(error);
          // A refusal may mean the session was ended elsewhere; the check locks the page if so.
          if (!network) void confirmSessionWithBackend();
          useSyncErrorDetail.setState({ message: network ? null : errorText(error) || 'The server refused the change.' });
          const store = useAppStore.getState();
          try {
            const count = await getConflictCount();
            store.setConflictCount(count);
            store.setSyncStatus(count > 0 ? 'conflict' : network ? 'offline' : 'error');
          } catch {
            store.setSyncStatus(network ? 'offline' : 'error');
          }
        },
      },
      {
        setTimeout: (callback, ms) => setTimeout(callback, ms),
        clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      },
    );
  }
  const scheduler = schedulerRef.current;

  useEffect(() => {
    if (!enabled) return;
    resetColumnAwareCache();
    setSyncTrigger(() => void scheduler.forceSync());
    scheduler.setEnabled(true);
    const onVisible = () => {
      if (document.visibilityState === 'visible') void scheduler.foreground();
    };
    const onOnline = () => void scheduler.foreground();
    const onOffline = () => {
      const store = useAppStore.getState();
      if (store.conflictCount === 0) store.setSyncStatus('offline');
    };
    // A request that cannot reach the server shows "Offline" at once: the
    // run may still be waiting on the session refresh's own retries.
    const stopWatchingRequests = onBackendReachability((reachable) => {
      if (!reachable) onOffline();
    });
    // Every local change of stored entries raises the counter: send it soon,
    // unless the run that stored it (writing waiting edits) sends it anyway.
    const unsubscribe = useAppStore.subscribe((state, previous) => {
      if (state.syncVersion !== previous.syncVersion && !adoptingPull && !isWritingWaitingEdits()) scheduler.soon(LOCAL_CHANGE_DELAY_MS);
    });
    document.addEventListener('visibilitychange', onVisible);
    window.addEventListener('online', onOnline);
    window.addEventListener('offline', onOffline);
    return () => {
      setSyncTrigger(null);
      scheduler.setEnabled(false);
      unsubscribe();
      stopWatchingRequests();
      document.removeEventListener('visibilitychange', onVisible);
      window.removeEventListener('online', onOnline);
      window.removeEventListener('offline', onOffline);
    };
  }, [enabled, scheduler]);

  useEffect(() => {
    if (!enabled || !userId) return;
    let stop: (() => void) | null = null;
    let cancelled = false;
    getSupabase()
      .then((client) => {
        if (cancelled) return;
        // Notices sent while the channel was away are lost: a rejoin catches up with a run.
        const handleNotice = createNoticeHandler();
        stop = listenToEntryNotices(client, userId, (notice) => void handleNotice(notice), {
          onRejoined: () => void scheduler.foreground(),
        });
      })
      .catch((error) => console.error('Realtime sync error:', error));
    return () => {
      cancelled = true;
      stop?.();
    };
  }, [enabled, userId, scheduler]);

  const runSync = useCallback(() => void scheduler.runSync(), [scheduler]);
  const forceSync = useCallback(() => void scheduler.forceSync(), [scheduler]);
  return { runSync, forceSync };
}
