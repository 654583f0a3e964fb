import sqlite3InitModule from '@sqlite.org/sqlite-wasm';
import { normalizeValues, type DbConnection, type SqlValue } from '../connection';
import { buffersToGiveBack, packRows, takeBackBuffer, transferablesOf, unpackRows } from '../browser/packedRows';

type Sqlite3 = Awaited<ReturnType<typeof sqlite3InitModule>>;
let sqlite3: Promise<Sqlite3> | null = null;

/** The same SQLite build the browser uses, loaded once per test process. */
export function loadSqlite(): Promise<Sqlite3> {
  sqlite3 ??= sqlite3InitModule();
  return sqlite3;
}

export interface MemoryConnection extends DbConnection {
  /** Every statement sent through the connection, in order (for tests that count queries). */
  readonly log: string[];
  /** True while a transaction is open (what a stop of the program would roll back). */
  isInTransaction(): boolean;
  close(): void;
}

/**
 * An in-memory database behind the store's connection interface, for tests.
 * Pass `bytes` to start from a fixture database image.
 */
export async function openMemoryConnection(bytes?: Uint8Array): Promise<MemoryConnection> {
  const s = await loadSqlite();
  const db = new s.oo1.DB(':memory:');
  if (bytes) {
    const p = s.wasm.allocFromTypedArray(bytes);
    const rc = s.capi.sqlite3_deserialize(
      db.pointer!,
      'main',
      p,
      bytes.byteLength,
      bytes.byteLength,
      s.capi.SQLITE_DESERIALIZE_FREEONCLOSE | s.capi.SQLITE_DESERIALIZE_RESIZEABLE,
    );
    db.checkRc(rc);
  }
  const log: string[] = [];
  const all = (sql: string, values: SqlValue[]) => {
    log.push(sql);
    return db.exec({ sql, bind: values.length ? values : undefined, rowMode: 'object', returnValue: 'resultRows' }) as Record<
      string,
      SqlValue
    >[];
  };
  return {
    log,
    async execAsync(script) {
      log.push(script);
      db.exec(script);
    },
    async runAsync(sql, ...values) {
      all(sql, normalizeValues(values));
      return { changes: db.changes(), lastInsertRowId: Number(s.capi.sqlite3_last_insert_rowid(db.pointer!)) };
    },
    async getFirstAsync<T>(sql: string, ...values: SqlValue[] | [SqlValue[]]) {
      return (all(sql, normalizeValues(values))[0] ?? null) as T | null;
    },
    async getAllAsync<T>(sql: string, ...values: SqlValue[] | [SqlValue[]]) {
      return all(sql, normalizeValues(values)) as T[];
    },
    // As the browser's database worker answers it, and handed over as the page receives it.
    async getAllWithBytesAsync<T>(sql: string, values: readonly SqlValue[], asBytes: readonly string[]) {
      log.push(sql);
      const packed = packRows(s, db, sql, values, asBytes);
      return unpackRows(structuredClone(packed, { transfer: transferablesOf(packed) })) as T[];
    },
    releaseBytes(rows) {
      const buffers = buffersToGiveBack(rows as Record<string, unknown>[]);
      for (const buffer of structuredClone(buffers, { transfer: buffers })) takeBackBuffer(buffer);
    },
    async batchAsync(statements) {
      log.push(...statements.map((s) => s.sql));
      db.exec('SAVEPOINT velliq_memory_batch');
      try {
        for (const { sql, values } of statements) db.exec({ sql, bind: values?.length ? values : undefined });
      } catch (error) {
        db.exec('ROLLBACK TO velliq_memory_batch');
        db.exec('RELEASE velliq_memory_batch');
        throw error;
      }
      db.exec('RELEASE velliq_memory_batch');
    },
    isInTransaction() {
      return s.capi.sqlite3_get_autocommit(db.pointer!) === 0;
    },
    close() {
      db.close();
    },
  };
}
