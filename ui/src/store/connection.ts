/** A value bound to a positional `?` placeholder. */
export type SqlValue = string | number | null;

/** What `runAsync` reports; no caller relies on either field. */
export interface RunResult {
  changes: number;
  lastInsertRowId: number;
}

/**
 * The four operations both database back ends (the desktop SQL bridge and the
 * in-browser engine) give the store. Every statement uses positional `?`
 * placeholders; values may be passed as separate arguments or as one array.
 */
export interface DbConnection {
  /** Runs a script of one or more statements without parameters. */
  execAsync(script: string): Promise<void>;
  /** Runs one statement. */
  runAsync(sql: string, ...values: SqlValue[] | [SqlValue[]]): Promise<RunResult>;
  /** The first result row keyed by column name, or null. */
  getFirstAsync<T = Record<string, SqlValue>>(sql: string, ...values: SqlValue[] | [SqlValue[]]): Promise<T | null>;
  /** All result rows keyed by column name. */
  getAllAsync<T = Record<string, SqlValue>>(sql: string, ...values: SqlValue[] | [SqlValue[]]): Promise<T[]>;
}

/** Accepts both calling forms: `(sql, a, b)` and `(sql, [a, b])`. */
export function normalizeValues(values: SqlValue[] | [SqlValue[]]): SqlValue[] {
  if (values.length === 1 && Array.isArray(values[0])) return values[0] as SqlValue[];
  return values as SqlValue[];
}
