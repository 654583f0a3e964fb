import type { DbConnection, SqlStatement } from '../connection';
import { normalizeValues } from '../connection';
import { splitSqlScript } from '../desktop/splitScript';
import type { MemoryConnection } from './memoryConnection';

/** Thrown by a faulty connection in place of the statement it stops at. */
export const STOPPED = 'the program stopped here';

export interface FaultyConnection extends DbConnection {
  /** How many statements have been sent (or refused) so far. */
  readonly sent: number;
  /** True once the stop has happened. */
  readonly stopped: boolean;
}

/**
 * A connection over real SQLite that behaves like the program being killed
 * at statement `stopAt` (counted from 1): that statement and every later one
 * are refused, and a transaction left open is rolled back as SQLite's
 * recovery does at the next open. Scripts are cut into single statements as
 * the desktop bridge does, and each counts; a batch counts as one statement
 * (one bridge call). `stopAt` = Infinity never stops (for counting).
 */
export function faultyConnection(inner: MemoryConnection, stopAt: number): FaultyConnection {
  let sent = 0;
  let stopped = false;
  const step = () => {
    if (stopped) throw new Error(STOPPED);
    sent += 1;
    if (sent >= stopAt) {
      stopped = true;
      // What the next open finds: the open transaction never happened.
      if (inner.isInTransaction()) void inner.execAsync('ROLLBACK');
      throw new Error(STOPPED);
    }
  };
  return {
    get sent() {
      return sent;
    },
    get stopped() {
      return stopped;
    },
    async execAsync(script) {
      for (const statement of splitSqlScript(script)) {
        step();
        await inner.execAsync(statement);
      }
    },
    async runAsync(sql, ...values) {
      step();
      return inner.runAsync(sql, normalizeValues(values));
    },
    async getFirstAsync(sql, ...values) {
      step();
      return inner.getFirstAsync(sql, normalizeValues(values));
    },
    async getAllAsync(sql, ...values) {
      step();
      return inner.getAllAsync(sql, normalizeValues(values));
    },
    async batchAsync(statements: readonly SqlStatement[]) {
      step();
      await inner.batchAsync!(statements);
    },
  } as FaultyConnection;
}
