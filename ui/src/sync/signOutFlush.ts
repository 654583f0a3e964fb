// Before a sign-out wipes the device: write waiting edits, send what can be
// sent, and report how many entries still hold changes the server lacks.
import { flushAllPending } from '../store/entries/entryObservers';
import { getUnsyncedEntryCount } from '../store/entries/syncRows';
import { flushPendingDeletions } from './deletions';
import { pushDirtyEntries } from './pushEntries';

/** How long the push before a sign-out may take before the user is asked anyway. */
export const SIGN_OUT_PUSH_TIMEOUT_MS = 15000;

/**
 * Flushes open editors, then (when the backend answers) sends queued
 * deletions and dirty entries, and returns the number of entries still
 * unsynced. A failed or slow push is logged; the count then tells the user
 * what would be lost.
 */
export async function pushBeforeSignOut(): Promise<number> {
  await flushAllPending();
  const push = (async () => {
    await flushPendingDeletions();
    await pushDirtyEntries();
  })();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, SIGN_OUT_PUSH_TIMEOUT_MS);
  });
  try {
    await Promise.race([push, timeout]);
  } catch (error) {
    console.error('Sync error:', error);
  } finally {
    clearTimeout(timer);
  }
  return getUnsyncedEntryCount();
}

/** The sign-out question's text for that many unsynced entries. */
export function signOutWarning(unsynced: number): string {
  const base = 'Your local entries will be cleared and sync will stop.';
  if (unsynced <= 0) return base;
  return `${base} ${unsynced} unsynced ${unsynced === 1 ? 'entry' : 'entries'} will be lost.`;
}
