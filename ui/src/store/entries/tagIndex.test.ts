import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { MemoryConnection } from '../testing/memoryConnection';
import { getEntryById } from './entryReads';
import {
  getAllEntriesForTag,
  getAllTags,
  getEntriesForTag,
  getEntryCountForTag,
  getTagsByEntry,
  indexDirtyEntryTags,
  updateEntryTags,
} from './tagIndex';
import { getPinnedNeighbor } from './pins';
import { closeRepositoryDatabase, ids, insertEntry, openRepositoryDatabase, OTHER_KEY, TEST_KEY } from './testing/repositoryDatabase';

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
});
afterEach(() => closeRepositoryDatabase(db));

const indexRows = (id: string) =>
  db.getAllAsync<{ tag: string }>('SELECT tag FROM entry_tags WHERE entry_id = ? ORDER BY tag', id).then((r) => r.map((x) => x.tag));

describe('tag queries match tags exactly', () => {
  beforeEach(async () => {
    for (const [id, tag] of [
      ['own', 'work'],
      ['child', 'work/alpha'],
      ['grandchild', 'work/alpha/x'],
      ['upper', 'Work'],
      ['upper-child', 'Work/alpha'],
      ['sibling', 'workshop'],
      ['dash', 'work-2'],
      ['underscore', 'a_b'],
      ['wildcard-bait', 'axb'],
      ['underscore-child', 'a_b/c'],
      ['wildcard-bait-child', 'axb/c'],
    ]) {
      await insertEntry(db, { id, tags: [tag] });
    }
    await insertEntry(db, { id: 'trashed', tags: ['work'], deleted_at: '2026-02-01T00:00:00.000Z' });
    await insertEntry(db, { id: 'two-tags', tags: ['work', 'work/alpha'] });
  });

  it.each([
    ['work', ['child', 'grandchild', 'own', 'two-tags']],
    ['Work', ['upper', 'upper-child']],
    ['work/alpha', ['child', 'grandchild', 'two-tags']],
    ['a_b', ['underscore', 'underscore-child']],
    ['axb', ['wildcard-bait', 'wildcard-bait-child']],
    ['wor', []],
  ])('%s', async (tag, expected) => {
    expect(ids(await getEntriesForTag(tag)).sort()).toEqual(expected);
    expect(ids(await getAllEntriesForTag(tag)).sort()).toEqual(expected);
    expect(await getEntryCountForTag(tag)).toBe(expected.length);
  });

  it('scopes pin neighbours by the exact tag too', async () => {
    await db.runAsync("UPDATE entries SET pinned_at = '2026-02-01T00:00:00.000Z' WHERE id IN ('own', 'upper')");
    await db.runAsync("UPDATE entries SET pinned_at = '2026-02-02T00:00:00.000Z' WHERE id = 'upper-child'");
    expect(await getPinnedNeighbor('own', 'up', { tag: 'work' })).toBeNull();
    expect((await getPinnedNeighbor('upper', 'up', { tag: 'Work' }))?.id).toBe('upper-child');
  });

  it('lists the distinct tags of live entries in ascending order', async () => {
    await insertEntry(db, { id: 'only-trashed', tags: ['zzz'], deleted_at: '2026-02-01T00:00:00.000Z' });
    expect(await getAllTags()).toEqual([
      'Work',
      'Work/alpha',
      'a_b',
      'a_b/c',
      'axb',
      'axb/c',
      'work',
      'work-2',
      'work/alpha',
      'work/alpha/x',
      'workshop',
    ]);
  });
});

describe('getTagsByEntry', () => {
  it('sends no query for no ids', async () => {
    const before = db.log.length;
    expect(await getTagsByEntry([])).toEqual(new Map());
    expect(db.log.length).toBe(before);
  });

  it('looks 1,200 ids up in three queries of 500, 500 and 200, tags ascending', async () => {
    const many = Array.from({ length: 1200 }, (_, i) => `id${i}`);
    await db.execAsync('BEGIN');
    for (const id of many) await db.runAsync('INSERT INTO entry_tags (entry_id, tag) VALUES (?, ?), (?, ?)', [id, 'b', id, 'a']);
    await db.execAsync('COMMIT');
    const before = db.log.length;
    const map = await getTagsByEntry(many);
    const queries = db.log.slice(before);
    expect(queries.map((q) => (q.match(/\?/g) ?? []).length)).toEqual([500, 500, 200]);
    expect(map.size).toBe(1200);
    expect(map.get('id0')).toEqual(['a', 'b']);
    expect(map.get('id1199')).toEqual(['a', 'b']);
  });
});

describe('updateEntryTags', () => {
  it('replaces the rows, ignores duplicates and stamps the current updated_at', async () => {
    const row = await insertEntry(db, { tags: ['old'], updated_at: '2026-03-01T00:00:00.000Z' });
    await updateEntryTags(row.id, ['b', 'a', 'b']);
    expect(await indexRows(row.id)).toEqual(['a', 'b']);
    expect((await getEntryById(row.id))!.tags_indexed_at).toBe('2026-03-01T00:00:00.000Z');
    await updateEntryTags(row.id, []);
    expect(await indexRows(row.id)).toEqual([]);
  });

  it('stays within 500 parameters per statement for a long tag list', async () => {
    const row = await insertEntry(db);
    const tags = Array.from({ length: 600 }, (_, i) => `t${i}`);
    const before = db.log.length;
    await updateEntryTags(row.id, tags);
    expect(Math.max(...db.log.slice(before).map((q) => (q.match(/\?/g) ?? []).length))).toBeLessThanOrEqual(500);
    expect(await indexRows(row.id)).toHaveLength(600);
  });
});

describe('indexDirtyEntryTags', () => {
  it('re-indexes stale live entries only, skipping unreadable and trashed ones', async () => {
    const stale = await insertEntry(db, { text: '# a\n#fresh #fresh/kid\n```\n#code\n```', tags: ['gone'] });
    await db.runAsync("UPDATE entries SET updated_at = '2026-04-01T00:00:00.000Z' WHERE id = ?", stale.id);
    const never = await insertEntry(db, { text: '#never' });
    const current = await insertEntry(db, { text: '#ignored', tags: ['kept'] });
    const foreign = await insertEntry(db, { text: '#secret', key: OTHER_KEY });
    const trashed = await insertEntry(db, { text: '#bin', deleted_at: '2026-02-01T00:00:00.000Z' });
    const legacy = await insertEntry(db, { text: 'x' });
    await db.runAsync("UPDATE entries SET encrypted_blob = 'plain #old-text', nonce = 'PLAINTEXT' WHERE id = ?", legacy.id);

    expect(await indexDirtyEntryTags(TEST_KEY)).toBe(3);
    expect(await indexRows(stale.id)).toEqual(['fresh', 'fresh/kid']);
    expect((await getEntryById(stale.id))!.tags_indexed_at).toBe('2026-04-01T00:00:00.000Z');
    expect(await indexRows(never.id)).toEqual(['never']);
    expect(await indexRows(legacy.id)).toEqual(['old-text']);
    expect(await indexRows(current.id)).toEqual(['kept']);
    expect(await indexRows(foreign.id)).toEqual([]);
    expect((await getEntryById(foreign.id))!.tags_indexed_at).toBeNull();
    expect(await indexRows(trashed.id)).toEqual([]);

    // The unreadable entry is tried again on the next run and nothing else is.
    expect(await indexDirtyEntryTags(TEST_KEY)).toBe(0);
    expect(await indexDirtyEntryTags(OTHER_KEY)).toBe(1);
    expect(await indexRows(foreign.id)).toEqual(['secret']);
  });
});
