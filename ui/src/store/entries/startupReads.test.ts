import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SqlValue } from '../connection';
import type { MemoryConnection } from '../testing/memoryConnection';
import { getDeletedEntries, getDeletedEntryCount, getEntries, getEntryCount } from './entryReads';
import { getAllTags, indexDirtyEntryTags } from './tagIndex';
import { getExpiredTrashIds } from './trashRetention';
import { closeRepositoryDatabase, insertEntry, openRepositoryDatabase, TEST_KEY } from './testing/repositoryDatabase';

// Every start makes these reads. A full pass over `entries` reads every sealed
// text (they spill onto overflow pages), so at journal scale each such read
// costs hundreds of milliseconds; each must be answered from an index.
const STARTUP_READS: [string, () => Promise<unknown>][] = [
  ['the journal list page', () => getEntries(30, 0, 'journal')],
  ['the notes list page by edit time', () => getEntries(30, 0, 'note', { key: 'editTime', dir: 'desc' })],
  ['the notes list page by creation time', () => getEntries(30, 0, 'note', { key: 'createTime', dir: 'asc' })],
  ['the count of a list', () => getEntryCount('journal')],
  ['the trash page', () => getDeletedEntries(50, 0)],
  ['the trash count', () => getDeletedEntryCount()],
  ['the expired trash', () => getExpiredTrashIds(new Date('2026-06-01T00:00:00.000Z'))],
  ['every live tag', () => getAllTags()],
  ['the entries whose tag index is stale', () => indexDirtyEntryTags(TEST_KEY)],
];

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
  await insertEntry(db, { id: 'j', entry_type: 'journal', date: '2026-03-02T10:00:00.000Z', tags: ['t'] });
  await insertEntry(db, { id: 'n', entry_type: 'note', date: null, tags: ['u'] });
  await insertEntry(db, { id: 'x', deleted_at: '2026-02-01T00:00:00.000Z' });
});
afterEach(() => closeRepositoryDatabase(db));

/** The statements a read sends, with their arguments. */
async function statementsOf(read: () => Promise<unknown>): Promise<{ sql: string; values: SqlValue[] }[]> {
  const seen: { sql: string; values: SqlValue[] }[] = [];
  const note = (sql: string, rest: SqlValue[] | [SqlValue[]]) => {
    if (/^\s*SELECT/i.test(sql)) seen.push({ sql, values: rest.flat() });
  };
  const originalAll = db.getAllAsync.bind(db);
  const originalFirst = db.getFirstAsync.bind(db);
  const all = vi.spyOn(db, 'getAllAsync').mockImplementation(((sql: string, ...rest: SqlValue[] | [SqlValue[]]) => {
    note(sql, rest);
    return originalAll(sql, ...rest);
  }) as typeof db.getAllAsync);
  const first = vi.spyOn(db, 'getFirstAsync').mockImplementation(((sql: string, ...rest: SqlValue[] | [SqlValue[]]) => {
    note(sql, rest);
    return originalFirst(sql, ...rest);
  }) as typeof db.getFirstAsync);
  try {
    await read();
  } finally {
    all.mockRestore();
    first.mockRestore();
  }
  return seen;
}

describe('the reads of every start', () => {
  it.each(STARTUP_READS)('%s never passes over every entry row', async (_name, read) => {
    const statements = await statementsOf(read);
    expect(statements.length).toBeGreaterThan(0);
    for (const { sql, values } of statements) {
      const plan = await db.getAllAsync<{ detail: string }>(`EXPLAIN QUERY PLAN ${sql}`, values);
      const fullPasses = plan
        .map((step) => step.detail)
        .filter((detail) => /^SCAN entries\b/.test(detail) && !/USING (COVERING )?INDEX/.test(detail));
      expect(fullPasses, sql).toEqual([]);
    }
  });
});
