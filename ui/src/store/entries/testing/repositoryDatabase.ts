import { encrypt, loadCipher } from '../../cipher';
import { migrateDatabase } from '../../migrations';
import { openMemoryConnection, type MemoryConnection } from '../../testing/memoryConnection';
import { useRepositoryConnection } from '../entryDb';
import { setClockFloorMs, type EntryRow } from '../entryRow';

/** A fixed 32-byte master key for tests. */
export const TEST_KEY = new Uint8Array(32).map((_, i) => i + 1);
/** A different key: rows sealed with it cannot be opened with TEST_KEY. */
export const OTHER_KEY = new Uint8Array(32).fill(7);

/**
 * A fresh in-memory database with the current schema on the browser's SQLite
 * build, installed as the repository's connection. Call `close` when done.
 */
export async function openRepositoryDatabase(): Promise<MemoryConnection> {
  await loadCipher();
  const db = await openMemoryConnection();
  await migrateDatabase(db);
  useRepositoryConnection(db);
  // A new database is a new device: it has seen and issued no stamps yet.
  setClockFloorMs(0);
  return db;
}

/** Closes the database and points the repository back at the program's. */
export function closeRepositoryDatabase(db: MemoryConnection): void {
  useRepositoryConnection(null);
  db.close();
}

let counter = 0;

/**
 * Inserts an entry row with chosen columns; `text` is sealed with `key`
 * (TEST_KEY by default). Ids default to sortable "e001"-style names.
 */
export async function insertEntry(
  db: MemoryConnection,
  fields: Partial<EntryRow> & { text?: string; key?: Uint8Array; tags?: string[] } = {},
): Promise<EntryRow> {
  const { text = '# entry\n', key = TEST_KEY, tags, ...columns } = fields;
  counter += 1;
  const sealed = encrypt(text, key);
  const row: EntryRow = {
    id: `e${String(counter).padStart(5, '0')}`,
    date: null,
    entry_type: 'note',
    encrypted_blob: sealed.ciphertext,
    nonce: sealed.nonce,
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: '2026-01-01T00:00:00.000Z',
    sync_status: 'synced',
    deleted_at: null,
    icon: null,
    base_updated_at: null,
    conflict_remote_blob: null,
    conflict_remote_nonce: null,
    conflict_remote_updated_at: null,
    tags_indexed_at: null,
    pinned_at: null,
    ...columns,
  };
  const names = Object.keys(row) as (keyof EntryRow)[];
  await db.runAsync(
    `INSERT INTO entries (${names.join(', ')}) VALUES (${names.map(() => '?').join(', ')})`,
    names.map((n) => row[n]),
  );
  for (const tag of tags ?? []) await db.runAsync('INSERT INTO entry_tags (entry_id, tag) VALUES (?, ?)', [row.id, tag]);
  if (tags) await db.runAsync('UPDATE entries SET tags_indexed_at = updated_at WHERE id = ?', row.id);
  return { ...row, tags_indexed_at: tags ? row.updated_at : row.tags_indexed_at };
}

/** The ids of rows, in order: the shape most list assertions compare. */
export function ids(rows: readonly { id: string }[]): string[] {
  return rows.map((r) => r.id);
}
