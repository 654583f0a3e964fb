import { describe, expect, it } from 'vitest';
import { splitSqlScript } from './splitScript';
import { desktopBackend } from './desktopBackend';
import { loadSqlite } from '../testing/memoryConnection';
import { migrateDatabase } from '../migrations';

describe('splitSqlScript', () => {
  it.each([
    ['one statement per line', 'CREATE TABLE a (x);\nCREATE TABLE b (y);', ['CREATE TABLE a (x);', 'CREATE TABLE b (y);']],
    ['trailing spaces and tabs before the break', 'A;  \t\nB; \t ', ['A;', 'B;']],
    ['carriage return line ends', 'A;\r\nB;\r\n', ['A;', 'B;']],
    ['";" inside a line does not cut', "INSERT INTO t VALUES ('a;b');\nB;", ["INSERT INTO t VALUES ('a;b');", 'B;']],
    ['two statements on one line stay together', 'A; B;', ['A; B;']],
    ['statement spread over lines', 'CREATE TABLE t (\n  a TEXT\n);\nB;', ['CREATE TABLE t (\n  a TEXT\n);', 'B;']],
    ['blank pieces are dropped', '\n\n  A;\n\n;\n', ['A;', ';']],
    ['a last statement without ";"', 'A;\nB', ['A;', 'B']],
    ['empty script', '  \n', []],
  ])('%s', (_name, script, pieces) => {
    expect(splitSqlScript(script)).toEqual(pieces);
  });
});

/**
 * A stand-in for the host's SQL bridge over the browser's SQLite build. Like
 * the real bridge it runs exactly one statement per command (a second
 * statement in one command is an error), and it records every command.
 */
async function fakeBridge() {
  const s = await loadSqlite();
  const db = new s.oo1.DB(':memory:');
  const calls: Array<[string, Record<string, unknown>]> = [];
  const runOne = (query: string, values: unknown[]) => {
    const statements: string[] = [];
    const rows = db.exec({
      sql: query,
      bind: values.length ? (values as never) : undefined,
      rowMode: 'object',
      returnValue: 'resultRows',
      saveSql: statements,
    });
    if (statements.length > 1) throw `one command carried ${statements.length} statements: ${query}`;
    return rows;
  };
  const invoke = async <T>(command: string, args: Record<string, unknown>): Promise<T> => {
    calls.push([command, args]);
    const { query, values } = args as { query: string; values: unknown[] };
    if (command === 'plugin:sql|load') return args.db as T;
    if (command === 'plugin:sql|execute') {
      runOne(query, values);
      return [db.changes(), Number(s.capi.sqlite3_last_insert_rowid(db.pointer!))] as T;
    }
    if (command === 'plugin:sql|select') return runOne(query, values) as T;
    if (command === 'plugin:sql|batch') {
      // As the host runs it: one statement at a time inside a savepoint, all kept or none.
      db.exec('SAVEPOINT velliq_bridge_batch');
      try {
        for (const statement of args.statements as { query: string; values: unknown[] }[]) runOne(statement.query, statement.values);
      } catch (error) {
        db.exec('ROLLBACK TO velliq_bridge_batch');
        db.exec('RELEASE velliq_bridge_batch');
        throw error;
      }
      db.exec('RELEASE velliq_bridge_batch');
      return null as T;
    }
    throw `unknown command ${command}`;
  };
  return { invoke, calls, close: () => db.close() };
}

describe('desktop back end over the SQL bridge', () => {
  it('migrates a new database one statement per command, with write-ahead logging first and outside the transaction', async () => {
    const bridge = await fakeBridge();
    const backend = desktopBackend(bridge.invoke);
    const { connection } = await backend.open('velliq.db');
    await migrateDatabase(connection, { writeAheadLog: backend.writeAheadLog });

    const executed = bridge.calls.filter(([c]) => c === 'plugin:sql|execute').map(([, a]) => a.query as string);
    expect(executed[0]).toBe('PRAGMA journal_mode = WAL;');
    expect(executed[1]).toMatch(/^CREATE TABLE IF NOT EXISTS _meta/);
    expect(executed[2]).toBe('BEGIN');
    expect(await connection.getFirstAsync("SELECT value FROM _meta WHERE key = 'schema_version'")).toEqual({ value: '11' });
    expect(await connection.getAllAsync("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")).toHaveLength(6);
    bridge.close();
  });

  it('checks a current database with one schema read and no other command', async () => {
    const bridge = await fakeBridge();
    const backend = desktopBackend(bridge.invoke);
    const { connection } = await backend.open('velliq.db');
    await migrateDatabase(connection, { writeAheadLog: backend.writeAheadLog });
    bridge.calls.length = 0;

    await migrateDatabase(connection, { writeAheadLog: backend.writeAheadLog });
    const commands = bridge.calls.map(([command]) => command.replace('plugin:sql|', ''));
    // Every start pays these round trips while the page is still busy loading its scripts.
    expect(commands).toEqual(['select']);
    expect(await connection.getFirstAsync("SELECT value FROM _meta WHERE key = 'schema_version'")).toEqual({ value: '11' });
    bridge.close();
  });

  it('loads each database once for the page, sends the handle, maps results and turns host errors into Errors', async () => {
    const bridge = await fakeBridge();
    const backend = desktopBackend(bridge.invoke);
    const first = await backend.open('velliq.db');
    const second = await backend.open('velliq.db');
    expect(bridge.calls.filter(([c]) => c === 'plugin:sql|load')).toEqual([['plugin:sql|load', { db: 'sqlite:velliq.db' }]]);

    await first.connection.execAsync('CREATE TABLE t (a TEXT, b INTEGER);');
    expect(await second.connection.runAsync('INSERT INTO t VALUES (?, ?)', ['x', 1])).toEqual({ changes: 1, lastInsertRowId: 1 });
    await second.connection.runAsync('INSERT INTO t VALUES (?, ?)', 'y', null);
    expect(bridge.calls.at(-1)).toEqual([
      'plugin:sql|execute',
      { db: 'sqlite:velliq.db', query: 'INSERT INTO t VALUES (?, ?)', values: ['y', null] },
    ]);
    expect(await first.connection.getAllAsync('SELECT * FROM t ORDER BY a')).toEqual([
      { a: 'x', b: 1 },
      { a: 'y', b: null },
    ]);
    expect(await first.connection.getFirstAsync('SELECT * FROM t WHERE a = ?', 'none')).toBeNull();

    const failure = await first.connection.getAllAsync('SELECT * FROM missing').catch((e) => e);
    expect(failure).toBeInstanceOf(Error);
    expect(failure.message).toMatch(/no such table: missing/);
    bridge.close();
  });

  it('reads a missing execute answer as zero and retries a load that failed', async () => {
    let loads = 0;
    const backend = desktopBackend(async <T>(command: string) => {
      if (command === 'plugin:sql|load') {
        loads += 1;
        if (loads === 1) throw 'Error: unable to open database file';
        return 'sqlite:velliq.db' as T;
      }
      return null as T;
    });
    await expect(backend.open('velliq.db')).rejects.toThrow('unable to open database file');
    const { connection } = await backend.open('velliq.db');
    expect(await connection.runAsync('DELETE FROM t')).toEqual({ changes: 0, lastInsertRowId: 0 });
    expect(loads).toBe(2);
  });
});
