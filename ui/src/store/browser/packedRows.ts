// One query's rows packed for the hand-over from the database worker to the
// page, on the SQLite build the browser runs (the worker, and the in-memory
// database of tests). A page of the bulk read is a few hundred rows of nine
// columns with one long text each: sent as row objects, every row's keys,
// every short string and every byte view is written and read again one by one
// on both threads, and the sealed texts' bytes are copied twice. Packed, the
// rows cross as one flat list of values, the byte spans and one buffer that
// moves to the page without a copy.
import type sqlite3InitModule from '@sqlite.org/sqlite-wasm';

type Sqlite3 = Awaited<ReturnType<typeof sqlite3InitModule>>;
type Database = InstanceType<Sqlite3['oo1']['DB']>;

/** A result as the worker sends it; `unpackRows` turns it back into rows. */
export interface PackedRows {
  /** The result's column names, in order. */
  names: string[];
  rowCount: number;
  /** The columns whose values are handed over as bytes. */
  byteColumns: number[];
  /** Row by row, the value of every other column, as the engine reads it. */
  values: unknown[];
  /** Row by row and per byte column: where its bytes start in `bytes`, and how many (-1 for null). */
  spans: number[];
  /** Every byte column's bytes; it moves to the receiver (see `transferablesOf`). */
  bytes: ArrayBuffer;
}

const SQLITE_NULL = 5;
const SQLITE_TEXT = 3;
const MIN_BUFFER = 1 << 16;

// The byte buffer of each result leaves with it. Fresh memory is dear here
// (a new buffer of a page's size costs ten times the copy into one already
// used), so buffers the page has finished with come back (`takeBackBuffer`)
// and serve later results. A new one starts at the size the last result
// needed, so a run of similar pages (the bulk read) rarely grows one.
let lastBytesUsed = 0;
const spareBuffers: ArrayBuffer[] = [];
const MAX_SPARE_BUFFERS = 3;
// On the receiving side: the buffers of packed results, the only ones `buffersToGiveBack` hands back.
const packedBuffers = new WeakSet<ArrayBuffer>();
// Plain short texts are gathered here and decoded once per result; this one
// never leaves the worker and is reused.
let textScratch = new Uint8Array(MIN_BUFFER);
const ascii = new TextDecoder('utf-8', { ignoreBOM: true });

/** A spare buffer of at least `size` bytes, or a new one. */
function bufferOfAtLeast(size: number): Uint8Array<ArrayBuffer> {
  const at = spareBuffers.findIndex((buffer) => buffer.byteLength >= size);
  if (at === -1) return new Uint8Array(size);
  return new Uint8Array(spareBuffers.splice(at, 1)[0]);
}

/**
 * Keeps a buffer handed back by the receiver of earlier results for later
 * ones (a few at most; the rest are left to the collector). The receiver
 * gives it up by transferring it, so nothing it still holds can see the
 * bytes of a later result.
 */
export function takeBackBuffer(buffer: ArrayBuffer): void {
  if (buffer.byteLength === 0 || spareBuffers.length >= MAX_SPARE_BUFFERS) return;
  spareBuffers.push(buffer);
}

function grown(buffer: Uint8Array<ArrayBuffer>, used: number, needed: number): Uint8Array<ArrayBuffer> {
  const bigger = new Uint8Array(Math.max(buffer.length * 2, needed));
  bigger.set(buffer.subarray(0, used));
  return bigger;
}

/** True when every byte is below 128: such bytes decode to the same text alone or joined with others. */
function isPlainAscii(heap: Uint8Array, at: number, end: number): boolean {
  for (let k = at; k < end; k++) if (heap[k] > 127) return false;
  return true;
}

/**
 * Runs one statement and packs its rows. Every value reads exactly as the
 * engine's own row reader gives it, except that the columns named in
 * `asBytes` give the stored UTF-8 bytes of their value (null stays null).
 * Texts of plain ASCII (the ids, dates and nonces) are read straight from
 * the engine's memory and decoded once for the whole result; any other text
 * (beyond ASCII or invalid UTF-8) goes through the engine's own
 * reader. Throws the engine's error when the statement fails.
 */
export function packRows(s: Sqlite3, db: Database, sql: string, values: readonly unknown[], asBytes: readonly string[]): PackedRows {
  const { wasm } = s;
  // The raw functions: the wrapped ones convert arguments and results on every call.
  const columnType = wasm.exports.sqlite3_column_type as (statement: number, column: number) => number;
  const columnBlob = wasm.exports.sqlite3_column_blob as (statement: number, column: number) => number;
  const columnBytes = wasm.exports.sqlite3_column_bytes as (statement: number, column: number) => number;
  const statement = db.prepare(sql);
  const cells: unknown[] = [];
  const spans: number[] = [];
  // Per plain text: its place in `cells`, and where it starts and ends in `textScratch`.
  const plainTexts: number[] = [];
  let bytes = bufferOfAtLeast(Math.max(MIN_BUFFER, lastBytesUsed + (lastBytesUsed >> 2)));
  let bytesUsed = 0;
  let textUsed = 0;
  let rowCount = 0;
  let names: string[] = [];
  let byteColumns: number[] = [];
  try {
    if (values.length) statement.bind([...values] as never);
    names = statement.getColumnNames();
    byteColumns = names.flatMap((name, i) => (asBytes.includes(name) ? [i] : []));
    const isBytes = names.map((_, i) => byteColumns.includes(i));
    const pointer = Number(statement.pointer);
    while (statement.step()) {
      rowCount++;
      for (let i = 0; i < names.length; i++) {
        const type = columnType(pointer, i);
        if (isBytes[i]) {
          if (type === SQLITE_NULL) {
            spans.push(0, -1);
            continue;
          }
          // Asked for as a blob, a text value gives its stored UTF-8 bytes unconverted.
          const at = Number(columnBlob(pointer, i));
          const length = columnBytes(pointer, i);
          if (bytesUsed + length > bytes.length) bytes = grown(bytes, bytesUsed, bytesUsed + length);
          // Read the engine's memory after the calls above: growing it replaces the view.
          bytes.set(wasm.heap8u().subarray(at, at + length), bytesUsed);
          spans.push(bytesUsed, length);
          bytesUsed += length;
        } else if (type === SQLITE_NULL) {
          cells.push(null);
        } else if (type === SQLITE_TEXT) {
          const at = Number(columnBlob(pointer, i));
          const length = columnBytes(pointer, i);
          const heap = wasm.heap8u();
          if (!isPlainAscii(heap, at, at + length)) {
            cells.push(statement.get(i));
            continue;
          }
          if (textUsed + length > textScratch.length) textScratch = grown(textScratch, textUsed, textUsed + length);
          textScratch.set(heap.subarray(at, at + length), textUsed);
          plainTexts.push(cells.length, textUsed, textUsed + length);
          cells.push('');
          textUsed += length;
        } else {
          cells.push(statement.get(i));
        }
      }
    }
  } finally {
    statement.finalize();
  }
  // Bytes below 128 are one character each, so byte offsets are string offsets.
  const joined = ascii.decode(textScratch.subarray(0, textUsed));
  for (let k = 0; k < plainTexts.length; k += 3) cells[plainTexts[k]] = joined.slice(plainTexts[k + 1], plainTexts[k + 2]);
  lastBytesUsed = bytesUsed;
  return { names, rowCount, byteColumns, values: cells, spans, bytes: bytes.buffer };
}

/** What to hand over with a packed result so its bytes move instead of being copied. */
export function transferablesOf(packed: PackedRows): Transferable[] {
  return [packed.bytes];
}

/**
 * The rows of a packed result keyed by column name, in the engine's order.
 * A byte column's value is a view of the result's one buffer (null stays
 * null). A name given to several columns takes the last one's value, as the
 * engine's own row objects do.
 */
export function unpackRows(packed: PackedRows): Record<string, unknown>[] {
  const { names, rowCount, byteColumns, values, spans, bytes } = packed;
  packedBuffers.add(bytes);
  const isBytes = names.map((_, i) => byteColumns.includes(i));
  const rows: Record<string, unknown>[] = new Array(rowCount);
  let value = 0;
  let span = 0;
  for (let r = 0; r < rowCount; r++) {
    const row: Record<string, unknown> = {};
    for (let i = 0; i < names.length; i++) {
      if (!isBytes[i]) {
        row[names[i]] = values[value++];
        continue;
      }
      const start = spans[span++];
      const length = spans[span++];
      row[names[i]] = length < 0 ? null : new Uint8Array(bytes, start, length);
    }
    rows[r] = row;
  }
  return rows;
}

/**
 * The buffers behind the byte values of these unpacked rows, to be handed
 * back (transferred) once the rows are no longer read: every view of them
 * then reads as empty. Buffers of anything but a packed result, and buffers
 * already handed back, are left out.
 */
export function buffersToGiveBack(rows: readonly Record<string, unknown>[]): ArrayBuffer[] {
  const buffers = new Set<ArrayBuffer>();
  for (const row of rows) {
    for (const key in row) {
      const value = row[key];
      if (value instanceof Uint8Array && value.buffer.byteLength > 0 && packedBuffers.has(value.buffer as ArrayBuffer))
        buffers.add(value.buffer as ArrayBuffer);
    }
  }
  return [...buffers];
}
