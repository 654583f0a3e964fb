// Deleting for good across devices: this device's queue of remote deletions,
// and removing local copies of rows deleted elsewhere (on a realtime DELETE
// notice, and by comparing id sets on the first sync of a session). A local
// copy holding unsynced changes is never dropped silently.
import type { SupabaseClient } from '@supabase/supabase-js';
import {
  clearPendingDeletion,
  getPendingDeletions,
  getServerKnownIds,
  isPendingDeletion,
  removeSyncedCopy,
  replacePendingDeletionWithRemote,
} from '../store/entries/syncRows';
import { errorText, isNetworkError } from './networkErrors';
import { offerOrphanedEntries } from './orphanedEntries';
import { deleteRemote, fetchAllRemoteIds, fetchRemote } from './remoteEntries';
import { currentMasterKey, signedInClient } from './syncContext';

/** Ids asked for per request when reading the remote id set. */
export const ID_PAGE_SIZE = 1000;

/**
 * Deletes every queued id remotely, each only while the server still holds
 * the version the deletion was decided on; returns how many were deleted. A
 * row that moved on since (another device changed it) is not deleted: the
 * deletion is given up and the newer version comes back here as the entry. A
 * network failure ends the flush with that error (the queue stays); another
 * refusal keeps that id queued and goes on with the next one.
 */
export async function flushPendingDeletions(): Promise<number> {
  const target = await signedInClient();
  if (!target) return 0;
  let deleted = 0;
  for (const { id, seenUpdatedAt } of await getPendingDeletions()) {
    try {
      const { data, error } = await deleteRemote(target.client, target.userId, id, seenUpdatedAt);
      if (error) {
        console.error('Pending delete failed for', id, error.message);
        if (isNetworkError(error.message)) throw new Error(error.message);
        continue;
      }
      if (seenUpdatedAt !== null && (data ?? []).length === 0) {
        const fate = await remoteFateAfterRefusedDelete(target, id);
        if (fate !== 'gone') continue; // kept as the newer version, or unknown: stays queued
      }
      await clearPendingDeletion(id);
      deleted += 1;
    } catch (error) {
      if (!isNetworkError(errorText(error))) console.error('Pending delete exception for', id, error);
      throw error;
    }
  }
  return deleted;
}

/**
 * After a conditional delete matched nothing: "gone" when the remote row no
 * longer exists; "kept" when it does (so it holds a newer version), which then
 * replaces the queued deletion as the local entry; "unknown" when the row
 * could not be read (the deletion stays queued). A network failure throws.
 */
async function remoteFateAfterRefusedDelete(
  target: { client: SupabaseClient; userId: string },
  id: string,
): Promise<'gone' | 'kept' | 'unknown'> {
  const { data, error } = await fetchRemote(target.client, target.userId, id);
  if (error) {
    console.error('Pending delete failed for', id, error.message);
    if (isNetworkError(error.message)) throw new Error(error.message);
    return 'unknown';
  }
  if (!data) return 'gone';
  console.warn('Pending delete of', id, 'given up: the entry was changed on another device since');
  await replacePendingDeletionWithRemote(data, currentMasterKey());
  return 'kept';
}

/**
 * Handles a row deleted for good on another device: a synced local copy is
 * removed; one with unsynced changes is handed to the orphan handler. Returns
 * true when a local copy was removed.
 */
export async function applyRemoteDeletion(id: string): Promise<boolean> {
  if (await isPendingDeletion(id)) return false;
  const result = await removeSyncedCopy(id);
  if (result === 'unsynced') await offerOrphanedEntries([id]);
  return result === 'removed';
}

/** Takes a realtime change notice of `encrypted_entries`; acts on DELETE only. Returns whether a copy was removed. */
export async function handleRealtimeChange(payload: { eventType?: string; old?: { id?: unknown } | null }): Promise<boolean> {
  if (payload.eventType !== 'DELETE') return false;
  const id = payload.old?.id;
  return typeof id === 'string' && id !== '' ? applyRemoteDeletion(id) : false;
}

/**
 * Compares the complete remote id set with the local rows that have been on
 * the server and handles every one gone remotely as a remote deletion. Does
 * nothing (returns null) when the id set cannot be read to the end. Returns
 * how many local copies were removed.
 */
export async function reconcileRemoteIds(): Promise<number | null> {
  const target = await signedInClient();
  if (!target) return null;
  const remote = await fetchAllRemoteIds(target.client, target.userId, ID_PAGE_SIZE);
  if (!remote) return null;
  let removed = 0;
  for (const id of await getServerKnownIds()) {
    if (!remote.has(id) && (await applyRemoteDeletion(id))) removed += 1;
  }
  return removed;
}
