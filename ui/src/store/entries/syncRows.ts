// Store operations of the sync engine on `entries` and `pending_deletions`:
// the dirty rows to push, guarded marks after a push, applying pulled
// versions, the conflict stash and its resolutions. Every change of more than
// one statement runs as one transaction.
import type { DbConnection, SqlValue } from '../connection';
import { encrypt } from '../cipher';
import { decideConflictOutcome, versionOfRow, type EntryMetadata, type VersionRecord } from './conflictRules';
import { entryDb, inTransaction } from './entryDb';
import { nowIso, type EntryRow, type EntryType } from './entryRow';

/** A row of the remote `encrypted_entries` table as the pull hands it over (optional columns normalised). */
export interface RemoteEntry {
  id: string;
  date: string | null;
  entry_type: EntryType;
  encrypted_blob: string;
  nonce: string;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
  icon: string | null;
  pinned_at: string | null;
}

/** What applying one pulled row did. */
export type ApplyOutcome =
  | { kind: 'noop' }
  | { kind: 'inserted'; entry: EntryRow }
  | { kind: 'applied'; entry: EntryRow; previous: EntryRow }
  | { kind: 'conflict'; entry: EntryRow };

/** The result of applying one row of a batch: its outcome, or the error that stopped it. */
export type BatchApplyResult =
  { id: string; outcome: ApplyOutcome; error?: undefined } | { id: string; outcome?: undefined; error: unknown };

const NOOP: ApplyOutcome = { kind: 'noop' };

/**
 * Moves the stamp of every dirty row stamped at or before `stamp` to now (which
 * the clock floor keeps after it), guarded on the row being unchanged. A row
 * edited on a slow clock is so never pushed below versions other devices have
 * already pulled past.
 */
export async function restampDirtyEntriesUpTo(stamp: string): Promise<void> {
  const db = await entryDb();
  const stale = await db.getAllAsync<{ id: string; updated_at: string }>(
    "SELECT id, updated_at FROM entries WHERE sync_status = 'dirty' AND updated_at <= ?",
    stamp,
  );
  for (const row of stale) {
    await db.runAsync("UPDATE entries SET updated_at = ? WHERE id = ? AND updated_at = ? AND sync_status = 'dirty'", [
      nowIso(),
      row.id,
      row.updated_at,
    ]);
  }
}

/** Every "dirty" row, trashed ones included, oldest `updated_at` first. */
export async function getDirtyEntries(): Promise<EntryRow[]> {
  const db = await entryDb();
  return db.getAllAsync<EntryRow>("SELECT * FROM entries WHERE sync_status = 'dirty' ORDER BY updated_at ASC, id ASC");
}

/**
 * Records that the version stamped `pushedAt` is on the server. The row turns
 * "synced" only if it still holds that version; a row edited meanwhile stays
 * "dirty" but learns `pushedAt` as its base, so its next push is an update.
 */
export async function markEntrySynced(id: string, pushedAt: string): Promise<void> {
  await markEntriesSynced([{ id, updatedAt: pushedAt }]);
}

/**
 * `markEntrySynced` for many pushed versions at once, in one transaction: the
 * same two guarded statements per row, one commit for the whole batch.
 */
export async function markEntriesSynced(pushed: readonly { id: string; updatedAt: string }[]): Promise<void> {
  if (pushed.length === 0) return;
  // The whole batch travels as one JSON text: two statements however many rows.
  const batch = JSON.stringify(pushed.map((p) => [p.id, p.updatedAt]));
  const pairs = "(SELECT json_extract(value, '$[0]') AS id, json_extract(value, '$[1]') AS pushed FROM json_each(?)) AS p";
  const db = await entryDb();
  await inTransaction(db, async (tx) => {
    await tx.runAsync(
      `UPDATE entries SET sync_status = 'synced', base_updated_at = p.pushed FROM ${pairs} WHERE entries.id = p.id AND entries.updated_at = p.pushed`,
      [batch],
    );
    await tx.runAsync(
      `UPDATE entries SET base_updated_at = p.pushed FROM ${pairs}
       WHERE entries.id = p.id AND (entries.base_updated_at IS NULL OR entries.base_updated_at < p.pushed)`,
      [batch],
    );
  });
}

/** The ids waiting for their remote row to be deleted. */
export async function getPendingDeletionIds(): Promise<string[]> {
  const db = await entryDb();
  const rows = await db.getAllAsync<{ id: string }>('SELECT id FROM pending_deletions ORDER BY queued_at ASC, id ASC');
  return rows.map((r) => r.id);
}

/** A queued remote deletion: the id and the remote version it was decided on (null: queued before that was kept). */
export interface PendingDeletion {
  id: string;
  seenUpdatedAt: string | null;
}

/** The queued remote deletions, oldest first. */
export async function getPendingDeletions(): Promise<PendingDeletion[]> {
  const db = await entryDb();
  const rows = await db.getAllAsync<{ id: string; seen_updated_at: string | null }>(
    'SELECT id, seen_updated_at FROM pending_deletions ORDER BY queued_at ASC, id ASC',
  );
  return rows.map((r) => ({ id: r.id, seenUpdatedAt: r.seen_updated_at }));
}

/**
 * Gives up a queued deletion because the remote row moved on to a version the
 * deleting device never saw, and takes that version in as the entry, in one
 * transaction (so a stop in between cannot leave neither).
 */
export async function replacePendingDeletionWithRemote(remote: RemoteEntry, masterKey: Uint8Array | null): Promise<ApplyOutcome> {
  const db = await entryDb();
  return inTransaction(db, async (tx) => {
    await tx.runAsync('DELETE FROM pending_deletions WHERE id = ?', remote.id);
    return applyOn(tx, remote, masterKey);
  });
}

/** Takes an id off the deletion queue (its remote row is gone). */
export async function clearPendingDeletion(id: string): Promise<void> {
  const db = await entryDb();
  await db.runAsync('DELETE FROM pending_deletions WHERE id = ?', id);
}

/** True while the id waits on the deletion queue. */
export async function isPendingDeletion(id: string): Promise<boolean> {
  const db = await entryDb();
  return (await db.getFirstAsync('SELECT 1 AS found FROM pending_deletions WHERE id = ?', id)) !== null;
}

/** Puts the entry in conflict with the remote version stashed beside it; nothing else changes. */
export async function markEntryConflict(id: string, remoteBlob: string, remoteNonce: string, remoteUpdatedAt: string): Promise<void> {
  const db = await entryDb();
  await db.runAsync(
    "UPDATE entries SET sync_status = 'conflict', conflict_remote_blob = ?, conflict_remote_nonce = ?, conflict_remote_updated_at = ? WHERE id = ?",
    [remoteBlob, remoteNonce, remoteUpdatedAt, id],
  );
}

const FAST_FORWARD_SET =
  'pinned_at = ?, icon = ?, entry_type = ?, date = ?, deleted_at = ?, base_updated_at = ?, ' +
  'conflict_remote_blob = NULL, conflict_remote_nonce = NULL, conflict_remote_updated_at = NULL';

async function fastForwardOn(db: DbConnection, id: string, remoteUpdatedAt: string, m: EntryMetadata, changed: boolean): Promise<void> {
  const meta = [m.pinned_at, m.icon, m.entry_type, m.date, m.deleted_at, remoteUpdatedAt];
  if (changed) {
    // The merged metadata differ from what the server holds for this device's
    // side: a fresh stamp makes them a change to push.
    await db.runAsync(`UPDATE entries SET ${FAST_FORWARD_SET}, sync_status = 'dirty', updated_at = ? WHERE id = ?`, [
      ...meta,
      nowIso(),
      id,
    ]);
  } else {
    await db.runAsync(`UPDATE entries SET ${FAST_FORWARD_SET}, sync_status = 'synced', updated_at = ? WHERE id = ?`, [
      ...meta,
      remoteUpdatedAt,
      id,
    ]);
  }
}

/**
 * Reconciles an entry whose text equals the remote version's: takes the merged
 * metadata, bases the row on the remote stamp and clears any stash. The row
 * keeps its own ciphertext. Unchanged metadata leave it "synced" at the remote
 * stamp; changed metadata make it "dirty" with `updated_at` = now.
 */
export async function applyConflictFastForward(
  id: string,
  remoteUpdatedAt: string,
  metadata: EntryMetadata,
  metadataChanged: boolean,
): Promise<void> {
  await fastForwardOn(await entryDb(), id, remoteUpdatedAt, metadata, metadataChanged);
}

/**
 * Clears every conflict whose stashed remote text turns out equal to the local
 * text (compared with the row's own metadata, so the row becomes "synced" at
 * the stashed stamp). Returns how many were cleared.
 */
export async function healIdenticalConflicts(masterKey: Uint8Array): Promise<number> {
  const db = await entryDb();
  const rows = await db.getAllAsync<EntryRow>(
    "SELECT * FROM entries WHERE sync_status = 'conflict' AND conflict_remote_blob IS NOT NULL AND conflict_remote_nonce IS NOT NULL AND conflict_remote_updated_at IS NOT NULL",
  );
  let healed = 0;
  for (const row of rows) {
    const remote: VersionRecord = {
      ...versionOfRow(row),
      encrypted_blob: row.conflict_remote_blob!,
      nonce: row.conflict_remote_nonce!,
      updated_at: row.conflict_remote_updated_at!,
    };
    const decision = decideConflictOutcome(versionOfRow(row), remote, masterKey);
    if (decision.kind !== 'fast-forward') continue;
    // Guarded on the stash still being the one compared, so a resolution that
    // raced this run is never undone.
    const result = await db.runAsync(
      `UPDATE entries SET sync_status = 'synced', updated_at = ?, base_updated_at = ?,
         conflict_remote_blob = NULL, conflict_remote_nonce = NULL, conflict_remote_updated_at = NULL
       WHERE id = ? AND sync_status = 'conflict' AND conflict_remote_updated_at = ? AND encrypted_blob = ?`,
      [remote.updated_at, remote.updated_at, row.id, remote.updated_at, row.encrypted_blob],
    );
    if (result.changes > 0) healed += 1;
  }
  return healed;
}

/** Rows in conflict, latest `updated_at` first. */
export async function getConflictEntries(): Promise<EntryRow[]> {
  const db = await entryDb();
  return db.getAllAsync<EntryRow>("SELECT * FROM entries WHERE sync_status = 'conflict' ORDER BY updated_at DESC, id ASC");
}

/** How many rows are in conflict. */
export async function getConflictCount(): Promise<number> {
  const db = await entryDb();
  const row = await db.getFirstAsync<{ n: number }>("SELECT COUNT(*) AS n FROM entries WHERE sync_status = 'conflict'");
  return Number(row?.n ?? 0);
}

function hasStash(row: EntryRow): boolean {
  return row.conflict_remote_blob !== null && row.conflict_remote_nonce !== null && row.conflict_remote_updated_at !== null;
}

const CLEAR_STASH = 'conflict_remote_blob = NULL, conflict_remote_nonce = NULL, conflict_remote_updated_at = NULL';

/**
 * Keeps this device's text: the row becomes "dirty", based on the stashed
 * remote stamp so its next push overwrites that version. Returns the row as it
 * was before (for undo), or null when there is no row.
 */
export async function resolveConflictKeepMine(id: string): Promise<EntryRow | null> {
  const db = await entryDb();
  return inTransaction(db, async (tx) => {
    const row = await tx.getFirstAsync<EntryRow>('SELECT * FROM entries WHERE id = ?', id);
    if (!row) return null;
    await tx.runAsync(
      `UPDATE entries SET sync_status = 'dirty', base_updated_at = COALESCE(conflict_remote_updated_at, base_updated_at), updated_at = ?, ${CLEAR_STASH} WHERE id = ?`,
      [nowIso(), id],
    );
    return row;
  });
}

/**
 * Takes the stashed remote text; the row becomes "synced" at the remote stamp
 * and keeps its local metadata. Returns the row as it was before, or null when
 * there is no row or no complete stash.
 */
export async function resolveConflictUseRemote(id: string): Promise<EntryRow | null> {
  const db = await entryDb();
  return inTransaction(db, async (tx) => {
    const row = await tx.getFirstAsync<EntryRow>('SELECT * FROM entries WHERE id = ?', id);
    if (!row || !hasStash(row)) return null;
    await tx.runAsync(
      `UPDATE entries SET encrypted_blob = ?, nonce = ?, updated_at = ?, base_updated_at = ?, sync_status = 'synced', tags_indexed_at = NULL, ${CLEAR_STASH} WHERE id = ?`,
      [row.conflict_remote_blob, row.conflict_remote_nonce, row.conflict_remote_updated_at, row.conflict_remote_updated_at, id],
    );
    return row;
  });
}

/**
 * Stores the merged text sealed with the master key; the row becomes "dirty",
 * based on the stashed remote stamp. Returns the row as it was before, or null
 * when there is no row or no complete stash.
 */
export async function resolveConflictWithMerged(id: string, mergedText: string, masterKey: Uint8Array): Promise<EntryRow | null> {
  const sealed = encrypt(mergedText, masterKey);
  const db = await entryDb();
  return inTransaction(db, async (tx) => {
    const row = await tx.getFirstAsync<EntryRow>('SELECT * FROM entries WHERE id = ?', id);
    if (!row || !hasStash(row)) return null;
    await tx.runAsync(
      `UPDATE entries SET encrypted_blob = ?, nonce = ?, sync_status = 'dirty', base_updated_at = ?, updated_at = ?, tags_indexed_at = NULL, ${CLEAR_STASH} WHERE id = ?`,
      [sealed.ciphertext, sealed.nonce, row.conflict_remote_updated_at, nowIso(), id],
    );
    return row;
  });
}

/**
 * Undoes a resolution by writing back the snapshot's text, stamps, status and
 * stash, but only while the row is exactly as the resolution left it (its
 * `updated_at` still equals `resolvedAt`). Returns false, changing nothing, when
 * the entry changed since, so an undo never overwrites a later edit or pull.
 */
export async function restoreConflictState(snapshot: EntryRow, resolvedAt?: string): Promise<boolean> {
  const db = await entryDb();
  const guard = resolvedAt === undefined ? '' : ' AND updated_at = ?';
  const result = await db.runAsync(
    `UPDATE entries SET sync_status = ?, encrypted_blob = ?, nonce = ?, updated_at = ?, base_updated_at = ?,
       conflict_remote_blob = ?, conflict_remote_nonce = ?, conflict_remote_updated_at = ?, tags_indexed_at = NULL
     WHERE id = ?${guard}`,
    [
      snapshot.sync_status,
      snapshot.encrypted_blob,
      snapshot.nonce,
      snapshot.updated_at,
      snapshot.base_updated_at,
      snapshot.conflict_remote_blob,
      snapshot.conflict_remote_nonce,
      snapshot.conflict_remote_updated_at,
      snapshot.id,
      ...(resolvedAt === undefined ? [] : [resolvedAt]),
    ],
  );
  return result.changes > 0;
}

function remoteVersion(r: RemoteEntry): VersionRecord {
  return {
    encrypted_blob: r.encrypted_blob,
    nonce: r.nonce,
    updated_at: r.updated_at,
    pinned_at: r.pinned_at,
    icon: r.icon,
    entry_type: r.entry_type,
    date: r.date,
    deleted_at: r.deleted_at,
  };
}

async function readRow(db: DbConnection, id: string): Promise<EntryRow | null> {
  return db.getFirstAsync<EntryRow>('SELECT * FROM entries WHERE id = ?', id);
}

/** What a batch already knows about its rows, read with a few queries instead of two per row. */
interface Preloaded {
  pending: Set<string>;
  locals: Map<string, EntryRow>;
}

async function preload(db: DbConnection, ids: readonly string[]): Promise<Preloaded> {
  // The ids travel as one JSON text: one bound value per query instead of one
  // per id, which is what a statement costs most in the browser's engine.
  const list = JSON.stringify(ids);
  const pending = new Set(
    (await db.getAllAsync<{ id: string }>('SELECT id FROM pending_deletions WHERE id IN (SELECT value FROM json_each(?))', [list])).map(
      (r) => r.id,
    ),
  );
  const locals = new Map<string, EntryRow>();
  for (const row of await db.getAllAsync<EntryRow>('SELECT * FROM entries WHERE id IN (SELECT value FROM json_each(?))', [list]))
    locals.set(row.id, row);
  return { pending, locals };
}

// A pulled row stored as the server holds it: synced, with the server's stamp as its base.
const INSERT_PULLED =
  'INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status, deleted_at, icon, pinned_at, base_updated_at)';
const PULLED_ROW = "(?, ?, ?, ?, ?, ?, ?, 'synced', ?, ?, ?, ?)";
// The same for a whole page, given as one JSON array of `pulledValues` arrays.
const INSERT_PULLED_PAGE =
  `${INSERT_PULLED} SELECT ${Array.from({ length: 7 }, (_, k) => `json_extract(value, '$[${k}]')`).join(', ')}, 'synced', ` +
  `${[7, 8, 9, 10].map((k) => `json_extract(value, '$[${k}]')`).join(', ')} FROM json_each(?)`;

function pulledValues(r: RemoteEntry): SqlValue[] {
  return [
    r.id,
    r.date,
    r.entry_type,
    r.encrypted_blob,
    r.nonce,
    r.created_at,
    r.updated_at,
    r.deleted_at,
    r.icon,
    r.pinned_at,
    r.updated_at,
  ];
}

function insertedRow(r: RemoteEntry): EntryRow {
  return {
    ...r,
    sync_status: 'synced',
    base_updated_at: r.updated_at,
    conflict_remote_blob: null,
    conflict_remote_nonce: null,
    conflict_remote_updated_at: null,
    tags_indexed_at: null,
  };
}

async function applyOn(db: DbConnection, r: RemoteEntry, masterKey: Uint8Array | null, known?: Preloaded): Promise<ApplyOutcome> {
  const pending = known
    ? known.pending.has(r.id)
    : (await db.getFirstAsync('SELECT 1 AS found FROM pending_deletions WHERE id = ?', r.id)) !== null;
  if (pending) return NOOP;
  // A row seen earlier in the same batch may have changed since the preload.
  const local = known && !known.locals.has(r.id) ? null : await readRow(db, r.id);
  if (!local) {
    if (known) {
      // Inserted exactly as given: no need to read it back.
      await db.runAsync(`${INSERT_PULLED} VALUES ${PULLED_ROW}`, pulledValues(r));
      known.locals.set(r.id, insertedRow(r));
      return { kind: 'inserted', entry: insertedRow(r) };
    }
    await db.runAsync(
      `INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status, deleted_at, icon, pinned_at, base_updated_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, 'synced', ?, ?, ?, ?)`,
      [r.id, r.date, r.entry_type, r.encrypted_blob, r.nonce, r.created_at, r.updated_at, r.deleted_at, r.icon, r.pinned_at, r.updated_at],
    );
    const entry = await readRow(db, r.id);
    return entry ? { kind: 'inserted', entry } : NOOP;
  }
  if (local.sync_status === 'conflict') return NOOP;
  if (local.sync_status === 'dirty') {
    if (local.base_updated_at !== null && local.base_updated_at === r.updated_at) return NOOP;
    const decision = decideConflictOutcome(versionOfRow(local), remoteVersion(r), masterKey);
    if (decision.kind === 'fast-forward') {
      await fastForwardOn(db, r.id, r.updated_at, decision.metadata, decision.metadataChanged);
      if (!decision.metadataChanged) return NOOP;
      const entry = await readRow(db, r.id);
      return entry ? { kind: 'applied', entry, previous: local } : NOOP;
    }
    await db.runAsync(
      "UPDATE entries SET sync_status = 'conflict', conflict_remote_blob = ?, conflict_remote_nonce = ?, conflict_remote_updated_at = ? WHERE id = ?",
      [r.encrypted_blob, r.nonce, r.updated_at, r.id],
    );
    const entry = await readRow(db, r.id);
    return entry ? { kind: 'conflict', entry } : NOOP;
  }
  // A synced row (or one without a status) follows the server.
  if (r.updated_at === local.updated_at) {
    if (local.base_updated_at !== r.updated_at)
      await db.runAsync('UPDATE entries SET base_updated_at = ? WHERE id = ?', [r.updated_at, r.id]);
    return NOOP;
  }
  if (r.updated_at < local.updated_at) return NOOP;
  // Guarded on the row still being the synced version read above, so an edit
  // that lands between the read and this write is never overwritten.
  const result = await db.runAsync(
    `UPDATE entries SET date = ?, entry_type = ?, encrypted_blob = ?, nonce = ?, created_at = ?, updated_at = ?, deleted_at = ?, icon = ?, pinned_at = ?,
       sync_status = 'synced', base_updated_at = ?, tags_indexed_at = NULL
     WHERE id = ? AND updated_at = ? AND sync_status = 'synced'`,
    [
      r.date,
      r.entry_type,
      r.encrypted_blob,
      r.nonce,
      r.created_at,
      r.updated_at,
      r.deleted_at,
      r.icon,
      r.pinned_at,
      r.updated_at,
      r.id,
      local.updated_at,
    ],
  );
  if (result.changes === 0) return NOOP;
  const entry = await readRow(db, r.id);
  return entry ? { kind: 'applied', entry, previous: local } : NOOP;
}

/**
 * Applies one pulled version: inserts a new entry, takes the version over a
 * synced row, keeps a row whose edit the server has not moved past, or puts
 * the entry in conflict (a fast-forward when the texts are equal). An id
 * waiting for deletion and an entry already in conflict are left alone.
 */
export async function applyRemoteEntry(remote: RemoteEntry, masterKey: Uint8Array | null): Promise<ApplyOutcome> {
  const db = await entryDb();
  return inTransaction(db, (tx) => applyOn(tx, remote, masterKey));
}

/**
 * Applies a page of pulled versions in order inside one transaction (so a
 * large first pull costs one commit). A row that fails is reported with its
 * error and the others still apply.
 */
export async function applyRemoteEntries(remotes: readonly RemoteEntry[], masterKey: Uint8Array | null): Promise<BatchApplyResult[]> {
  const db = await entryDb();
  return inTransaction(db, async (tx) => {
    const known = await preload(
      tx,
      remotes.map((r) => r.id),
    );
    const results: (BatchApplyResult | undefined)[] = new Array(remotes.length);
    // New rows go in with one statement reading the page as one JSON text; if
    // it fails they are tried row by row below, so one bad row never stops
    // the others.
    const fresh = remotes.map((r, i) => [r, i] as const).filter(([r]) => !known.pending.has(r.id) && !known.locals.has(r.id));
    if (fresh.length > 0) {
      try {
        await tx.runAsync(INSERT_PULLED_PAGE, [JSON.stringify(fresh.map(([r]) => pulledValues(r)))]);
        for (const [r, i] of fresh) {
          known.locals.set(r.id, insertedRow(r));
          results[i] = { id: r.id, outcome: { kind: 'inserted', entry: insertedRow(r) } };
        }
      } catch (error) {
        console.warn('Pulled page insert failed, applying row by row:', error);
      }
    }
    for (let i = 0; i < remotes.length; i++) {
      if (results[i]) continue;
      const remote = remotes[i];
      try {
        results[i] = { id: remote.id, outcome: await applyOn(tx, remote, masterKey, known) };
      } catch (error) {
        results[i] = { id: remote.id, error };
      }
    }
    return results as BatchApplyResult[];
  });
}

/** Ids of local rows that have been on the server (a base stamp is set): the ones a remote deletion can concern. */
export async function getServerKnownIds(): Promise<string[]> {
  const db = await entryDb();
  const rows = await db.getAllAsync<{ id: string }>('SELECT id FROM entries WHERE base_updated_at IS NOT NULL');
  return rows.map((r) => r.id);
}

/** What `removeSyncedCopy` found. */
export type RemovalResult = 'removed' | 'unsynced' | 'absent';

/**
 * Removes the local copy of an entry deleted for good on another device, but
 * only while it holds no unsynced change ("synced"); a dirty or conflicted
 * copy stays and "unsynced" is returned so the user can decide.
 */
export async function removeSyncedCopy(id: string): Promise<RemovalResult> {
  const db = await entryDb();
  return inTransaction(db, async (tx) => {
    const row = await tx.getFirstAsync<{ sync_status: string | null }>('SELECT sync_status FROM entries WHERE id = ?', id);
    if (!row) return 'absent';
    if (row.sync_status !== 'synced') return 'unsynced';
    await tx.runAsync('DELETE FROM entry_tags WHERE entry_id = ?', id);
    await tx.runAsync("DELETE FROM entries WHERE id = ? AND sync_status = 'synced'", id);
    return 'removed';
  });
}

/**
 * Keeps an entry whose remote row was deleted elsewhere as a new entry: it
 * forgets its server base and stash and becomes "dirty", so the next push
 * inserts it again.
 */
export async function keepAsNewEntry(id: string): Promise<void> {
  const db = await entryDb();
  await db.runAsync(`UPDATE entries SET base_updated_at = NULL, sync_status = 'dirty', updated_at = ?, ${CLEAR_STASH} WHERE id = ?`, [
    nowIso(),
    id,
  ]);
}

/** Drops a local entry deleted elsewhere without queueing a remote deletion (the remote row is already gone). */
export async function discardLocalEntry(id: string): Promise<void> {
  const db = await entryDb();
  await inTransaction(db, async (tx) => {
    await tx.runAsync('DELETE FROM entry_tags WHERE entry_id = ?', id);
    await tx.runAsync('DELETE FROM entries WHERE id = ?', id);
  });
}

/** How many entries hold changes the server has not received ("dirty" or "conflict"). */
export async function getUnsyncedEntryCount(): Promise<number> {
  const db = await entryDb();
  const row = await db.getFirstAsync<{ n: number }>("SELECT COUNT(*) AS n FROM entries WHERE sync_status IN ('dirty', 'conflict')");
  return Number(row?.n ?? 0);
}
