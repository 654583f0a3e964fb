/** A value bound to a positional `?` placeholder. */
export type SqlValue = string | number | null;

/** One statement of a batch with its positional values. */
export interface SqlStatement {
  sql: string;
  values?: SqlValue[];
}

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
  /**
   * Where the back end offers it: `getAllAsync`, except that the values of
   * the columns named in `asBytes` come back as the UTF-8 bytes of their text
   * (null stays null) instead of strings. A reader of long ASCII texts (the
   * base64 of sealed entries) then decodes them straight from the bytes: the
   * database side does not turn them into strings and the strings are not
   * copied across.
   */
  getAllWithBytesAsync?<T = Record<string, SqlValue | Uint8Array>>(
    sql: string,
    values: readonly SqlValue[],
    asBytes: readonly string[],
  ): Promise<T[]>;
  /**
   * Where the back end offers it: the caller has finished reading the byte
   * values of these rows (from `getAllWithBytesAsync`), and the back end may
   * take their memory back for later results. From then on those values read
   * as empty, never as other bytes. Never throws.
   */
  releaseBytes?(rows: readonly object[]): void;
  /**
   * Where the back end offers it: runs the statements in order as one unit in
   * a single round trip (inside a savepoint, so all are kept or none, and it
   * nests inside an open transaction).
   */
  batchAsync?(statements: readonly SqlStatement[]): Promise<void>;
}

/** Accepts both calling forms: `(sql, a, b)` and `(sql, [a, b])`. */
export function normalizeValues(values: SqlValue[] | [SqlValue[]]): SqlValue[] {
  if (values.length === 1 && Array.isArray(values[0])) return values[0] as SqlValue[];
  return values as SqlValue[];
}
