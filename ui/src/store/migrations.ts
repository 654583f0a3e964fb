import type { DbConnection } from './connection';

/** The schema version every open leaves in `_meta`. */
export const SCHEMA_VERSION = '11';

/** Columns of a version-3 `entries` table, the shape the rebuild steps create. */
const ENTRIES_V3_COLUMNS = `id TEXT PRIMARY KEY,
  date TEXT,
  entry_type TEXT NOT NULL DEFAULT 'journal',
  encrypted_blob TEXT NOT NULL,
  nonce TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT DEFAULT 'dirty'`;

export interface MigrateOptions {
  /** Switch the database to write-ahead logging first (the desktop file only). */
  writeAheadLog?: boolean;
}

/**
 * Brings any older database up to the current schema and stamps
 * "schema_version" = "11". Every step tests before it changes anything, so a
 * current database passes through unchanged; no step runs in a transaction.
 * Scripts keep one statement per line-ending ";" so the desktop bridge can split them.
 */
export async function migrateDatabase(db: DbConnection, options: MigrateOptions = {}): Promise<void> {
  await db.execAsync(
    (options.writeAheadLog ? 'PRAGMA journal_mode = WAL;\n' : '') +
      'CREATE TABLE IF NOT EXISTS _meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);',
  );

  const version = await readSchemaVersion(db);
  await runStructuralSteps(db, version);

  await convertBareDates(db);
  await addTrashAndTagIndex(db);
  await addIconColumn(db);
  await addSyncBaseAndConflictStash(db);
  await addTagIndexStamp(db);
  await db.execAsync('CREATE TABLE IF NOT EXISTS pending_deletions (id TEXT PRIMARY KEY, queued_at TEXT NOT NULL);');
  await addPinColumn(db);
  await createTagOrderAndSettings(db);

  await setMeta(db, 'schema_version', SCHEMA_VERSION);
}

/** "schema_version" parsed as a base-10 integer; a missing or unreadable row counts as 0. */
async function readSchemaVersion(db: DbConnection): Promise<number> {
  const row = await db.getFirstAsync<{ value: string }>("SELECT value FROM _meta WHERE key = 'schema_version'");
  const parsed = row ? parseInt(row.value, 10) : 0;
  return Number.isNaN(parsed) ? 0 : parsed;
}

async function runStructuralSteps(db: DbConnection, version: number): Promise<void> {
  if (version < 1) {
    if (await entriesHasColumn(db, 'content')) {
      await convertTextToBlob(db);
      await addEntryTypes(db);
    } else if (await entriesTableExists(db)) {
      if (!(await entriesHasColumn(db, 'entry_type'))) await addEntryTypes(db);
    } else {
      await db.execAsync(
        `CREATE TABLE IF NOT EXISTS entries (${ENTRIES_V3_COLUMNS});\n` +
          'CREATE INDEX IF NOT EXISTS idx_entries_date_type ON entries(date, entry_type);',
      );
    }
  } else if (version === 1) {
    await convertTextToBlob(db);
    await addEntryTypes(db);
  } else if (version === 2) {
    if (await entriesHasColumn(db, 'content')) await convertTextToBlob(db);
    await addEntryTypes(db);
  } else if (!(await entriesHasColumn(db, 'entry_type'))) {
    await addEntryTypes(db);
  }
}

/** Step A: the oldest schema kept clear text in `content`; keep it, marked "PLAINTEXT". */
async function convertTextToBlob(db: DbConnection): Promise<void> {
  if (!(await entriesHasColumn(db, 'encrypted_blob'))) await db.execAsync('ALTER TABLE entries ADD COLUMN encrypted_blob TEXT;');
  if (!(await entriesHasColumn(db, 'nonce'))) await db.execAsync('ALTER TABLE entries ADD COLUMN nonce TEXT;');
  await db.execAsync(
    `UPDATE entries SET encrypted_blob = content, nonce = 'PLAINTEXT' WHERE encrypted_blob IS NULL;
DROP TABLE IF EXISTS entries_v2;
CREATE TABLE entries_v2 (id TEXT PRIMARY KEY, date TEXT NOT NULL, encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
INSERT INTO entries_v2 (id, date, encrypted_blob, nonce, created_at, updated_at, sync_status) SELECT id, date, encrypted_blob, nonce, created_at, updated_at, sync_status FROM entries;
DROP TABLE entries;
ALTER TABLE entries_v2 RENAME TO entries;
CREATE UNIQUE INDEX IF NOT EXISTS idx_entries_date ON entries(date);`,
  );
}

/** Step B: rebuild with `entry_type`; dropping the old table drops its unique date index too. */
async function addEntryTypes(db: DbConnection): Promise<void> {
  await db.execAsync(
    `DROP TABLE IF EXISTS entries_v3;
CREATE TABLE entries_v3 (${ENTRIES_V3_COLUMNS});
INSERT INTO entries_v3 (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status) SELECT id, date, 'journal', encrypted_blob, nonce, created_at, updated_at, sync_status FROM entries;
DROP TABLE entries;
ALTER TABLE entries_v3 RENAME TO entries;
CREATE INDEX IF NOT EXISTS idx_entries_date_type ON entries(date, entry_type);`,
  );
}

/** Step C: a bare YYYY-MM-DD date becomes midnight UTC of that day, once. */
async function convertBareDates(db: DbConnection): Promise<void> {
  if ((await getMeta(db, 'dates_iso_v4')) === '1') return;
  await db.runAsync(
    "UPDATE entries SET date = date || 'T00:00:00.000Z' WHERE date IS NOT NULL AND length(date) = 10 AND instr(date, 'T') = 0",
  );
  await setMeta(db, 'dates_iso_v4', '1');
}

/** Step D: the trash column and the tag index, once. */
async function addTrashAndTagIndex(db: DbConnection): Promise<void> {
  if ((await getMeta(db, 'migrated_v5')) === '1') return;
  await addColumnIfMissing(db, 'deleted_at');
  await db.execAsync(
    'CREATE TABLE IF NOT EXISTS entry_tags (entry_id TEXT NOT NULL, tag TEXT NOT NULL, PRIMARY KEY (entry_id, tag));\n' +
      'CREATE INDEX IF NOT EXISTS idx_entry_tags_tag ON entry_tags(tag);',
  );
  await setMeta(db, 'migrated_v5', '1');
}

/** Step E. */
async function addIconColumn(db: DbConnection): Promise<void> {
  await addColumnIfMissing(db, 'icon');
}

/**
 * Step F: rows already on the server agree with it at their own `updated_at`;
 * dirty rows keep a NULL base and are therefore pushed as new rows.
 */
async function addSyncBaseAndConflictStash(db: DbConnection): Promise<void> {
  if (await addColumnIfMissing(db, 'base_updated_at')) {
    await db.runAsync("UPDATE entries SET base_updated_at = updated_at WHERE base_updated_at IS NULL AND sync_status = 'synced'");
  }
  if (!(await entriesHasColumn(db, 'conflict_remote_blob'))) {
    await db.execAsync(
      'ALTER TABLE entries ADD COLUMN conflict_remote_blob TEXT;\n' +
        'ALTER TABLE entries ADD COLUMN conflict_remote_nonce TEXT;\n' +
        'ALTER TABLE entries ADD COLUMN conflict_remote_updated_at TEXT;',
    );
  }
}

/** Step G: entries that already have tag rows were indexed at their current text. */
async function addTagIndexStamp(db: DbConnection): Promise<void> {
  if (await addColumnIfMissing(db, 'tags_indexed_at')) {
    await db.runAsync(
      'UPDATE entries SET tags_indexed_at = updated_at WHERE EXISTS (SELECT 1 FROM entry_tags WHERE entry_tags.entry_id = entries.id)',
    );
  }
}

/** Step I. */
async function addPinColumn(db: DbConnection): Promise<void> {
  await addColumnIfMissing(db, 'pinned_at');
}

/** Step J. */
async function createTagOrderAndSettings(db: DbConnection): Promise<void> {
  await db.execAsync(
    `CREATE TABLE IF NOT EXISTS tag_order (parent_path TEXT NOT NULL, name TEXT NOT NULL, position INTEGER NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT NOT NULL DEFAULT 'dirty', PRIMARY KEY (parent_path, name));
CREATE INDEX IF NOT EXISTS idx_tag_order_parent ON tag_order(parent_path);
CREATE INDEX IF NOT EXISTS idx_tag_order_dirty ON tag_order(sync_status);
CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT NOT NULL DEFAULT 'dirty');`,
  );
}

/** Adds a nullable TEXT column to `entries`; true when it was missing and is now added. */
async function addColumnIfMissing(db: DbConnection, column: string): Promise<boolean> {
  if (await entriesHasColumn(db, column)) return false;
  await db.execAsync(`ALTER TABLE entries ADD COLUMN ${column} TEXT;`);
  return true;
}

async function entriesHasColumn(db: DbConnection, column: string): Promise<boolean> {
  return (await db.getFirstAsync("SELECT name FROM pragma_table_info('entries') WHERE name = ?", column)) !== null;
}

async function entriesTableExists(db: DbConnection): Promise<boolean> {
  return (await db.getFirstAsync("SELECT name FROM sqlite_master WHERE type='table' AND name='entries'")) !== null;
}

async function getMeta(db: DbConnection, key: string): Promise<string | null> {
  const row = await db.getFirstAsync<{ value: string }>('SELECT value FROM _meta WHERE key = ?', key);
  return row ? row.value : null;
}

async function setMeta(db: DbConnection, key: string, value: string): Promise<void> {
  await db.runAsync('INSERT INTO _meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value', key, value);
}
