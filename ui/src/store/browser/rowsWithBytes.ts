// One query's rows with some text columns read as bytes, on the SQLite build
// the browser runs (the database worker, and the in-memory database of tests).
import type sqlite3InitModule from '@sqlite.org/sqlite-wasm';

type Sqlite3 = Awaited<ReturnType<typeof sqlite3InitModule>>;
type Database = InstanceType<Sqlite3['oo1']['DB']>;

// Grows to the largest result read so far and is reused: the rows' bytes are
// copied out of it once, when the result is made.
let gathered = new Uint8Array(1 << 16);

/**
 * The result rows keyed by column name, with the values of the columns named
 * in `asBytes` as the UTF-8 bytes of their text (null stays null). Every such
 * value is a view of one buffer for the whole result, so handing the rows to
 * another thread copies one block, not one buffer per value.
 */
export function rowsWithBytes(
  s: Sqlite3,
  db: Database,
  sql: string,
  values: readonly unknown[],
  asBytes: readonly string[],
): Record<string, unknown>[] {
  const { capi, wasm } = s;
  const statement = db.prepare(sql);
  const rows: Record<string, unknown>[] = [];
  // Per row and byte column: where its bytes start in `gathered`, and how many (-1 for null).
  const spans: number[] = [];
  let used = 0;
  let names: string[] = [];
  let bytesAt: number[] = [];
  try {
    if (values.length) statement.bind([...values] as never);
    names = statement.getColumnNames();
    bytesAt = names.flatMap((name, i) => (asBytes.includes(name) ? [i] : []));
    const pointer = statement.pointer!;
    while (statement.step()) {
      const row: Record<string, unknown> = {};
      for (let i = 0; i < names.length; i++) if (!bytesAt.includes(i)) row[names[i]] = statement.get(i);
      for (const i of bytesAt) {
        if (capi.sqlite3_column_type(pointer, i) === capi.SQLITE_NULL) {
          spans.push(0, -1);
          continue;
        }
        // Asked for as a blob, a text value gives its stored UTF-8 bytes unconverted.
        const at = Number(capi.sqlite3_column_blob(pointer, i));
        const length = capi.sqlite3_column_bytes(pointer, i);
        if (used + length > gathered.length) {
          const grown = new Uint8Array(Math.max(gathered.length * 2, used + length));
          grown.set(gathered.subarray(0, used));
          gathered = grown;
        }
        // Read the engine's memory after the calls above: growing it replaces the view.
        gathered.set(wasm.heap8u().subarray(at, at + length), used);
        spans.push(used, length);
        used += length;
      }
      rows.push(row);
    }
  } finally {
    statement.finalize();
  }
  const block = gathered.slice(0, used).buffer;
  let span = 0;
  for (const row of rows) {
    for (const i of bytesAt) {
      const start = spans[span++];
      const length = spans[span++];
      row[names[i]] = length < 0 ? null : new Uint8Array(block, start, length);
    }
  }
  return rows;
}
