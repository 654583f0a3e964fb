import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSqlite } from '../testing/memoryConnection';
import { buffersToGiveBack, packRows, takeBackBuffer, transferablesOf, unpackRows } from './packedRows';

type Sqlite3 = Awaited<ReturnType<typeof loadSqlite>>;
let s: Sqlite3;
let db: InstanceType<Sqlite3['oo1']['DB']>;

beforeEach(async () => {
  s = await loadSqlite();
  db = new s.oo1.DB(':memory:');
});
afterEach(() => db.close());

/** The engine's own rows for a query, as plain objects (what the page got from a clone): what every packed result must equal. */
function engineRows(sql: string, bind?: unknown[]): Record<string, unknown>[] {
  const rows = db.exec({ sql, bind: bind as never, rowMode: 'object', returnValue: 'resultRows' }) as Record<string, unknown>[];
  return rows.map((row) => ({ ...row }));
}

/** Packs, hands over as the worker does (the buffer moves), and unpacks. */
function crossed(sql: string, values: unknown[] = [], asBytes: string[] = []) {
  const packed = packRows(s, db, sql, values, asBytes);
  const received = structuredClone(packed, { transfer: transferablesOf(packed) });
  expect(packed.bytes.byteLength).toBe(0);
  return unpackRows(received);
}

// Each value next to neighbours of plain ASCII, so a text that joined the
// plain ones would change them or itself.
const VALUES: [string, string][] = [
  ['plain ASCII', `'2026-02-01T08:00:00.000Z'`],
  ['empty text', `''`],
  ['NUL inside', `'a' || char(0) || 'b'`],
  ['control and DEL', `char(1, 9, 10, 127)`],
  ['beyond ASCII', `'café 🌲'`],
  ['lone continuation byte', `CAST(x'80' AS TEXT)`],
  ['cut-short sequence', `CAST(x'41C3' AS TEXT)`],
  ['byte order mark first', `CAST(x'EFBBBF41' AS TEXT)`],
  ['integer', `-5`],
  ['integer beyond 2^53', `9007199254740993`],
  ['real', `2.5`],
  ['blob', `x'00FF41'`],
  ['empty blob', `x''`],
  ['null', `NULL`],
  ['long text', `printf('%.3000c', 'x')`],
];

describe('packed rows', () => {
  it('read exactly as the engine reads them, with byte columns as the stored bytes', () => {
    db.exec('CREATE TABLE t (k TEXT, v)');
    for (const [name, expression] of VALUES) db.exec(`INSERT INTO t VALUES ('${name}', ${expression})`);
    const sql = `SELECT k, v, 'x' || k AS after, v AS w, k AS k FROM t ORDER BY rowid`;
    const expected = engineRows(sql);
    expect(crossed(sql)).toStrictEqual(expected);

    const withBytes = crossed(sql, [], ['w']);
    const stored = engineRows('SELECT CAST(v AS BLOB) AS w FROM t ORDER BY rowid');
    withBytes.forEach((row, n) => {
      const { w, ...rest } = row;
      const { w: _, ...restExpected } = expected[n];
      expect(rest, VALUES[n][0]).toStrictEqual(restExpected);
      expect(w === null ? null : [...(w as Uint8Array)], VALUES[n][0]).toStrictEqual(
        stored[n].w === null ? null : [...(stored[n].w as Uint8Array)],
      );
    });
  });

  it('keep every byte of results larger than the buffer the last one needed', () => {
    db.exec('CREATE TABLE e (id TEXT, blob TEXT)');
    const texts = Array.from({ length: 300 }, (_, n) => `${n}:`.padEnd(1000 + ((n * 37) % 2000), String.fromCharCode(65 + (n % 26))));
    texts.forEach((text, n) => db.exec({ sql: 'INSERT INTO e VALUES (?, ?)', bind: [`id-${n}`, n % 50 === 7 ? null : text] }));
    const decoder = new TextDecoder();
    // Small, then large, then all: each starts from the size the one before needed.
    for (const limit of [3, 120, 300]) {
      const rows = crossed('SELECT id, blob FROM e ORDER BY rowid LIMIT ?', [limit], ['blob']);
      expect(rows).toHaveLength(limit);
      rows.forEach((row, n) => {
        expect(row.id).toBe(`id-${n}`);
        expect(row.blob === null ? null : decoder.decode(row.blob as Uint8Array)).toBe(n % 50 === 7 ? null : texts[n]);
      });
    }
  });

  it('reuse a buffer handed back only after every view of it reads empty', () => {
    db.exec('CREATE TABLE e (id TEXT, blob TEXT, other BLOB)');
    for (let n = 0; n < 40; n++)
      db.exec({ sql: 'INSERT INTO e VALUES (?, ?, ?)', bind: [`id-${n}`, `${n % 10}`.repeat(3000), new Uint8Array([n])] });
    const page = (first: number) => crossed('SELECT id, blob, other FROM e WHERE rowid > ? ORDER BY rowid LIMIT 20', [first], ['blob']);
    // The second read of a page starts from a buffer sized for pages like it.
    page(0);
    const first = page(0);
    const firstBuffer = (first[0].blob as Uint8Array).buffer;
    // Only the packed result's buffer goes back, not a blob value's own.
    const handedBack = buffersToGiveBack(first);
    expect(handedBack).toStrictEqual([firstBuffer]);
    const moved = structuredClone(handedBack, { transfer: handedBack });
    expect(first.every((row) => (row.blob as Uint8Array).length === 0)).toBe(true);
    expect([...(first[3].other as Uint8Array)]).toStrictEqual([3]);
    expect(buffersToGiveBack(first)).toStrictEqual([]);
    moved.forEach(takeBackBuffer);

    const second = page(20);
    const decoder = new TextDecoder();
    second.forEach((row, n) => expect(decoder.decode(row.blob as Uint8Array)).toBe(`${n % 10}`.repeat(3000)));
    // The buffer handed back left again, with the second result.
    expect(moved[0].byteLength).toBe(0);
  });

  it.each([
    ['a statement that does not prepare', 'SELECT FROM nowhere', /syntax error/],
    ['a row that fails while stepping', 'SELECT abs(-9223372036854775807 - 1) AS v', /integer overflow/],
  ])('end with the engine error on %s, and the next query still runs', (_, sql, error) => {
    expect(() => packRows(s, db, sql, [], ['v'])).toThrow(error);
    expect(crossed('SELECT ? AS v', ['ok'], ['v']).map((row) => [...(row.v as Uint8Array)])).toStrictEqual([[111, 107]]);
  });
});
