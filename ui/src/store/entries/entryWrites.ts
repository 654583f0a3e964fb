import { encrypt, readEntryContent } from '../cipher';
import { entryDb, inTransaction } from './entryDb';
import { nowIso, type EntryRow, type EntryType } from './entryRow';
import { localMidnight } from './localDates';
import { sealForSave } from '../offThreadSeal';
import { indexRowStatements } from './tagIndex';

/**
 * The text a new entry starts with: an empty level-1 heading line, and when a
 * tag is given, that tag on the second line followed by an empty line.
 */
export function initialEntryText(tag?: string | null): string {
  return tag ? `# \n#${tag}\n\n` : '# \n';
}

async function insertEntry(row: EntryRow): Promise<EntryRow> {
  const db = await entryDb();
  await db.runAsync(
    `INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status, icon)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    [row.id, row.date, row.entry_type, row.encrypted_blob, row.nonce, row.created_at, row.updated_at, row.sync_status, row.icon],
  );
  return row;
}

function newRow(fields: Pick<EntryRow, 'date' | 'entry_type' | 'icon'>, sealed: { ciphertext: string; nonce: string }): EntryRow {
  const now = nowIso();
  return {
    id: crypto.randomUUID(),
    date: fields.date,
    entry_type: fields.entry_type,
    encrypted_blob: sealed.ciphertext,
    nonce: sealed.nonce,
    created_at: now,
    updated_at: now,
    sync_status: 'dirty',
    deleted_at: null,
    icon: fields.icon,
    base_updated_at: null,
    conflict_remote_blob: null,
    conflict_remote_nonce: null,
    conflict_remote_updated_at: null,
    tags_indexed_at: null,
    pinned_at: null,
  };
}

/**
 * Creates a new entry sealed with the master key and returns its row: a fresh
 * random id, "dirty", never synced, not pinned or trashed, tag index stale.
 */
export async function createEntry(
  date: string | null,
  entryType: EntryType,
  masterKey: Uint8Array,
  icon: string | null = null,
  tag: string | null = null,
): Promise<EntryRow> {
  const sealed = encrypt(initialEntryText(tag), masterKey);
  return insertEntry(newRow({ date, entry_type: entryType, icon }, sealed));
}

/**
 * Creates a copy of an entry under a new id: same text (sealed again with a
 * new nonce), date, type and icon; new, "dirty", not pinned, not trashed.
 * Throws "Entry <id> not found" when there is no such row.
 */
export async function duplicateEntry(id: string, masterKey: Uint8Array): Promise<EntryRow> {
  const db = await entryDb();
  const source = await db.getFirstAsync<EntryRow>('SELECT * FROM entries WHERE id = ?', id);
  if (!source) throw new Error(`Entry ${id} not found`);
  const sealed = encrypt(readEntryContent(source, masterKey), masterKey);
  return insertEntry(newRow({ date: source.date, entry_type: source.entry_type, icon: source.icon }, sealed));
}

async function touch(id: string, assignments: string, values: (string | null)[]): Promise<void> {
  const db = await entryDb();
  await db.runAsync(`UPDATE entries SET ${assignments}, updated_at = ?, sync_status = 'dirty' WHERE id = ?`, [...values, nowIso(), id]);
}

/** Seals the text under a fresh nonce and stores it; the entry becomes "dirty" with `updated_at` = now. */
export async function updateEntryContent(id: string, text: string, masterKey: Uint8Array): Promise<void> {
  const sealed = encrypt(text, masterKey);
  await touch(id, 'encrypted_blob = ?, nonce = ?', [sealed.ciphertext, sealed.nonce]);
}

/** The stored fields a text save changed, as written. */
export type SavedEntryText = Pick<EntryRow, 'encrypted_blob' | 'nonce' | 'updated_at' | 'sync_status' | 'tags_indexed_at'>;

/**
 * Seals the text under a fresh nonce and stores it together with the entry's
 * tag index rows, as one unit sent in one batch: either the text and its
 * tags are both kept or neither is. The entry becomes "dirty" with
 * `updated_at` = now, and its index is stamped as matching that text. An
 * entry that no longer exists is left without index rows. Resolves with the
 * fields written, so a caller knows its own version without reading it back.
 */
export async function saveEntryText(id: string, text: string, tags: readonly string[], masterKey: Uint8Array): Promise<SavedEntryText> {
  // Seals settle in call order, so saves reach the database in it.
  const sealed = await sealForSave(text, masterKey);
  const now = nowIso();
  const db = await entryDb();
  await db.batchAsync([
    {
      sql: "UPDATE entries SET encrypted_blob = ?, nonce = ?, updated_at = ?, sync_status = 'dirty', tags_indexed_at = ? WHERE id = ?",
      values: [sealed.ciphertext, sealed.nonce, now, now, id],
    },
    ...indexRowStatements(id, tags),
    // A save racing a permanent delete must not leave index rows behind.
    { sql: 'DELETE FROM entry_tags WHERE entry_id = ? AND NOT EXISTS (SELECT 1 FROM entries WHERE id = ?)', values: [id, id] },
  ]);
  return { encrypted_blob: sealed.ciphertext, nonce: sealed.nonce, updated_at: now, sync_status: 'dirty', tags_indexed_at: now };
}

/** Sets the entry's icon (null restores the default); "dirty", `updated_at` = now. */
export async function updateEntryIcon(id: string, icon: string | null): Promise<void> {
  await touch(id, 'icon = ?', [icon]);
}

/**
 * The stored form of a date: null stays null, a bare day becomes local
 * midnight of that day as UTC ISO text, anything else is kept as given.
 * A bare day that is no calendar day is refused rather than stored.
 */
export function normaliseEntryDate(date: string | null): string | null {
  if (date === null) return null;
  if (date.length === 10 && !date.includes('T')) {
    const midnight = localMidnight(date);
    if (!midnight) throw new Error(`Invalid date ${date}`);
    return midnight.toISOString();
  }
  return date;
}

/** Changes the entry's date (see `normaliseEntryDate`); "dirty", `updated_at` = now. */
export async function updateEntryDate(id: string, date: string | null): Promise<void> {
  await touch(id, 'date = ?', [normaliseEntryDate(date)]);
}

/** Moves the entry to the trash: `deleted_at` = `updated_at` = now, "dirty". */
export async function softDeleteEntry(id: string): Promise<void> {
  const now = nowIso();
  const db = await entryDb();
  await db.runAsync("UPDATE entries SET deleted_at = ?, updated_at = ?, sync_status = 'dirty' WHERE id = ?", [now, now, id]);
}

/** Takes the entry out of the trash; "dirty", `updated_at` = now. */
export async function restoreEntry(id: string): Promise<void> {
  await touch(id, 'deleted_at = ?', [null]);
}

/**
 * Deletes the entry and its tag index rows for good. Only an entry that has
 * been on the server (`base_updated_at` set) is queued in `pending_deletions`
 * so that the sync engine deletes the remote row too. The read, the queueing
 * and the deletes are one transaction: a stop at any point leaves either the
 * entry or its queued deletion, so the next pull cannot bring it back.
 */
export async function permanentlyDeleteEntry(id: string): Promise<void> {
  const db = await entryDb();
  await inTransaction(db, async (tx) => {
    const row = await tx.getFirstAsync<{ base_updated_at: string | null; conflict_remote_updated_at: string | null }>(
      'SELECT base_updated_at, conflict_remote_updated_at FROM entries WHERE id = ?',
      id,
    );
    if (row && row.base_updated_at !== null) {
      // The remote version this decision was made on: the stashed one of a
      // conflict (the user saw it), otherwise the one the local copy is based
      // on. The remote row is deleted only while it is still that version.
      await tx.runAsync(
        `INSERT INTO pending_deletions (id, queued_at, seen_updated_at) VALUES (?, ?, ?)
         ON CONFLICT(id) DO UPDATE SET queued_at = excluded.queued_at, seen_updated_at = excluded.seen_updated_at`,
        [id, nowIso(), row.conflict_remote_updated_at ?? row.base_updated_at],
      );
    }
    await tx.runAsync('DELETE FROM entry_tags WHERE entry_id = ?', id);
    await tx.runAsync('DELETE FROM entries WHERE id = ?', id);
  });
}
