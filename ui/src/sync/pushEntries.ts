// Push: every dirty row in turn, oldest first, with optimistic concurrency.
// A row never on the server is inserted; a known row is updated only while the
// server still holds the version this edit started from. When the server has
// moved on, equal texts fast-forward and different texts stash the remote
// version beside the local one as a conflict.
import type { SupabaseClient } from '@supabase/supabase-js';
import { decideConflictOutcome, type VersionRecord } from '../store/entries/conflictRules';
import { getEntryById } from '../store/entries/entryReads';
import { raiseClockFloor, type EntryRow } from '../store/entries/entryRow';
import { getSyncMark } from '../store/settings/settingsSync';
import { ENTRIES_WATERMARK } from './pullEntries';
import {
  applyConflictFastForward,
  getDirtyEntries,
  markEntryConflict,
  markEntrySynced,
  restampDirtyEntriesUpTo,
  type RemoteEntry,
} from '../store/entries/syncRows';
import { offerOrphanedEntries } from './orphanedEntries';
import { rememberPush } from './recentPushes';
import {
  fetchRemote,
  insertRemote,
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

function versionOfRow(row: EntryRow): VersionRecord {
  return {
    encrypted_blob: row.encrypted_blob,
    nonce: row.nonce,
    updated_at: row.updated_at,
    pinned_at: row.pinned_at,
    icon: row.icon,
    entry_type: row.entry_type,
    date: row.date,
    deleted_at: row.deleted_at,
  };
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

/**
 * Pushes every dirty row, oldest first; returns how many reached the server.
 * The first row that throws ends the push with that error; rows already
 * pushed stay synced and the rest wait for the next run.
 */
export async function pushDirtyEntries(): Promise<number> {
  const target = await signedInClient();
  if (!target) return 0;
  const mark = await getSyncMark(ENTRIES_WATERMARK);
  if (mark) {
    raiseClockFloor(mark);
    await restampDirtyEntriesUpTo(mark);
  }
  let pushed = 0;
  for (const row of await getDirtyEntries()) {
    try {
      if (await pushOne(target, row)) pushed += 1;
    } catch (error) {
      console.error('Sync push exception for entry', row.id, error);
      throw error;
    }
  }
  return pushed;
}
