import type { DbConnection } from '../connection';

/** Columns of a version-3 `entries` table, the shape the rebuild steps create. */
export const ENTRIES_V3_COLUMNS = `id TEXT PRIMARY KEY,
  date TEXT,
  entry_type TEXT NOT NULL DEFAULT 'journal',
  encrypted_blob TEXT NOT NULL,
  nonce TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT DEFAULT 'dirty'`;

/** True when `entries` has the column. */
export async function entriesHasColumn(db: DbConnection, column: string): Promise<boolean> {
  return (await db.getFirstAsync("SELECT name FROM pragma_table_info('entries') WHERE name = ?", column)) !== null;
}

/** True when a table of that name exists. */
export async function tableExists(db: DbConnection, table: string): Promise<boolean> {
  return (await db.getFirstAsync("SELECT name FROM sqlite_master WHERE type='table' AND name = ?", table)) !== null;
}

/** Adds a nullable TEXT column to `entries`; true when it was missing and is now added. Only fixed names are passed. */
export async function addColumnIfMissing(db: DbConnection, column: string): Promise<boolean> {
  if (await entriesHasColumn(db, column)) return false;
  await db.execAsync(`ALTER TABLE entries ADD COLUMN ${column} TEXT;`);
  return true;
}

/** A `_meta` value, or null when the key is absent. */
export async function getMeta(db: DbConnection, key: string): Promise<string | null> {
  const row = await db.getFirstAsync<{ value: string }>('SELECT value FROM _meta WHERE key = ?', key);
  return row ? row.value : null;
}

/** Upserts a `_meta` value. */
export async function setMeta(db: DbConnection, key: string, value: string): Promise<void> {
  await db.runAsync('INSERT INTO _meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value', key, value);
}
