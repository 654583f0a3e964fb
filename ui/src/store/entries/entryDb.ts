import type { DbConnection } from '../connection';
import { getDb, readBeforeCipher } from '../database';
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
 * Sends the repository reads `reads` starts as soon as the program's database
 * is open and migrated, while the entry cipher may still be loading, so they
 * run alongside its load; the answer arrives only once the cipher has loaded
 * too, so its rows may be opened at once. `reads` must ask for its connection
 * before its first await, as every repository read does. On a redirected
 * connection the reads are simply made.
 */
export function readAheadOfCipher<T>(reads: () => Promise<T>): Promise<T> {
  if (source !== programDatabase) return reads();
  return readBeforeCipher((db) => {
    // Only the reads started right here see the early connection.
    source = () => Promise.resolve(db);
    try {
      return reads();
    } finally {
      source = programDatabase;
    }
  });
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
