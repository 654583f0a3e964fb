import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { MemoryConnection } from '../testing/memoryConnection';
import { readOpenedEntries, type BulkReadOptions, type OpenedPage } from './bulkReads';
import { useRepositoryConnection } from './entryDb';
import { closeRepositoryDatabase, insertEntry, openRepositoryDatabase, OTHER_KEY, TEST_KEY } from './testing/repositoryDatabase';

let db: MemoryConnection;
let queries: string[];
// When set, the read with this number (1 = the first) fails instead of running.
let failingRead: number | null;

/**
 * The same database, noting every read, so the number of queries per page
 * shows; with `sealedAsBytes` it hands stored texts over as bytes where asked
 * (as the browser's database worker does), without it only as strings (as
 * the desktop bridge does).
 */
function useNotingConnection(sealedAsBytes: boolean): void {
  const noted = <T>(sql: string, read: () => Promise<T>): Promise<T> => {
    queries.push(sql);
    if (queries.length === failingRead) return Promise.reject(new Error('disk I/O error'));
    return read();
  };
  useRepositoryConnection(
    Object.assign(Object.create(db), {
      getAllAsync: (sql: string, ...values: never[]) => noted(sql, () => db.getAllAsync(sql, ...values)),
      getAllWithBytesAsync: sealedAsBytes
        ? (sql: string, values: never[], asBytes: string[]) => noted(sql, () => db.getAllWithBytesAsync!(sql, values, asBytes))
        : undefined,
    }),
  );
}

beforeEach(async () => {
  db = await openRepositoryDatabase();
  queries = [];
  failingRead = null;
});
afterEach(() => closeRepositoryDatabase(db));

async function readAll(key: Uint8Array, options: BulkReadOptions): Promise<OpenedPage[]> {
  const pages: OpenedPage[] = [];
  for await (const page of readOpenedEntries(key, options)) pages.push(page);
  return pages;
}

/** Five live entries with a pin, dates and tags, one trashed, one sealed under another key. */
async function journal() {
  const at = (day: number) => `2026-02-0${day}T08:00:00.000Z`;
  await insertEntry(db, { id: 'a', text: '# A\n', entry_type: 'journal', date: at(1), tags: ['walks'] });
  await insertEntry(db, { id: 'b', text: '# B\n', entry_type: 'journal', date: at(3), icon: '🌲' });
  await insertEntry(db, { id: 'c', text: '# C\n', pinned_at: at(5), tags: ['work', 'alpha'] });
  await insertEntry(db, { id: 'd', text: '# D\n' });
  await insertEntry(db, { id: 'e', text: '# E\n', entry_type: 'journal', date: at(2) });
  await insertEntry(db, { id: 'trashed', text: '# T\n', deleted_at: at(6) });
  await insertEntry(db, { id: 'foreign', text: '# F\n', key: OTHER_KEY, date: at(4), entry_type: 'journal' });
}

describe.each([
  ['sealed texts read as strings (desktop bridge)', false],
  ['sealed texts read as bytes (database worker)', true],
])('readOpenedEntries, %s', (_kind, sealedAsBytes) => {
  beforeEach(() => useNotingConnection(sealedAsBytes));

  it('opens multi-byte texts and legacy clear-text rows alike, and names a damaged row unopened', async () => {
    const sealed = await insertEntry(db, { id: 'multi', text: '# Ünïcødé 😀 straße\n\n日本語のテキスト' });
    await insertEntry(db, { id: 'legacy', encrypted_blob: '# Légacy ✓ 😀', nonce: 'PLAINTEXT' });
    // A two-byte character in place of base64 letters; each byte on its own is not base64 either.
    await insertEntry(db, { id: 'damaged', encrypted_blob: `${sealed.encrypted_blob.slice(0, -4)}A\u00c1=`, nonce: sealed.nonce });
    await insertEntry(db, { id: 'foreign', text: '# F\n', key: OTHER_KEY });
    const pages = await readAll(TEST_KEY, { ids: ['multi', 'legacy', 'damaged', 'foreign'] });
    expect(Object.fromEntries(pages.flatMap((p) => p.entries.map((e) => [e.id, e.text])))).toEqual({
      multi: '# Ünïcødé 😀 straße\n\n日本語のテキスト',
      legacy: '# Légacy ✓ 😀',
    });
    expect(pages.flatMap((p) => p.unopened)).toEqual(['damaged', 'foreign']);
  });

  it.each([
    ['list order, pinned first then newest date', { order: 'list' }, ['c', 'b', 'e', 'a', 'd'], ['foreign']],
    ['list order cut to the first four', { order: 'list', limit: 4 }, ['c', 'b', 'e'], ['foreign']],
    ['only the ids asked for, in that order; trashed and unknown ids left out', { ids: ['d', 'trashed', 'zz', 'a'] }, ['d', 'a'], []],
  ] as const)('%s', async (_name, options, opened, unopened) => {
    await journal();
    const pages = await readAll(TEST_KEY, { ...options, pageSize: 2 });
    expect(pages.flatMap((p) => p.entries.map((e) => e.id))).toEqual(opened);
    expect(pages.flatMap((p) => p.unopened)).toEqual(unopened);
    expect(pages.at(-1)).toMatchObject({ done: pages.at(-1)!.total });
  });

  it('reads every live entry in any order, one query per page, with the row fields and opened text', async () => {
    await journal();
    const pages = await readAll(TEST_KEY, { pageSize: 2 });
    const entries = pages.flatMap((p) => p.entries);
    expect(entries.map((e) => e.id).sort()).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(pages.map((p) => [p.done, p.total])).toEqual([
      [2, 6],
      [4, 6],
      [6, 6],
    ]);
    // One listing of ids, then one query per page: never one per entry.
    expect(queries).toHaveLength(1 + pages.length);
    expect(entries.find((e) => e.id === 'b')).toEqual({
      id: 'b',
      entry_type: 'journal',
      date: '2026-02-03T08:00:00.000Z',
      created_at: '2026-01-01T00:00:00.000Z',
      updated_at: '2026-01-01T00:00:00.000Z',
      icon: '🌲',
      pinned_at: null,
      text: '# B\n',
    });
  });

  it('with tags: each entry carries its sorted tag rows, read with one more query per page', async () => {
    await journal();
    const pages = await readAll(TEST_KEY, { order: 'list', withTags: true, pageSize: 3 });
    const tags = Object.fromEntries(pages.flatMap((p) => p.entries.map((e) => [e.id, e.tags])));
    expect(tags).toEqual({ a: ['walks'], b: [], c: ['alpha', 'work'], d: [], e: [] });
    expect(queries).toHaveLength(1 + 2 * pages.length);
  });

  it('leaves out an entry trashed after the listing before its page is read', async () => {
    await journal();
    // Pages of two in list order: [c, foreign], [b, e], [a, d]. The second is
    // read ahead while the first is handed over; the third only after that.
    const reader = readOpenedEntries(TEST_KEY, { order: 'list', pageSize: 2 });
    const first = await reader.next();
    expect(first.value).toMatchObject({ entries: [{ id: 'c' }], unopened: ['foreign'] });
    await db.runAsync("UPDATE entries SET deleted_at = '2026-03-01T00:00:00.000Z' WHERE id = 'a'");
    const rest: string[] = [];
    for await (const page of reader) rest.push(...page.entries.map((e) => e.id));
    expect(rest).toEqual(['b', 'e', 'd']);
  });

  it.each([
    ['a failed first page query', 2, []],
    ['a failed query of a page read ahead (page 3, b)', 4, ['c']],
  ])('%s ends the read with its error, after the pages before it', async (_name, failing, before) => {
    await journal();
    failingRead = failing;
    const taken: string[] = [];
    const reading = (async () => {
      for await (const page of readOpenedEntries(TEST_KEY, { order: 'list', pageSize: 1 })) taken.push(...page.entries.map((e) => e.id));
    })();
    await expect(reading).rejects.toThrow('disk I/O error');
    // Read 1 lists the ids; read n + 1 is page n of [c], [foreign], [b], …
    expect(taken).toEqual(before);
  });

  it("sends the next page's query before opening the page in hand", async () => {
    await journal();
    // Each page read is noted when the database is asked, and each page's
    // opening when its rows are first walked; pages of two: three pages.
    const steps: string[] = [];
    const inner = Object.create(db) as MemoryConnection;
    const noteRead = <T extends object[]>(sql: string, read: Promise<T>) => {
      if (!sql.includes('encrypted_blob')) return read;
      const page = steps.filter((step) => step.startsWith('read')).length + 1;
      steps.push(`read ${page}`);
      return read.then((rows) => {
        const walk = rows[Symbol.iterator].bind(rows);
        rows[Symbol.iterator] = () => {
          if (!steps.includes(`open ${page}`)) steps.push(`open ${page}`);
          return walk();
        };
        return rows;
      });
    };
    useRepositoryConnection(
      Object.assign(inner, {
        getAllAsync: (sql: string, ...values: never[]) => noteRead(sql, db.getAllAsync<object>(sql, ...values)),
        getAllWithBytesAsync: sealedAsBytes
          ? (sql: string, values: never[], asBytes: string[]) => noteRead(sql, db.getAllWithBytesAsync!<object>(sql, values, asBytes))
          : undefined,
      }),
    );
    const pages = await readAll(TEST_KEY, { order: 'list', pageSize: 2 });
    expect(pages.flatMap((page) => page.entries.map((e) => e.id))).toEqual(['c', 'b', 'e', 'a', 'd']);
    expect(steps).toEqual(['read 1', 'read 2', 'open 1', 'read 3', 'open 2', 'open 3']);
  });

  it('a caller that stops early leaves no read ahead failing unheard', async () => {
    await journal();
    failingRead = 4;
    const unheard: unknown[] = [];
    const onUnhandled = (reason: unknown) => unheard.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      const reader = readOpenedEntries(TEST_KEY, { order: 'list', pageSize: 1 });
      await reader.next();
      await reader.next(); // sends page 3's read, which fails
      await reader.return(undefined);
      await new Promise((resolve) => setTimeout(resolve, 20));
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
    expect(unheard).toEqual([]);
  });
});
