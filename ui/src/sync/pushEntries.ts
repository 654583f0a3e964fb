// Push: every dirty row, with optimistic concurrency. Rows never on the server
// are inserted in batches; a known row is updated only while the server still
// holds the version this edit started from. When the server has
// moved on, equal texts fast-forward and different texts stash the remote
// version beside the local one as a conflict.
import type { SupabaseClient } from '@supabase/supabase-js';
import { decideConflictOutcome, versionOfRow, type VersionRecord } from '../store/entries/conflictRules';
import { getEntryById } from '../store/entries/entryReads';
import { raiseClockFloor, type EntryRow } from '../store/entries/entryRow';
import { getSyncMark } from '../store/settings/settingsSync';
import { ENTRIES_WATERMARK } from './pullEntries';
import {
  applyConflictFastForward,
  getDirtyEntries,
  markEntriesSynced,
  markEntryConflict,
  markEntrySynced,
  restampDirtyEntriesUpTo,
  type RemoteEntry,
} from '../store/entries/syncRows';
import { isNetworkError } from './networkErrors';
import { offerOrphanedEntries } from './orphanedEntries';
import { rememberPush } from './recentPushes';
import {
  fetchRemote,
  insertRemote,
  insertRemoteBatch,
  OPTIONAL_COLUMNS,
  isColumnKnownMissing,
  pushPayloadOf,
  updateRemoteIf,
  type PushPayload,
} from './remoteEntries';
import { currentMasterKey, signedInClient } from './syncContext';

interface PushTarget {
  client: SupabaseClient;
  userId: string;
}

function isDuplicate(message: string): boolean {
  const lower = message.toLowerCase();
  return lower.includes('duplicate') || lower.includes('unique');
}

async function succeeded(id: string, updatedAt: string): Promise<true> {
  await markEntrySynced(id, updatedAt);
  rememberPush(id, updatedAt);
  return true;
}

/** Fetches the remote row again and stashes it; a row that cannot be fetched stays dirty for the next run. */
async function stash(target: PushTarget, row: EntryRow): Promise<false> {
  const { data, error } = await fetchRemote(target.client, target.userId, row.id);
  if (error || !data) {
    console.error('Could not fetch remote for conflict stash:', row.id, error?.message ?? 'no row');
    if (!error) await offerOrphanedEntries([row.id]);
    return false;
  }
  await markEntryConflict(row.id, data.encrypted_blob, data.nonce, data.updated_at);
  return false;
}

async function fastForwardOrStash(target: PushTarget, row: EntryRow, payload: PushPayload, handed: RemoteEntry | null): Promise<boolean> {
  let remote = handed;
  if (!remote) {
    const { data, error } = await fetchRemote(target.client, target.userId, row.id);
    if (error || !data) {
      console.error('maybeFastForwardOrStashConflict: could not fetch remote', row.id, error?.message ?? 'no row');
      return stash(target, row);
    }
    remote = data;
  }
  const decision = decideConflictOutcome(versionOfRow(row), remote, currentMasterKey());
  if (decision.kind === 'fast-forward') {
    await applyConflictFastForward(row.id, remote.updated_at, decision.metadata, decision.metadataChanged);
    if (!decision.metadataChanged) {
      rememberPush(row.id, remote.updated_at);
      return true;
    }
    const reread = await getEntryById(row.id);
    if (!reread) return true;
    const next: PushPayload = {
      ...payload,
      updated_at: reread.updated_at,
      encrypted_blob: reread.encrypted_blob,
      nonce: reread.nonce,
      date: reread.date,
    };
    for (const column of OPTIONAL_COLUMNS) if (!isColumnKnownMissing(column)) next[column] = reread[column];
    rememberPush(row.id, reread.updated_at);
    const { data, error } = await updateRemoteIf(target.client, target.userId, row.id, remote.updated_at, next);
    if (!error && data && data.length > 0) return succeeded(row.id, reread.updated_at);
  }
  await markEntryConflict(row.id, remote.encrypted_blob, remote.nonce, remote.updated_at);
  return false;
}

async function recoverFromMissingBase(target: PushTarget, row: EntryRow, payload: PushPayload): Promise<boolean> {
  const { data: remote, error } = await fetchRemote(target.client, target.userId, row.id);
  if (error || !remote) {
    console.error('recoverFromMissingBase: could not fetch remote', row.id, error?.message ?? 'no row');
    return stash(target, row);
  }
  if (
    remote.encrypted_blob === row.encrypted_blob &&
    remote.nonce === row.nonce &&
    remote.updated_at === row.updated_at &&
    (remote.pinned_at ?? null) === (row.pinned_at ?? null)
  ) {
    // An earlier insert of this very version reached the server but its answer was lost.
    return succeeded(row.id, row.updated_at);
  }
  if (remote.updated_at < row.updated_at) {
    const { data, error: updateError } = await updateRemoteIf(target.client, target.userId, row.id, remote.updated_at, payload);
    if (!updateError && data && data.length > 0) return succeeded(row.id, row.updated_at);
  }
  return fastForwardOrStash(target, row, payload, remote);
}

async function pushOne(target: PushTarget, row: EntryRow): Promise<boolean> {
  const payload = pushPayloadOf(row, target.userId);
  // Known as this device's own before it is sent: the server's notice of it can arrive before its answer.
  rememberPush(row.id, row.updated_at);
  if (row.base_updated_at === null) {
    const { error } = await insertRemote(target.client, payload);
    if (!error) return succeeded(row.id, row.updated_at);
    if (isDuplicate(error.message ?? '')) return recoverFromMissingBase(target, row, payload);
    console.error('Sync push insert error for entry', row.id, error.message);
    throw new Error(error.message);
  }
  const { data, error } = await updateRemoteIf(target.client, target.userId, row.id, row.base_updated_at, payload);
  if (error) {
    console.error('Sync push update error for entry', row.id, error.message);
    throw new Error(error.message);
  }
  if (data && data.length > 0) return succeeded(row.id, row.updated_at);
  return fastForwardOrStash(target, row, payload, null);
}

/** `pushOne`, logging a row whose push throws before passing the error on. */
async function pushLogged(target: PushTarget, row: EntryRow): Promise<boolean> {
  try {
    return await pushOne(target, row);
  } catch (error) {
    console.error('Sync push exception for entry', row.id, error);
    throw error;
  }
}

/** Most rows per insert request, and most payload characters (sealed text dominates). */
export const INSERT_BATCH_ROWS = 500;
export const INSERT_BATCH_CHARS = 2_000_000;

/** Conditional updates in flight at once (each row is its own request: their payloads differ). */
export const UPDATE_CONCURRENCY = 6;

/** Consecutive slices of rows, each within the row and size limits of one insert request. */
function insertBatches(rows: readonly EntryRow[]): EntryRow[][] {
  const batches: EntryRow[][] = [];
  let current: EntryRow[] = [];
  let chars = 0;
  for (const row of rows) {
    const size = row.encrypted_blob.length + 512;
    if (current.length > 0 && (current.length >= INSERT_BATCH_ROWS || chars + size > INSERT_BATCH_CHARS)) {
      batches.push(current);
      current = [];
      chars = 0;
    }
    current.push(row);
    chars += size;
  }
  if (current.length > 0) batches.push(current);
  return batches;
}

/**
 * Inserts rows never on the server in one request. When the server refuses
 * the batch for any reason other than the network, the rows go one by one, so
 * a duplicate meets the per-row recovery and any other error names its row.
 * Returns how many reached the server.
 */
async function pushNewRows(target: PushTarget, rows: EntryRow[]): Promise<number> {
  if (rows.length === 1) return (await pushLogged(target, rows[0])) ? 1 : 0;
  // Known as this device's own before they are sent: the server's notices of them can arrive before its answer.
  for (const row of rows) rememberPush(row.id, row.updated_at);
  const { error } = await insertRemoteBatch(
    target.client,
    rows.map((row) => pushPayloadOf(row, target.userId)),
  );
  if (!error) {
    await markEntriesSynced(rows.map((row) => ({ id: row.id, updatedAt: row.updated_at })));
    for (const row of rows) rememberPush(row.id, row.updated_at);
    return rows.length;
  }
  if (isNetworkError(error.message ?? '')) {
    console.error('Sync push insert error for entry', rows[0].id, error.message);
    throw new Error(error.message);
  }
  let pushed = 0;
  for (const row of rows) if (await pushLogged(target, row)) pushed += 1;
  return pushed;
}

/**
 * Runs `work` on every item with at most `limit` running at once. After the
 * first failure no new item starts; the ones running finish, then that
 * failure is thrown.
 */
async function eachWithLimit<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  let failure: { error: unknown } | null = null;
  const lane = async () => {
    while (failure === null && next < items.length) {
      const item = items[next++];
      try {
        await work(item);
      } catch (error) {
        failure ??= { error };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane));
  if (failure !== null) throw (failure as { error: unknown }).error;
}

/**
 * Pushes every dirty row; returns how many reached the server. Rows never on
 * the server go up in batches of one insert request each; rows the server
 * knows are updated conditionally, a few requests at a time. The first row
 * that throws ends the push with that error; rows already pushed stay synced
 * and the rest wait for the next run.
 */
export async function pushDirtyEntries(): Promise<number> {
  const target = await signedInClient();
  if (!target) return 0;
  const mark = await getSyncMark(ENTRIES_WATERMARK);
  if (mark) {
    raiseClockFloor(mark);
    await restampDirtyEntriesUpTo(mark);
  }
  const dirty = await getDirtyEntries();
  let pushed = 0;
  for (const batch of insertBatches(dirty.filter((row) => row.base_updated_at === null))) {
    pushed += await pushNewRows(target, batch);
  }
  await eachWithLimit(
    dirty.filter((row) => row.base_updated_at !== null),
    UPDATE_CONCURRENCY,
    async (row) => {
      if (await pushLogged(target, row)) pushed += 1;
    },
  );
  return pushed;
}
