import type { DbConnection } from '../connection';
import { getDb } from '../database';

type ConnectionSource = () => Promise<DbConnection>;

const programDatabase: ConnectionSource = () => getDb();
let source: ConnectionSource = programDatabase;

/** The connection every repository operation runs on: the program's database unless redirected. */
export function entryDb(): Promise<DbConnection> {
  return source();
}

/**
 * Runs the repository on another connection (an in-memory database in tests,
 * a benchmark's database); null goes back to the program's database.
 */
export function useRepositoryConnection(connection: DbConnection | null): void {
  source = connection ? () => Promise.resolve(connection) : programDatabase;
}

// Repository transactions wait for one another: on one shared connection a
// second "BEGIN" would fail, and its "ROLLBACK" would undo the first one's work.
let transactionQueue: Promise<unknown> = Promise.resolve();

/**
 * Runs `work` between "BEGIN" and "COMMIT" on the connection. On any error it
 * sends "ROLLBACK" (a failing rollback is ignored) and rethrows, so either all
 * of the work is kept or none of it. One repository transaction runs at a time.
 */
export function inTransaction<T>(db: DbConnection, work: () => Promise<T>): Promise<T> {
  const run = transactionQueue.then(async () => {
    await db.execAsync('BEGIN');
    try {
      const result = await work();
      await db.execAsync('COMMIT');
      return result;
    } catch (error) {
      try {
        await db.execAsync('ROLLBACK');
      } catch {
        // Nothing more can be done: the error that matters is the first one.
      }
      throw error;
    }
  });
  transactionQueue = run.catch(() => undefined);
  return run;
}
