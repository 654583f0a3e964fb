import type { DbConnection, SqlStatement } from '../connection';
import { splitSqlScript } from '../desktop/splitScript';

/** Columns of a version-3 `entries` table, the shape the rebuild steps create. */
export const ENTRIES_V3_COLUMNS = `id TEXT PRIMARY KEY,
  date TEXT,
  entry_type TEXT NOT NULL DEFAULT 'journal',
  encrypted_blob TEXT NOT NULL,
  nonce TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_status TEXT DEFAULT 'dirty'`;

/**
 * What the ladder's tests look at: the tables and indexes, two tables'
 * columns, the `_meta` values, and the journal mode with the main file's name.
 */
export interface SchemaFacts {
  tables: Set<string>;
  indexes: Set<string>;
  entriesColumns: Set<string>;
  pendingDeletionsColumns: Set<string>;
  meta: Map<string, string>;
  journalMode: string;
  mainFile: string;
}

// One statement answers every test a step makes; it names `_meta`, so it fails on a file without it.
const SCHEMA_FACTS_QUERY = `SELECT type AS kind, name, NULL AS value FROM sqlite_master WHERE type IN ('table', 'index')
UNION ALL SELECT 'entries', name, NULL FROM pragma_table_info('entries')
UNION ALL SELECT 'pending_deletions', name, NULL FROM pragma_table_info('pending_deletions')
UNION ALL SELECT 'journal_mode', journal_mode, NULL FROM pragma_journal_mode
UNION ALL SELECT 'main_file', file, NULL FROM pragma_database_list WHERE name = 'main'
UNION ALL SELECT 'meta', key, value FROM _meta`;

/** Every fact the ladder's tests look at, in one round trip; rejects when `_meta` does not exist. */
export async function readSchemaFacts(db: DbConnection): Promise<SchemaFacts> {
  const facts: SchemaFacts = {
    tables: new Set(),
    indexes: new Set(),
    entriesColumns: new Set(),
    pendingDeletionsColumns: new Set(),
    meta: new Map(),
    journalMode: '',
    mainFile: '',
  };
  const rows = await db.getAllAsync<{ kind: string; name: string | null; value: string | null }>(SCHEMA_FACTS_QUERY);
  for (const { kind, name, value } of rows) {
    if (name === null) continue;
    if (kind === 'table') facts.tables.add(name);
    else if (kind === 'index') facts.indexes.add(name);
    else if (kind === 'entries') facts.entriesColumns.add(name);
    else if (kind === 'pending_deletions') facts.pendingDeletionsColumns.add(name);
    else if (kind === 'journal_mode') facts.journalMode = name.toLowerCase();
    else if (kind === 'main_file') facts.mainFile = name;
    else if (value !== null) facts.meta.set(name, value);
  }
  return facts;
}

// Statements that cannot change a fact: an index, or a table that the facts already list.
const NEW_INDEX = /^CREATE (UNIQUE )?INDEX IF NOT EXISTS ([A-Za-z_][A-Za-z0-9_]*) ON /i;
const NEW_TABLE = /^CREATE TABLE IF NOT EXISTS ([A-Za-z_][A-Za-z0-9_]*) ?\(/i;

async function leavesFactsAsTheyAre(facts: Promise<SchemaFacts> | null, statements: readonly string[]): Promise<boolean> {
  if (!facts) return false;
  const { tables } = await facts;
  return statements.every((sql) => NEW_INDEX.test(sql) || tables.has(NEW_TABLE.exec(sql)?.[1] ?? ''));
}

/**
 * True when SQLite would do nothing at all for the statement: an
 * "IF NOT EXISTS" of a table or an index whose name the facts list with
 * that kind. Anything else, however harmless it looks, is false.
 */
export function changesNothingGiven(facts: SchemaFacts, sql: string): boolean {
  const index = NEW_INDEX.exec(sql)?.[2];
  if (index !== undefined) return facts.indexes.has(index);
  const table = NEW_TABLE.exec(sql)?.[1];
  return table !== undefined && facts.tables.has(table);
}

// The fact reader of each connection made by `withSchemaFacts`.
const factsOf = new WeakMap<DbConnection, () => Promise<SchemaFacts>>();

/**
 * The connection as the ladder's steps see it. The schema tests below are
 * answered from one read of every fact they look at, read again only after
 * a statement has been sent through this connection that may have changed
 * the schema or `_meta` (anything but a new index or an existing table's
 * "IF NOT EXISTS"), so a current database is checked in one round trip
 * instead of one per test. A script of several statements goes
 * as one batch where the connection has one: the ladder runs inside a
 * transaction, so the unit changes nothing about what is kept on failure.
 */
export function withSchemaFacts(db: DbConnection): DbConnection {
  let facts: Promise<SchemaFacts> | null = null;
  const read = () => {
    facts ??= readSchemaFacts(db).catch((error) => {
      facts = null;
      throw error;
    });
    return facts;
  };
  const batch = db.batchAsync?.bind(db);
  const wrapped: DbConnection = {
    async execAsync(script) {
      const statements = splitSqlScript(script);
      // Read before sending: a failed statement must not leave facts it may have changed.
      const kept = await leavesFactsAsTheyAre(facts, statements).catch(() => false);
      const known = facts;
      facts = null;
      if (batch && statements.length > 1) await batch(statements.map((sql): SqlStatement => ({ sql })));
      else await db.execAsync(script);
      if (kept && known) {
        const { indexes } = await known;
        for (const sql of statements) {
          const index = NEW_INDEX.exec(sql)?.[2];
          if (index !== undefined) indexes.add(index);
        }
        facts = known;
      }
    },
    runAsync(sql, ...values) {
      facts = null;
      return db.runAsync(sql, ...values);
    },
    getFirstAsync: (sql, ...values) => db.getFirstAsync(sql, ...values),
    getAllAsync: (sql, ...values) => db.getAllAsync(sql, ...values),
  };
  if (batch) {
    wrapped.batchAsync = (statements) => {
      facts = null;
      return batch(statements);
    };
  }
  factsOf.set(wrapped, read);
  return wrapped;
}

/** Thrown by a `dryRunConnection` in place of a statement that could change the database. */
export class WouldChangeDatabase extends Error {
  constructor(sql: string) {
    super(`[migrations] this statement could change the database: ${sql.slice(0, 80)}`);
    this.name = 'WouldChangeDatabase';
  }
}

/**
 * A connection that sends nothing. The schema tests answer from `facts`, a
 * statement SQLite would certainly do nothing for (see `changesNothingGiven`)
 * is passed over, and every other statement, read or write, throws
 * `WouldChangeDatabase`. Running the ladder's steps through it tells,
 * without a round trip, whether the real ladder would change anything.
 */
export function dryRunConnection(facts: SchemaFacts): DbConnection {
  const refuse = async (sql: string): Promise<never> => {
    throw new WouldChangeDatabase(sql);
  };
  const dry: DbConnection = {
    async execAsync(script) {
      for (const sql of splitSqlScript(script)) if (!changesNothingGiven(facts, sql)) await refuse(sql);
    },
    runAsync: (sql) => refuse(sql),
    getFirstAsync: (sql) => refuse(sql),
    getAllAsync: (sql) => refuse(sql),
    batchAsync: async (statements) => {
      for (const { sql, values } of statements) if (values?.length || !changesNothingGiven(facts, sql)) await refuse(sql);
    },
  };
  factsOf.set(dry, async () => facts);
  return dry;
}

/** True when `entries` has the column. */
export async function entriesHasColumn(db: DbConnection, column: string): Promise<boolean> {
  const facts = factsOf.get(db);
  if (facts) return (await facts()).entriesColumns.has(column);
  return (await db.getFirstAsync("SELECT name FROM pragma_table_info('entries') WHERE name = ?", column)) !== null;
}

/** True when `pending_deletions` has the column. */
export async function pendingDeletionsHasColumn(db: DbConnection, column: string): Promise<boolean> {
  const facts = factsOf.get(db);
  if (facts) return (await facts()).pendingDeletionsColumns.has(column);
  return (await db.getFirstAsync("SELECT name FROM pragma_table_info('pending_deletions') WHERE name = ?", column)) !== null;
}

/** True when a table of that name exists. */
export async function tableExists(db: DbConnection, table: string): Promise<boolean> {
  const facts = factsOf.get(db);
  if (facts) return (await facts()).tables.has(table);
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
  const facts = factsOf.get(db);
  if (facts) return (await facts()).meta.get(key) ?? null;
  const row = await db.getFirstAsync<{ value: string }>('SELECT value FROM _meta WHERE key = ?', key);
  return row ? row.value : null;
}

/** Upserts a `_meta` value. */
export async function setMeta(db: DbConnection, key: string, value: string): Promise<void> {
  await db.runAsync('INSERT INTO _meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value', key, value);
}
