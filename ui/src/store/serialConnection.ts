import type { DbConnection, RunResult, SqlStatement, SqlValue } from './connection';
import { normalizeValues } from './connection';

/**
 * A connection whose statements run one caller at a time. A transaction
 * holds the connection from "BEGIN" to "COMMIT" or "ROLLBACK": statements of
 * other callers wait until it has ended, so they are never swept into its
 * rollback, and they never see its uncommitted rows.
 */
export interface SerialConnection extends DbConnection {
  /**
   * Runs `work` between "BEGIN" and "COMMIT" with the connection to itself;
   * `work` must send its statements through the `tx` it is given (statements
   * sent through this connection instead wait for the transaction to end).
   * On any error it rolls back and rethrows: all of the work is kept or none.
   */
  transaction<T>(work: (tx: TransactionConnection) => Promise<T>): Promise<T>;
  /** Runs the statements in order as one unit: all are kept or none. */
  batchAsync(statements: readonly SqlStatement[]): Promise<void>;
}

/** The connection handed to the work of a transaction; nested transactions become savepoints. */
export type TransactionConnection = SerialConnection;

// A statement that waits this long behind an open transaction is most likely
// sent by that transaction's own work through the outer connection.
const LONG_WAIT_MS = 30_000;

const serialTag = Symbol('velliq.serialConnection');

// Statements that may change rows, counted as they are queued on any serial
// connection, so a read answered earlier can tell whether it may be stale.
let writesQueued = 0;

/**
 * How many statements that may change rows (everything but the plain reads,
 * every transaction and batch counted once) have been queued on serial
 * connections so far. A read whose answer arrived while this number stayed
 * the same since it was queued still holds what the database holds.
 */
export function writesQueuedSoFar(): number {
  return writesQueued;
}

/** True when the connection already queues its callers. */
export function isSerialConnection(db: DbConnection): db is SerialConnection {
  return (db as Partial<Record<typeof serialTag, boolean>>)[serialTag] === true;
}

/**
 * Runs the statements on `db` as one unit when it has no batch operation of
 * its own: inside a savepoint, so it works both inside and outside an open
 * transaction. The caller must hold the connection.
 */
async function batchBySavepoint(db: DbConnection, statements: readonly SqlStatement[], name: string): Promise<void> {
  await db.execAsync(`SAVEPOINT ${name}`);
  try {
    for (const { sql, values } of statements) await db.runAsync(sql, values ?? []);
  } catch (error) {
    await rollBack(db, `ROLLBACK TO ${name}`);
    await db
      .execAsync(`RELEASE ${name}`)
      .catch((releaseError) => console.error('[store] releasing a failed savepoint failed:', releaseError));
    throw error;
  }
  await db.execAsync(`RELEASE ${name}`);
}

function runBatch(db: DbConnection, statements: readonly SqlStatement[], name: string): Promise<void> {
  return db.batchAsync ? db.batchAsync(statements) : batchBySavepoint(db, statements, name);
}

/** Sends a rollback; a failing rollback is logged, since the error that matters is the one being thrown. */
async function rollBack(db: DbConnection, statement: string): Promise<void> {
  try {
    await db.execAsync(statement);
  } catch (error) {
    console.error('[store] rollback failed:', error);
  }
}

/**
 * The connection as seen from inside a transaction (or savepoint) at `depth`:
 * statements go straight to the raw connection, and stop working once the
 * transaction has ended so a leaked handle cannot write outside it.
 */
function transactionHandle(raw: DbConnection, depth: number, isOpen: () => boolean): TransactionConnection {
  const check = () => {
    if (!isOpen()) throw new Error('[store] statement sent through a transaction that has already ended');
  };
  const handle: TransactionConnection = {
    [serialTag]: true,
    async execAsync(script) {
      check();
      return raw.execAsync(script);
    },
    async runAsync(sql, ...values) {
      check();
      return raw.runAsync(sql, normalizeValues(values));
    },
    async getFirstAsync<T>(sql: string, ...values: SqlValue[] | [SqlValue[]]) {
      check();
      return raw.getFirstAsync<T>(sql, normalizeValues(values));
    },
    async getAllAsync<T>(sql: string, ...values: SqlValue[] | [SqlValue[]]) {
      check();
      return raw.getAllAsync<T>(sql, normalizeValues(values));
    },
    getAllWithBytesAsync: raw.getAllWithBytesAsync
      ? async <T>(sql: string, values: readonly SqlValue[], asBytes: readonly string[]) => {
          check();
          return raw.getAllWithBytesAsync!<T>(sql, values, asBytes);
        }
      : undefined,
    // Not a statement: it touches no data, so it needs no turn in the queue.
    releaseBytes: raw.releaseBytes ? (rows: readonly object[]) => raw.releaseBytes!(rows) : undefined,
    async batchAsync(statements) {
      check();
      return runBatch(raw, statements, `velliq_batch_${depth}`);
    },
    async transaction<T>(work: (tx: TransactionConnection) => Promise<T>): Promise<T> {
      check();
      const name = `velliq_nested_${depth}`;
      let open = true;
      await raw.execAsync(`SAVEPOINT ${name}`);
      try {
        const result = await work(transactionHandle(raw, depth + 1, () => open && isOpen()));
        await raw.execAsync(`RELEASE ${name}`);
        return result;
      } catch (error) {
        await rollBack(raw, `ROLLBACK TO ${name}`);
        await raw
          .execAsync(`RELEASE ${name}`)
          .catch((releaseError) => console.error('[store] releasing a failed savepoint failed:', releaseError));
        throw error;
      } finally {
        open = false;
      }
    },
  } as TransactionConnection;
  return handle;
}

/**
 * Puts one queue in front of a connection: every statement, batch and
 * transaction of every caller runs after the one before it has finished.
 * Wrapping a connection that is already serial returns it unchanged.
 */
export function serializeConnection(raw: DbConnection): SerialConnection {
  if (isSerialConnection(raw)) return raw;
  let tail: Promise<unknown> = Promise.resolve();
  let transactionOpen = false;

  function enqueueWrite<T>(job: () => Promise<T>): Promise<T> {
    writesQueued += 1;
    return enqueue(job);
  }

  function enqueue<T>(job: () => Promise<T>): Promise<T> {
    const queuedBehindTransaction = transactionOpen;
    const timer = queuedBehindTransaction
      ? setTimeout(
          () => console.warn('[store] a statement has waited 30 s behind an open transaction; does the transaction use its own handle?'),
          LONG_WAIT_MS,
        )
      : null;
    const run = tail.then(() => {
      if (timer) clearTimeout(timer);
      return job();
    });
    tail = run.catch(() => undefined);
    return run;
  }

  const connection = {
    [serialTag]: true,
    execAsync: (script: string) => enqueueWrite(() => raw.execAsync(script)),
    runAsync: (sql: string, ...values: SqlValue[] | [SqlValue[]]): Promise<RunResult> =>
      enqueueWrite(() => raw.runAsync(sql, normalizeValues(values))),
    getFirstAsync: <T>(sql: string, ...values: SqlValue[] | [SqlValue[]]) =>
      enqueue(() => raw.getFirstAsync<T>(sql, normalizeValues(values))),
    getAllAsync: <T>(sql: string, ...values: SqlValue[] | [SqlValue[]]) => enqueue(() => raw.getAllAsync<T>(sql, normalizeValues(values))),
    getAllWithBytesAsync: raw.getAllWithBytesAsync
      ? <T>(sql: string, values: readonly SqlValue[], asBytes: readonly string[]) =>
          enqueue(() => raw.getAllWithBytesAsync!<T>(sql, values, asBytes))
      : undefined,
    releaseBytes: raw.releaseBytes ? (rows: readonly object[]) => raw.releaseBytes!(rows) : undefined,
    batchAsync: (statements: readonly SqlStatement[]) => enqueueWrite(() => runBatch(raw, statements, 'velliq_batch')),
    transaction<T>(work: (tx: TransactionConnection) => Promise<T>): Promise<T> {
      return enqueueWrite(async () => {
        let open = true;
        transactionOpen = true;
        try {
          await raw.execAsync('BEGIN');
          try {
            const result = await work(transactionHandle(raw, 1, () => open));
            await raw.execAsync('COMMIT');
            return result;
          } catch (error) {
            await rollBack(raw, 'ROLLBACK');
            throw error;
          }
        } finally {
          open = false;
          transactionOpen = false;
        }
      });
    },
  };
  return connection as SerialConnection;
}
