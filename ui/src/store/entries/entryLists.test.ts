import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { MemoryConnection } from '../testing/memoryConnection';
import {
  getAllEntries,
  getDeletedEntries,
  getDeletedEntryCount,
  getEntries,
  getEntryCount,
  getPinnedEntries,
  getPinnedEntryCount,
} from './entryReads';
import { getEntriesForTag } from './tagIndex';
import { closeRepositoryDatabase, ids, insertEntry, openRepositoryDatabase } from './testing/repositoryDatabase';

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
  // Times chosen so that each sort key gives a different order.
  //        id  created  updated  date         pinned
  const rows = [
    ['a', '01', '05', '2026-03-02', null],
    ['b', '02', '04', null, null],
    ['c', '03', '03', '2026-03-05', null],
    ['d', '04', '02', '2026-03-02', null],
    ['e', '05', '01', null, '2026-02-01T00:00:00.000Z'],
    ['f', '06', '06', '2026-03-01', '2026-02-02T00:00:00.000Z'],
  ] as const;
  for (const [id, created, updated, date, pinned] of rows) {
    await insertEntry(db, {
      id,
      created_at: `2026-01-${created}T00:00:00.000Z`,
      updated_at: `2026-01-${updated}T00:00:00.000Z`,
      date: date && `${date}T10:00:00.000Z`,
      entry_type: date ? 'journal' : 'note',
      pinned_at: pinned,
      tags: ['t'],
    });
  }
  await insertEntry(db, { id: 'z-trashed', deleted_at: '2026-02-01T00:00:00.000Z', pinned_at: '2026-09-09T00:00:00.000Z', tags: ['t'] });
});
afterEach(() => closeRepositoryDatabase(db));

describe('list order', () => {
  it.each([
    ['journal order: pinned, then dated newest first, undated last', undefined, ['f', 'e', 'c', 'a', 'd', 'b']],
    ['an unknown key is the journal order', { key: 'name', dir: 'asc' }, ['f', 'e', 'c', 'a', 'd', 'b']],
    ['edit time descending', { key: 'editTime' }, ['f', 'e', 'a', 'b', 'c', 'd']],
    ['edit time ascending', { key: 'editTime', dir: 'asc' }, ['f', 'e', 'd', 'c', 'b', 'a']],
    ['creation time descending', { key: 'createTime', dir: 'desc' }, ['f', 'e', 'd', 'c', 'b', 'a']],
    ['creation time ascending', { key: 'createTime', dir: 'asc' }, ['f', 'e', 'a', 'b', 'c', 'd']],
  ])('%s', async (_name, sort, expected) => {
    expect(ids(await getEntries(50, 0, null, sort))).toEqual(expected);
    expect(ids(await getEntriesForTag('t', 50, 0, sort))).toEqual(expected);
  });

  it('pages with limit and offset without overlap', async () => {
    const pages = [await getEntries(4, 0), await getEntries(4, 4)];
    expect(pages.map(ids)).toEqual([
      ['f', 'e', 'c', 'a'],
      ['d', 'b'],
    ]);
  });

  it('filters by entry type and leaves trashed rows out', async () => {
    expect(ids(await getEntries(50, 0, 'note'))).toEqual(['e', 'b']);
    expect(await getEntryCount()).toBe(6);
    expect(await getEntryCount('journal')).toBe(4);
    expect(ids(await getAllEntries('note')).sort()).toEqual(['b', 'e']);
  });
});

describe('pinned and trash lists', () => {
  it('lists live pinned entries most recently pinned first, ties by id', async () => {
    await insertEntry(db, { id: 'g', pinned_at: '2026-02-02T00:00:00.000Z' });
    expect(ids(await getPinnedEntries())).toEqual(['f', 'g', 'e']);
    expect(await getPinnedEntryCount()).toBe(3);
  });

  it('lists trashed entries most recently trashed first', async () => {
    await insertEntry(db, { id: 'y-trashed', deleted_at: '2026-02-05T00:00:00.000Z' });
    expect(ids(await getDeletedEntries())).toEqual(['y-trashed', 'z-trashed']);
    expect(await getDeletedEntryCount()).toBe(2);
  });
});

describe('list reads walk an index instead of every row', () => {
  // A plan line that visits every row of the table, or sorts rows read from it.
  const WHOLE_TABLE = /SCAN entries|USE TEMP B-TREE FOR ORDER BY/;
  const READS: [string, () => Promise<unknown>][] = [
    ['a journal page', () => getEntries(30, 0, 'journal')],
    ['a notes page in edit order', () => getEntries(30, 30, 'note', { key: 'editTime', dir: 'desc' })],
    ['the journal count', () => getEntryCount('journal')],
    ['a page of pins', () => getPinnedEntries(30, 0)],
    ['the pin count', () => getPinnedEntryCount()],
    ['a trash page', () => getDeletedEntries(30, 0)],
    ['the trash count', () => getDeletedEntryCount()],
  ];

  it.each(READS)('%s', async (_name, read) => {
    const seen: [string, unknown[]][] = [];
    const { getAllAsync, getFirstAsync } = db;
    type Read = (sql: string, ...values: unknown[]) => unknown;
    const record =
      (inner: Read): Read =>
      (sql, ...values) => {
        seen.push([sql, values.length === 1 && Array.isArray(values[0]) ? values[0] : values]);
        return inner.call(db, sql, ...values);
      };
    Object.assign(db, { getAllAsync: record(getAllAsync as Read), getFirstAsync: record(getFirstAsync as Read) });
    try {
      await read();
    } finally {
      Object.assign(db, { getAllAsync, getFirstAsync });
    }
    expect(seen).toHaveLength(1);
    const [sql, values] = seen[0];
    const plan = await db.getAllAsync<{ detail: string }>(`EXPLAIN QUERY PLAN ${sql}`, values as never);
    // The outer sort of a page re-orders its 30 chosen rows only, after the index chose them.
    const choosing = plan
      .map((p) => p.detail)
      .filter((d, i, all) => !(d.includes('TEMP B-TREE') && i === all.length - 1 && sql.includes('id IN (')));
    expect(choosing.join('\n')).not.toMatch(WHOLE_TABLE);
  });
});
