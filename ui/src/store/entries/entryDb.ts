import type { DbConnection } from '../connection';
import { getDb } from '../database';
import { serializeConnection, type SerialConnection, type TransactionConnection } from '../serialConnection';

type ConnectionSource = () => Promise<SerialConnection>;

const programDatabase: ConnectionSource = async () => serializeConnection(await getDb());
let source: ConnectionSource = programDatabase;

/**
 * The connection every repository operation runs on: the program's database
 * unless redirected. It is always serial, so a transaction holds it alone.
 */
export function entryDb(): Promise<SerialConnection> {
  return source();
}

/**
 * Runs the repository on another connection (an in-memory database in tests,
 * a benchmark's database); null goes back to the program's database. The
 * connection is put behind one queue, as the program's is.
 */
export function useRepositoryConnection(connection: DbConnection | null): void {
  if (!connection) {
    source = programDatabase;
    return;
  }
  const serial = serializeConnection(connection);
  source = () => Promise.resolve(serial);
}

/**
 * Runs `work` between "BEGIN" and "COMMIT" with the connection to itself:
 * other callers' statements wait until it has ended. On any error it rolls
 * back and rethrows, so either all of the work is kept or none of it.
 * `work` sends its statements through the `tx` it is given.
 */
export function inTransaction<T>(db: SerialConnection, work: (tx: TransactionConnection) => Promise<T>): Promise<T> {
  return db.transaction(work);
}
