import { useEffect } from 'react';
import { purgeExpiredTrash } from '../../store/entries/trashRetention';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';

const DAY_MS = 86_400_000;

/**
 * Deletes entries that have been in the trash past the retention period,
 * once the database is open with a key and then once a day while the
 * workspace stays open. The lists refresh when something went.
 */
export function useTrashPurge(): void {
  const isDbReady = useAppState((s) => s.isDbReady);
  const hasKey = useSessionState((s) => s.hasMasterKey);
  useEffect(() => {
    if (!isDbReady || !hasKey) return;
    const run = () => {
      purgeExpiredTrash()
        .then((deleted) => {
          if (deleted > 0) useAppState.getState().bumpSyncVersion();
        })
        .catch((error) => console.error('Trash purge failed:', error));
    };
    run();
    const timer = setInterval(run, DAY_MS);
    return () => clearInterval(timer);
  }, [isDbReady, hasKey]);
}
