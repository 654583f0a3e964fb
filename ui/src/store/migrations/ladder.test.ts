import { describe, expect, it, vi } from 'vitest';
import { openMemoryConnection, type MemoryConnection } from '../testing/memoryConnection';
import { migrateDatabase } from '.';
import { migratePlaintextEntries } from '../plaintextMigration';
import { readEntryContent } from '../cipher';
import { faultyConnection, STOPPED } from '../testing/faultyConnection';

const CURRENT_ENTRY_COLUMNS = [
  ['id', 'TEXT', 0, null, 1],
  ['date', 'TEXT', 0, null, 0],
  ['entry_type', 'TEXT', 1, "'journal'", 0],
  ['encrypted_blob', 'TEXT', 1, null, 0],
  ['nonce', 'TEXT', 1, null, 0],
  ['created_at', 'TEXT', 1, null, 0],
  ['updated_at', 'TEXT', 1, null, 0],
  ['sync_status', 'TEXT', 0, "'dirty'", 0],
  ['deleted_at', 'TEXT', 0, null, 0],
  ['icon', 'TEXT', 0, null, 0],
  ['base_updated_at', 'TEXT', 0, null, 0],
  ['conflict_remote_blob', 'TEXT', 0, null, 0],
  ['conflict_remote_nonce', 'TEXT', 0, null, 0],
  ['conflict_remote_updated_at', 'TEXT', 0, null, 0],
  ['tags_indexed_at', 'TEXT', 0, null, 0],
  ['pinned_at', 'TEXT', 0, null, 0],
];

const T1 = '2024-01-05T10:00:00.000Z';
const T2 = '2024-02-07T11:30:00.000Z';

// Every older shape a device may still hold, built small with SQL.
const FIXTURES: Record<string, string> = {
  'no _meta and no table': '',
  'version 1 with content, no _meta': `
    CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT NOT NULL UNIQUE, content TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
    INSERT INTO entries VALUES ('a', '2024-01-05', '# First day', '${T1}', '${T1}', 'synced');
    INSERT INTO entries VALUES ('b', '2024-02-07T08:00:00.000Z', 'Second', '${T2}', '${T2}', 'dirty');`,
  'version 1 with content and its _meta row': `
    CREATE TABLE _meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
    INSERT INTO _meta VALUES ('schema_version', '1');
    CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT NOT NULL UNIQUE, content TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
    INSERT INTO entries VALUES ('a', '2024-01-05', '# First day', '${T1}', '${T1}', 'synced');`,
  'version 2 (sealed, unique dates, no types)': `
    CREATE TABLE _meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
    INSERT INTO _meta VALUES ('schema_version', '2');
    CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT NOT NULL, encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
    CREATE UNIQUE INDEX idx_entries_date ON entries(date);
    INSERT INTO entries VALUES ('a', '2024-01-05', 'blobA', 'nonceA', '${T1}', '${T1}', 'synced');`,
  'version 3 without sync base, stamp or pins': `
    CREATE TABLE _meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
    INSERT INTO _meta VALUES ('schema_version', '3');
    CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT, entry_type TEXT NOT NULL DEFAULT 'journal', encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
    CREATE INDEX idx_entries_date_type ON entries(date, entry_type);
    INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status) VALUES
      ('a', '2024-01-05', 'journal', 'blobA', 'nonceA', '${T1}', '${T1}', 'synced'),
      ('b', NULL, 'note', 'blobB', 'nonceB', '${T2}', '${T2}', 'dirty');`,
  'version 6 from before the sync base, with tag rows': `
    CREATE TABLE _meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
    INSERT INTO _meta VALUES ('schema_version', '6'), ('dates_iso_v4', '1'), ('migrated_v5', '1');
    CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT, entry_type TEXT NOT NULL DEFAULT 'journal', encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty', deleted_at TEXT, icon TEXT);
    CREATE INDEX idx_entries_date_type ON entries(date, entry_type);
    CREATE TABLE entry_tags (entry_id TEXT NOT NULL, tag TEXT NOT NULL, PRIMARY KEY (entry_id, tag));
    CREATE INDEX idx_entry_tags_tag ON entry_tags(tag);
    INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status) VALUES
      ('a', '${T1}', 'journal', 'blobA', 'nonceA', '${T1}', '${T1}', 'synced'),
      ('b', NULL, 'note', 'blobB', 'nonceB', '${T2}', '${T2}', 'dirty');
    INSERT INTO entry_tags VALUES ('a', 'work'), ('a', 'work/meetings');`,
  // Earlier builds rebuilt the table without a transaction; these are the
  // shapes a stop between the drop and the rename left behind.
  'version 1 stopped before entries_v2 was renamed': `
    CREATE TABLE entries_v2 (id TEXT PRIMARY KEY, date TEXT NOT NULL, encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
    INSERT INTO entries_v2 VALUES ('a', '2024-01-05', '# First day', 'PLAINTEXT', '${T1}', '${T1}', 'synced');`,
  'version 2 stopped before entries_v3 was renamed': `
    CREATE TABLE _meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
    INSERT INTO _meta VALUES ('schema_version', '2');
    CREATE TABLE entries_v3 (id TEXT PRIMARY KEY, date TEXT, entry_type TEXT NOT NULL DEFAULT 'journal', encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
    INSERT INTO entries_v3 VALUES ('a', '2024-01-05', 'journal', 'blobA', 'nonceA', '${T1}', '${T1}', 'synced');`,
};

async function fixture(sql: string): Promise<MemoryConnection> {
  const db = await openMemoryConnection();
  if (sql.trim()) await db.execAsync(sql);
  return db;
}

async function expectCurrentSchema(db: MemoryConnection): Promise<void> {
  const columns = await db.getAllAsync<Record<string, unknown>>("SELECT * FROM pragma_table_info('entries') ORDER BY cid");
  expect(columns.map((c) => [c.name, c.type, c.notnull, c.dflt_value, c.pk])).toEqual(CURRENT_ENTRY_COLUMNS);

  const objects = await db.getAllAsync<{ type: string; name: string }>(
    "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name",
  );
  expect(objects).toEqual([
    { type: 'index', name: 'idx_entries_date_type' },
    { type: 'index', name: 'idx_entries_live_edit_order' },
    { type: 'index', name: 'idx_entries_live_journal_order' },
    { type: 'index', name: 'idx_entries_live_pins' },
    { type: 'index', name: 'idx_entries_sync_status' },
    { type: 'index', name: 'idx_entries_tags_stale' },
    { type: 'index', name: 'idx_entries_trash_order' },
    { type: 'index', name: 'idx_entry_tags_tag' },
    { type: 'index', name: 'idx_tag_order_dirty' },
    { type: 'index', name: 'idx_tag_order_parent' },
    { type: 'table', name: '_meta' },
    { type: 'table', name: 'app_settings' },
    { type: 'table', name: 'entries' },
    { type: 'table', name: 'entry_tags' },
    { type: 'table', name: 'pending_deletions' },
    { type: 'table', name: 'tag_order' },
  ]);

  // Several entries may share a date: nothing unique on `entries` but its key.
  const uniqueIndexes = await db.getAllAsync("SELECT name FROM pragma_index_list('entries') WHERE \"unique\" = 1 AND origin <> 'pk'");
  expect(uniqueIndexes).toEqual([]);

  expect(await db.getAllAsync('SELECT key, value FROM _meta ORDER BY key')).toEqual([
    { key: 'dates_iso_v4', value: '1' },
    { key: 'migrated_v5', value: '1' },
    { key: 'schema_version', value: '11' },
  ]);
}

/** Everything a database holds: its schema text and every row of every table. */
async function dump(db: MemoryConnection): Promise<unknown> {
  const objects = await db.getAllAsync<{ name: string; sql: string | null; type: string }>(
    'SELECT type, name, sql FROM sqlite_master ORDER BY name',
  );
  const rows: Record<string, unknown> = {};
  for (const o of objects.filter((o) => o.type === 'table')) rows[o.name] = await db.getAllAsync(`SELECT * FROM ${o.name} ORDER BY 1, 2`);
  return { objects, rows };
}

describe('migration ladder', () => {
  it.each(Object.entries(FIXTURES))('brings "%s" to the current schema, and a second open changes nothing', async (_name, sql) => {
    const db = await fixture(sql);
    await migrateDatabase(db);
    await expectCurrentSchema(db);
    const afterFirst = await dump(db);
    await migrateDatabase(db);
    expect(await dump(db)).toEqual(afterFirst);
  });

  it('keeps version-1 text as PLAINTEXT journal rows with ISO dates that may repeat', async () => {
    const db = await fixture(FIXTURES['version 1 with content, no _meta']);
    await migrateDatabase(db);
    expect(
      await db.getAllAsync('SELECT id, date, entry_type, encrypted_blob, nonce, sync_status, base_updated_at FROM entries ORDER BY id'),
    ).toEqual([
      {
        id: 'a',
        date: '2024-01-05T00:00:00.000Z',
        entry_type: 'journal',
        encrypted_blob: '# First day',
        nonce: 'PLAINTEXT',
        sync_status: 'synced',
        base_updated_at: T1,
      },
      {
        id: 'b',
        date: '2024-02-07T08:00:00.000Z',
        entry_type: 'journal',
        encrypted_blob: 'Second',
        nonce: 'PLAINTEXT',
        sync_status: 'dirty',
        base_updated_at: null,
      },
    ]);
    // The old unique date index is gone: a second entry on the same day is accepted.
    await db.runAsync(
      "INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at) VALUES ('c', '2024-01-05T00:00:00.000Z', 'x', 'y', ?, ?)",
      T2,
      T2,
    );
  });

  it('turns bare dates into midnight UTC and leaves timestamps and NULL alone', async () => {
    const db = await fixture(FIXTURES['version 3 without sync base, stamp or pins']);
    await db.execAsync(`
      INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at) VALUES ('c', '2024-03-09T07:45:00.000Z', 'x', 'y', '${T1}', '${T1}');
      INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at) VALUES ('d', '2024-3-9', 'x', 'y', '${T1}', '${T1}');`);
    await migrateDatabase(db);
    expect(await db.getAllAsync('SELECT id, date FROM entries ORDER BY id')).toEqual([
      { id: 'a', date: '2024-01-05T00:00:00.000Z' },
      { id: 'b', date: null },
      { id: 'c', date: '2024-03-09T07:45:00.000Z' },
      { id: 'd', date: '2024-3-9' },
    ]);
  });

  it('gives synced rows their sync base and stamps only entries that already have tag rows', async () => {
    const db = await fixture(FIXTURES['version 6 from before the sync base, with tag rows']);
    await migrateDatabase(db);
    expect(await db.getAllAsync('SELECT id, sync_status, base_updated_at, tags_indexed_at FROM entries ORDER BY id')).toEqual([
      { id: 'a', sync_status: 'synced', base_updated_at: T1, tags_indexed_at: T1 },
      { id: 'b', sync_status: 'dirty', base_updated_at: null, tags_indexed_at: null },
    ]);
    expect(await db.getAllAsync('SELECT * FROM entry_tags ORDER BY tag')).toEqual([
      { entry_id: 'a', tag: 'work' },
      { entry_id: 'a', tag: 'work/meetings' },
    ]);
  });

  it('does not repeat the once-only date conversion after the flag is set', async () => {
    const db = await fixture('');
    await migrateDatabase(db);
    await db.runAsync(
      "INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at) VALUES ('late', '2025-05-05', 'x', 'y', ?, ?)",
      T1,
      T1,
    );
    await migrateDatabase(db);
    expect(await db.getFirstAsync("SELECT date FROM entries WHERE id = 'late'")).toEqual({ date: '2025-05-05' });
  });
});

/** Each row's id and text as the fixture holds it, wherever an earlier build left the rows. */
async function textsBefore(db: MemoryConnection): Promise<{ id: string; text: string }[]> {
  for (const table of ['entries', 'entries_v3', 'entries_v2']) {
    if (!(await db.getFirstAsync("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", table))) continue;
    const hasContent = await db.getFirstAsync(`SELECT 1 FROM pragma_table_info('${table}') WHERE name = 'content'`);
    return db.getAllAsync(`SELECT id, ${hasContent ? 'content' : 'encrypted_blob'} AS text FROM ${table} ORDER BY id`);
  }
  return [];
}

describe('an upgrade stopped at any statement', () => {
  it.each(Object.entries(FIXTURES))('loses no row of "%s" and completes at the next open', async (_name, sql) => {
    // The stopped transaction's own rollback cannot get through either; that failure is logged.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const counting = faultyConnection(await fixture(sql), Infinity);
    await migrateDatabase(counting, { writeAheadLog: true });
    const statements = counting.sent;

    for (let stopAt = 1; stopAt <= statements; stopAt++) {
      const db = await fixture(sql);
      const expected = await textsBefore(db);
      await expect(migrateDatabase(faultyConnection(db, stopAt), { writeAheadLog: true })).rejects.toThrow(STOPPED);

      await migrateDatabase(db);
      const where = `stopped at statement ${stopAt} of ${statements}`;
      expect(await db.getFirstAsync("SELECT value FROM _meta WHERE key = 'schema_version'"), where).toEqual({ value: '11' });
      expect(await db.getAllAsync('SELECT id, encrypted_blob AS text FROM entries ORDER BY id'), where).toEqual(expected);
      db.close();
    }
    vi.restoreAllMocks();
  });
});

describe('sealing legacy plaintext rows', () => {
  it('seals every PLAINTEXT row once, marks it dirty and keeps updated_at', async () => {
    const db = await fixture(FIXTURES['version 1 with content, no _meta']);
    await migrateDatabase(db);
    const key = crypto.getRandomValues(new Uint8Array(32));

    expect(await migratePlaintextEntries(key, db)).toBe(2);
    const rows = await db.getAllAsync<{ id: string; encrypted_blob: string; nonce: string; sync_status: string; updated_at: string }>(
      'SELECT id, encrypted_blob, nonce, sync_status, updated_at FROM entries ORDER BY id',
    );
    expect(rows.map((r) => [r.id, r.sync_status, r.updated_at, r.nonce === 'PLAINTEXT'])).toEqual([
      ['a', 'dirty', T1, false],
      ['b', 'dirty', T2, false],
    ]);
    expect(rows.map((r) => readEntryContent(r, key))).toEqual(['# First day', 'Second']);
    expect(await migratePlaintextEntries(key, db)).toBe(0);
  });
});

/** A database the current ladder left, holding one entry with a tag and one queued deletion. */
async function currentDatabase(): Promise<MemoryConnection> {
  const db = await fixture('');
  await migrateDatabase(db);
  await db.execAsync(`
    INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at, tags_indexed_at) VALUES ('a', '${T1}', 'blobA', 'nonceA', '${T1}', '${T1}', '${T1}');
    INSERT INTO entry_tags VALUES ('a', 'work');
    INSERT INTO pending_deletions (id, queued_at) VALUES ('gone', '${T2}');`);
  return db;
}

// A file stamped "11" that lacks part of the schema, as a copy from elsewhere or a hand edit may leave it.
const STAMPED_BUT_DAMAGED: [string, string][] = [
  ['a list-order index missing', 'DROP INDEX idx_entries_live_pins;'],
  ['the sync state index missing', 'DROP INDEX idx_entries_sync_status;'],
  ['the tag order table missing', 'DROP TABLE tag_order;'],
  ['the icon column missing', 'ALTER TABLE entries DROP COLUMN icon;'],
  ['the seen version of queued deletions missing', 'ALTER TABLE pending_deletions DROP COLUMN seen_updated_at;'],
  ['an older stamp', "UPDATE _meta SET value = '10' WHERE key = 'schema_version';"],
  ['the trash flag missing', "DELETE FROM _meta WHERE key = 'migrated_v5';"],
];

/** Every table's columns (in any order), every index name and the `_meta` rows. */
async function schemaShape(db: MemoryConnection): Promise<unknown> {
  return {
    columns: await db.getAllAsync(
      "SELECT m.name AS tbl, c.name AS col FROM sqlite_master m, pragma_table_info(m.name) c WHERE m.type = 'table' ORDER BY 1, 2",
    ),
    indexes: await db.getAllAsync("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
    meta: await db.getAllAsync('SELECT key, value FROM _meta ORDER BY key'),
  };
}

describe('opening a database that is already current', () => {
  it('reads the schema once and sends nothing else', async () => {
    const db = await currentDatabase();
    const before = await dump(db);
    const sentBefore = db.log.length;
    await migrateDatabase(db, { writeAheadLog: true });
    expect(db.log.slice(sentBefore)).toHaveLength(1);
    expect(db.log.at(-1)).toMatch(/^SELECT type AS kind, name/);
    expect(await dump(db)).toEqual(before);
  });

  it.each(STAMPED_BUT_DAMAGED)('with %s still gets the whole ladder in one transaction and is repaired', async (_name, damage) => {
    const db = await currentDatabase();
    await db.execAsync(damage);
    const sentBefore = db.log.length;
    await migrateDatabase(db);
    const sent = db.log.slice(sentBefore);
    expect(sent.filter((sql) => sql === 'BEGIN' || sql === 'COMMIT')).toEqual(['BEGIN', 'COMMIT']);
    expect(await schemaShape(db)).toEqual(await schemaShape(await currentDatabase()));
    expect(await db.getAllAsync('SELECT id, encrypted_blob FROM entries')).toEqual([{ id: 'a', encrypted_blob: 'blobA' }]);
    expect(await db.getAllAsync('SELECT * FROM entry_tags')).toEqual([{ entry_id: 'a', tag: 'work' }]);
    expect(await db.getAllAsync('SELECT id FROM pending_deletions')).toEqual([{ id: 'gone' }]);
  });

  it('refuses a stamped file without its entries table as before, and leaves it as it was', async () => {
    // The trash flag says the trash column was added, so the recreated table lacks it and the list indexes cannot be built.
    const db = await currentDatabase();
    await db.execAsync('DROP TABLE entries;');
    const before = await dump(db);
    await expect(migrateDatabase(db)).rejects.toThrow(/deleted_at/);
    expect(await dump(db)).toEqual(before);
  });

  it('switches a file that is not yet in write-ahead logging, and only where asked', async () => {
    // The in-memory test database cannot use WAL; this one reports itself as a file in rollback-journal mode.
    const db = await currentDatabase();
    const asAFile: typeof db = {
      ...db,
      getAllAsync: async <T>(sql: string, ...values: never[]) =>
        (await db.getAllAsync<Record<string, unknown>>(sql, ...values)).map((row) =>
          row.kind === 'journal_mode' ? { ...row, name: 'delete' } : row.kind === 'main_file' ? { ...row, name: '/data/velliq.db' } : row,
        ) as T[],
    };
    const sentBefore = db.log.length;
    await migrateDatabase(asAFile, { writeAheadLog: true });
    expect(db.log.slice(sentBefore)[1]).toMatch(/^PRAGMA journal_mode = WAL;/);
    const sentWithout = db.log.length;
    await migrateDatabase(asAFile);
    expect(db.log.slice(sentWithout)).toHaveLength(1);
  });
});
