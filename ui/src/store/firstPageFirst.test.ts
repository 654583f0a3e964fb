import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MemoryConnection } from './testing/memoryConnection';
import { getEntries, getAllTags, indexDirtyEntryTags } from './entries';
import { purgeExpiredTrash } from './entries/trashRetention';
import { getTagOrderMap } from './settings/settingsSync';
import { afterFirstListPage, armFirstPageFirst, firstListPageAsked, NO_LIST_RELEASE_MS, resetFirstPageFirst } from './firstPageFirst';
import { closeRepositoryDatabase, insertEntry, openRepositoryDatabase, TEST_KEY } from './entries/testing/repositoryDatabase';

let db: MemoryConnection;
let asked: string[];

beforeEach(async () => {
  resetFirstPageFirst();
  db = await openRepositoryDatabase();
  await insertEntry(db, { id: 'n1', tags: ['work'] });
  await insertEntry(db, { id: 'x1', deleted_at: '2020-01-01T00:00:00.000Z' });
  // The order in which statements reach the connection, which answers them one at a time.
  asked = [];
  for (const method of ['getAllAsync', 'getFirstAsync', 'runAsync'] as const) {
    const original = db[method].bind(db) as (sql: string, ...values: unknown[]) => Promise<unknown>;
    vi.spyOn(db, method).mockImplementation(((sql: string, ...values: unknown[]) => {
      asked.push(sql);
      return original(sql, ...values);
    }) as never);
  }
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  resetFirstPageFirst();
  closeRepositoryDatabase(db);
});

// The workspace's start-up reads other than the list, each as the workspace starts it.
const BACKGROUND_READS: [string, () => Promise<unknown>, RegExp][] = [
  ['every live tag', () => getAllTags(), /SELECT DISTINCT tag FROM entry_tags/],
  ['the stale tag indexes', () => indexDirtyEntryTags(TEST_KEY), /tags_indexed_at IS NULL/],
  ['the tag order', () => getTagOrderMap(), /FROM tag_order/],
  ['the expired trash', () => purgeExpiredTrash(new Date('2026-06-01T00:00:00.000Z')), /deleted_at < \?/],
];

describe('the first list page is read before the start-up reads', () => {
  it.each(BACKGROUND_READS)('%s, asked before the list, reaches the connection after it', async (_name, read, statement) => {
    armFirstPageFirst();
    const background = read();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(asked).toEqual([]);

    const page = getEntries(30, 0, 'note');
    firstListPageAsked();
    const [rows] = await Promise.all([page, background]);

    expect(rows.map((row) => row.id)).toEqual(['n1']);
    const pageAt = asked.findIndex((sql) => /FROM entries/.test(sql) && /LIMIT/.test(sql));
    const backgroundAt = asked.findIndex((sql) => statement.test(sql));
    expect(pageAt).toBeGreaterThanOrEqual(0);
    expect(backgroundAt).toBeGreaterThan(pageAt);
  });

  it('lets the reads go after a short while on a start that shows no list, and never holds them again', async () => {
    vi.useFakeTimers();
    armFirstPageFirst();
    let done = false;
    const waiting = afterFirstListPage().then(() => {
      done = true;
    });
    await vi.advanceTimersByTimeAsync(NO_LIST_RELEASE_MS - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(2);
    await waiting;
    expect(done).toBe(true);

    // Released for good: a later list or a later read changes nothing.
    firstListPageAsked();
    armFirstPageFirst();
    let later = false;
    void afterFirstListPage().then(() => {
      later = true;
    });
    await Promise.resolve();
    expect(later).toBe(true);
  });

  it('holds nothing unless the page armed it (tests, workers, other callers)', async () => {
    const tags = await getAllTags();
    expect(tags).toEqual(['work']);
    expect(asked.some((sql) => /SELECT DISTINCT tag/.test(sql))).toBe(true);
  });
});
