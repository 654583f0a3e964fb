import type { DbConnection } from '../connection';
import { normalizeValues } from '../connection';
import type { MemoryConnection } from './memoryConnection';

/**
 * A connection over real SQLite that calls `before` with each statement just
 * before sending it, so a test can start other work at an exact point of an
 * operation (for instance between its read and its write).
 */
export function tappedConnection(inner: MemoryConnection, before: (sql: string) => void): DbConnection {
  return {
    async execAsync(script) {
      before(script);
      return inner.execAsync(script);
    },
    async runAsync(sql, ...values) {
      before(sql);
      return inner.runAsync(sql, normalizeValues(values));
    },
    async getFirstAsync(sql, ...values) {
      before(sql);
      return inner.getFirstAsync(sql, normalizeValues(values));
    },
    async getAllAsync(sql, ...values) {
      before(sql);
      return inner.getAllAsync(sql, normalizeValues(values));
    },
    async batchAsync(statements) {
      for (const { sql } of statements) before(sql);
      return inner.batchAsync!(statements);
    },
  };
}
