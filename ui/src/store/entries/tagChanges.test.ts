import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readEntryContent } from '../cipher';
import type { MemoryConnection } from '../testing/memoryConnection';
import { getEntryById } from './entryReads';
import { deleteTag, renameTag } from './tagChanges';
import { closeRepositoryDatabase, insertEntry, openRepositoryDatabase, OTHER_KEY, TEST_KEY } from './testing/repositoryDatabase';

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
});
afterEach(() => {
  vi.restoreAllMocks();
  closeRepositoryDatabase(db);
});

const OLD = '2026-01-01T00:00:00.000Z';
const textOf = async (id: string) => readEntryContent((await getEntryById(id))!, TEST_KEY);
const tagsOf = async (id: string) =>
  (await db.getAllAsync<{ tag: string }>('SELECT tag FROM entry_tags WHERE entry_id = ? ORDER BY tag', id)).map((r) => r.tag);
const snapshot = async () => ({
  entries: await db.getAllAsync('SELECT * FROM entries ORDER BY id'),
  tags: await db.getAllAsync('SELECT * FROM entry_tags ORDER BY entry_id, tag'),
  order: await db.getAllAsync('SELECT * FROM tag_order ORDER BY parent_path, name'),
});
const orderRows = async () =>
  (
    await db.getAllAsync<{ parent_path: string; name: string; position: number }>(
      'SELECT parent_path, name, position FROM tag_order ORDER BY parent_path, name',
    )
  ).map((r) => `${r.parent_path}|${r.name}|${r.position}`);
async function addOrder(rows: [string, string, number][]) {
  for (const [p, n, pos] of rows) {
    await db.runAsync("INSERT INTO tag_order VALUES (?, ?, ?, ?, 'synced')", [p, n, pos, OLD]);
  }
}

describe('renameTag', () => {
  it('rewrites the tag and its descendants in every entry in one transaction', async () => {
    const a = await insertEntry(db, {
      text: '# A\n#work and #work/alpha, not #workshop or e#work',
      tags: ['work', 'work/alpha', 'workshop'],
    });
    const b = await insertEntry(db, { text: '#work/alpha/deep\n```\n#work\n```', tags: ['work/alpha/deep'] });
    const untouched = await insertEntry(db, { text: '#Work #workshop', tags: ['Work', 'workshop'] });
    const before = db.log.length;

    expect(await renameTag('work', 'job', TEST_KEY)).toEqual({ affectedCount: 2 });

    expect(await textOf(a.id)).toBe('# A\n#job and #job/alpha, not #workshop or e#work');
    expect(await textOf(b.id)).toBe('#job/alpha/deep\n```\n#work\n```');
    expect(await tagsOf(a.id)).toEqual(['job', 'job/alpha', 'workshop']);
    expect(await tagsOf(b.id)).toEqual(['job/alpha/deep']);
    expect(await tagsOf(untouched.id)).toEqual(['Work', 'workshop']);
    for (const id of [a.id, b.id]) {
      const row = (await getEntryById(id))!;
      expect(row.sync_status).toBe('dirty');
      expect(row.tags_indexed_at).toBe(row.updated_at);
      expect(row.updated_at > OLD).toBe(true);
    }
    expect((await getEntryById(untouched.id))!.updated_at).toBe(OLD);
    // Both text rewrites lie inside the one transaction of the entry changes.
    const statements = db.log.slice(before);
    const [begin, commit] = [statements.indexOf('BEGIN'), statements.indexOf('COMMIT')];
    const rewrites = statements.flatMap((s, i) => (s.startsWith('UPDATE entries') ? [i] : []));
    expect(rewrites).toHaveLength(2);
    expect(rewrites.every((i) => begin < i && i < commit)).toBe(true);
  });

  it('drops stale index rows of the old subtree even where the text no longer carries them', async () => {
    const stale = await insertEntry(db, { text: 'nothing here', tags: ['work', 'work/x', 'other'] });
    expect(await renameTag('work', 'job', TEST_KEY)).toEqual({ affectedCount: 0 });
    expect(await tagsOf(stale.id)).toEqual(['other']);
  });

  it('keeps the index of a new path inside the old one', async () => {
    const row = await insertEntry(db, { text: '#work', tags: ['work'] });
    expect(await renameTag('work', 'work/archive', TEST_KEY)).toEqual({ affectedCount: 1 });
    expect(await textOf(row.id)).toBe('#work/archive');
    expect(await tagsOf(row.id)).toEqual(['work/archive']);
  });

  it('moves the custom order of the tag and its subtree', async () => {
    await insertEntry(db, { text: '#a/b', tags: ['a/b'] });
    await addOrder([
      ['a', 'b', 2],
      ['a/b', 'x', 0],
      ['a/b/x', 'y', 1],
      ['a', 'bb', 3],
      ['a/bb', 'z', 0],
    ]);
    await renameTag('a/b', 'a/c', TEST_KEY);
    expect(await orderRows()).toEqual(['a|bb|3', 'a|c|2', 'a/bb|z|0', 'a/c|x|0', 'a/c/x|y|1']);
    const moved = await db.getAllAsync<{ sync_status: string }>("SELECT sync_status FROM tag_order WHERE name IN ('c', 'x', 'y')");
    expect(moved.map((r) => r.sync_status)).toEqual(['dirty', 'dirty', 'dirty']);
  });

  it.each([
    ['renaming to the same path', () => renameTag('work', 'work', TEST_KEY)],
    ['renaming to the same path with spaces around it', () => renameTag('work', ' work ', TEST_KEY)],
    ['renaming the empty path', () => renameTag('', 'job', TEST_KEY)],
    ['deleting the empty path', () => deleteTag('', TEST_KEY)],
  ])('%s changes nothing and reports 0', async (_name, change) => {
    await insertEntry(db, { text: '#work', tags: ['work'] });
    await addOrder([
      ['', 'work', 0],
      ['work', 'x', 0],
    ]);
    const before = await snapshot();
    expect(await change()).toEqual({ affectedCount: 0 });
    expect(await snapshot()).toEqual(before);
  });

  it.each([
    ['#job', 'Do not include the # prefix'],
    ['', 'Tag name cannot be empty'],
    ['a//b', 'Use only letters, numbers, dash, underscore, or /'],
  ])('refuses the new path %j with the reason', async (to, reason) => {
    await insertEntry(db, { text: '#work', tags: ['work'] });
    await expect(renameTag('work', to, TEST_KEY)).rejects.toThrow(reason);
  });

  it('uses the trimmed new path', async () => {
    const row = await insertEntry(db, { text: '#work', tags: ['work'] });
    await renameTag('work', '  job ', TEST_KEY);
    expect(await textOf(row.id)).toBe('#job');
  });
});

describe('deleteTag', () => {
  it('removes a top-level tag, lifts its children and tidies only the lines it changed', async () => {
    const row = await insertEntry(db, {
      text: '# Notes\nbefore  #work  after\t\n#work #work/alpha\nhard break  \n```\n#work   stays\n```\n  - item #work',
      tags: ['work', 'work/alpha'],
    });
    expect(await deleteTag('work', TEST_KEY)).toEqual({ affectedCount: 1 });
    expect(await textOf(row.id)).toBe('# Notes\nbefore after\n #alpha\nhard break  \n```\n#work   stays\n```\n  - item');
    expect(await tagsOf(row.id)).toEqual(['alpha']);
  });

  it('turns a nested tag into its parent and drops the custom order of its subtree', async () => {
    const row = await insertEntry(db, {
      text: '#work/alpha #work/alpha/meetings #work/beta',
      tags: ['work/alpha', 'work/alpha/meetings', 'work/beta'],
    });
    await addOrder([
      ['work', 'alpha', 0],
      ['work', 'beta', 1],
      ['work/alpha', 'meetings', 0],
      ['work/alpha/meetings', 'x', 0],
    ]);
    expect(await deleteTag('work/alpha', TEST_KEY)).toEqual({ affectedCount: 1 });
    expect(await textOf(row.id)).toBe('#work #work/meetings #work/beta');
    expect(await tagsOf(row.id)).toEqual(['work', 'work/beta', 'work/meetings']);
    expect(await orderRows()).toEqual(['work|beta|1']);
  });
});

describe('tag changes are all or nothing', () => {
  it.each([
    ['renameTag', () => renameTag('work', 'job', TEST_KEY)],
    ['deleteTag', () => deleteTag('work', TEST_KEY)],
  ])('%s changes nothing when one entry cannot be opened', async (_name, change) => {
    await insertEntry(db, { id: 'a-first', text: '#work one', tags: ['work'] });
    await insertEntry(db, { id: 'b-foreign', text: '#work two', key: OTHER_KEY, tags: ['work'] });
    await insertEntry(db, { id: 'c-last', text: '#work/x three', tags: ['work/x'] });
    await addOrder([
      ['', 'work', 0],
      ['work', 'x', 0],
    ]);
    const before = await snapshot();
    await expect(change()).rejects.toThrow('Decryption failed - wrong key or corrupted data');
    expect(await snapshot()).toEqual(before);
    expect(db.log).toContain('ROLLBACK');
  });

  it('a failing custom-order move is logged and the rename still succeeds', async () => {
    const row = await insertEntry(db, { text: '#work', tags: ['work'] });
    await db.execAsync('DROP TABLE tag_order;');
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await renameTag('work', 'job', TEST_KEY)).toEqual({ affectedCount: 1 });
    expect(await deleteTag('job', TEST_KEY)).toEqual({ affectedCount: 1 });
    expect(logged.mock.calls.map((c) => c[0])).toEqual(['renameTagOrderPath failed:', 'deleteTagOrderSubtree failed:']);
    expect(await textOf(row.id)).toBe('');
  });
});
