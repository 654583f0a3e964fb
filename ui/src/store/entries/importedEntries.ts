// Writes for the importer: an imported entry arrives with its text, tags and
// (from this program's own archive) its original creation time, icon and pin,
// and is written whole or not at all.
import { encrypt } from '../cipher';
import { chunkForInList, inPlaceholders } from '../inList';
import { entryDb } from './entryDb';
import { nowIso, type EntryRow, type EntryType } from './entryRow';
import { indexRowStatements } from './tagIndex';

/** An entry as the importer hands it over. */
export interface ImportedEntry {
  id: string;
  date: string | null;
  entryType: EntryType;
  text: string;
  tags: readonly string[];
  /** The original creation time; now when null. */
  createdAt: string | null;
  icon: string | null;
  pinnedAt: string | null;
}

/**
 * Inserts an imported entry sealed with the master key, with its tag index
 * rows, in one transaction: either the entry exists complete afterwards or
 * not at all. It is new to this account, so `updated_at` is now (other
 * devices pull by that time), "dirty", never synced; its index matches its text.
 */
export async function insertImportedEntry(entry: ImportedEntry, masterKey: Uint8Array): Promise<EntryRow> {
  const sealed = encrypt(entry.text, masterKey);
  const now = nowIso();
  const row: EntryRow = {
    id: entry.id,
    date: entry.date,
    entry_type: entry.entryType,
    encrypted_blob: sealed.ciphertext,
    nonce: sealed.nonce,
    created_at: entry.createdAt ?? now,
    updated_at: now,
    sync_status: 'dirty',
    deleted_at: null,
    icon: entry.icon,
    base_updated_at: null,
    conflict_remote_blob: null,
    conflict_remote_nonce: null,
    conflict_remote_updated_at: null,
    tags_indexed_at: now,
    pinned_at: entry.pinnedAt,
  };
  const db = await entryDb();
  // The row and its tag rows in one batch: one unit, one round trip to the database.
  await db.batchAsync([
    {
      sql: `INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status, icon, pinned_at, tags_indexed_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      values: [
        row.id,
        row.date,
        row.entry_type,
        row.encrypted_blob,
        row.nonce,
        row.created_at,
        row.updated_at,
        'dirty',
        row.icon,
        row.pinned_at,
        now,
      ],
    },
    ...indexRowStatements(row.id, entry.tags),
  ]);
  return row;
}

/** Which of the ids already name an entry here, live or in the trash. */
export async function findExistingEntryIds(ids: readonly string[]): Promise<Set<string>> {
  const found = new Set<string>();
  if (ids.length === 0) return found;
  const db = await entryDb();
  for (const slice of chunkForInList(ids)) {
    const rows = await db.getAllAsync<{ id: string }>(`SELECT id FROM entries WHERE id IN (${inPlaceholders(slice.length)})`, slice);
    for (const { id } of rows) found.add(id);
  }
  return found;
}
