import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { readEntryContent } from '../cipher';
import type { MemoryConnection } from '../testing/memoryConnection';
import { getDeletedEntries, getEntries, getEntryById } from './entryReads';
import {
  createEntry,
  duplicateEntry,
  permanentlyDeleteEntry,
  restoreEntry,
  saveEntryText,
  softDeleteEntry,
  updateEntryContent,
  updateEntryIcon,
} from './entryWrites';
import { closeRepositoryDatabase, ids, insertEntry, openRepositoryDatabase, TEST_KEY } from './testing/repositoryDatabase';

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
});
afterEach(() => closeRepositoryDatabase(db));

const OLD = '2026-01-01T00:00:00.000Z';
const ISO = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

describe('createEntry', () => {
  it.each([
    ['without a tag: an empty heading line', null, '# \n'],
    ['with a tag: the tag on the second line, then an empty line', 'work/meetings', '# \n#work/meetings\n\n'],
  ])('%s', async (_name, tag, text) => {
    const row = await createEntry(null, 'note', TEST_KEY, 'star', tag);
    const stored = (await getEntryById(row.id))!;
    expect(stored).toEqual(row);
    expect(readEntryContent(stored, TEST_KEY)).toBe(text);
    expect(stored).toMatchObject({
      entry_type: 'note',
      date: null,
      icon: 'star',
      sync_status: 'dirty',
      deleted_at: null,
      pinned_at: null,
      base_updated_at: null,
      tags_indexed_at: null,
    });
    expect(stored.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(stored.created_at).toMatch(ISO);
    expect(stored.updated_at).toBe(stored.created_at);
  });
});

describe('duplicateEntry', () => {
  it('copies text, date, type and icon under a new id, unpinned and never synced', async () => {
    const source = await insertEntry(db, {
      text: '# Trip\nday one #travel',
      date: '2026-02-03T10:00:00.000Z',
      entry_type: 'journal',
      icon: 'plane',
      pinned_at: OLD,
      base_updated_at: OLD,
      sync_status: 'synced',
    });
    const copy = await duplicateEntry(source.id, TEST_KEY);
    expect(copy.id).not.toBe(source.id);
    expect(copy.nonce).not.toBe(source.nonce);
    expect(readEntryContent((await getEntryById(copy.id))!, TEST_KEY)).toBe('# Trip\nday one #travel');
    expect(copy).toMatchObject({
      date: source.date,
      entry_type: 'journal',
      icon: 'plane',
      pinned_at: null,
      deleted_at: null,
      base_updated_at: null,
      sync_status: 'dirty',
    });
  });

  it('throws the not-found message for an unknown id', async () => {
    await expect(duplicateEntry('nope', TEST_KEY)).rejects.toThrow('Entry nope not found');
  });
});

describe('changes stamp the entry dirty with a new updated_at', () => {
  it.each([
    ['content', (id: string) => updateEntryContent(id, '# New', TEST_KEY), { sync_status: 'dirty' }],
    ['icon', (id: string) => updateEntryIcon(id, 'book'), { icon: 'book' }],
    ['icon back to default', (id: string) => updateEntryIcon(id, null), { icon: null }],
    ['trash', (id: string) => softDeleteEntry(id), {}],
    ['restore', (id: string) => restoreEntry(id), { deleted_at: null }],
  ])('%s', async (_name, change, expected) => {
    const row = await insertEntry(db, { icon: 'star', deleted_at: OLD, updated_at: OLD, sync_status: 'synced' });
    await change(row.id);
    const stored = (await getEntryById(row.id))!;
    expect(stored).toMatchObject({ ...expected, sync_status: 'dirty' });
    expect(stored.updated_at > OLD).toBe(true);
  });

  it('seals new content under a fresh nonce', async () => {
    const row = await insertEntry(db, { text: 'old' });
    await updateEntryContent(row.id, 'new 🎉', TEST_KEY);
    const stored = (await getEntryById(row.id))!;
    expect(stored.nonce).not.toBe(row.nonce);
    expect(readEntryContent(stored, TEST_KEY)).toBe('new 🎉');
  });

  it('moves between the lists on trash and restore', async () => {
    const row = await insertEntry(db);
    await softDeleteEntry(row.id);
    const trashed = (await getEntryById(row.id))!;
    expect(trashed.deleted_at).toBe(trashed.updated_at);
    expect(ids(await getEntries())).toEqual([]);
    expect(ids(await getDeletedEntries())).toEqual([row.id]);
    await restoreEntry(row.id);
    expect(ids(await getEntries())).toEqual([row.id]);
  });
});

describe('saveEntryText', () => {
  const tagsOf = async (id: string) =>
    (await db.getAllAsync<{ tag: string }>('SELECT tag FROM entry_tags WHERE entry_id = ? ORDER BY tag', [id])).map((r) => r.tag);

  it('stores the text and its tags together, stamps the index, and returns exactly what it wrote', async () => {
    const entry = await insertEntry(db, { text: '# old\n#old', tags: ['old'] });
    const saved = await saveEntryText(entry.id, '# new\n#a #b', ['a', 'b', 'a'], TEST_KEY);
    const stored = (await getEntryById(entry.id))!;
    expect(stored).toMatchObject(saved);
    expect(saved).toMatchObject({ sync_status: 'dirty', tags_indexed_at: saved.updated_at });
    expect(saved.updated_at).not.toBe(entry.updated_at);
    expect(readEntryContent(stored, TEST_KEY)).toBe('# new\n#a #b');
    expect(await tagsOf(entry.id)).toEqual(['a', 'b']);
  });

  it('keeps neither the text nor the tags when the index write fails', async () => {
    const entry = await insertEntry(db, { text: '# old\n#old', tags: ['old'] });
    await db.execAsync("CREATE TRIGGER fail_tags BEFORE INSERT ON entry_tags BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    await expect(saveEntryText(entry.id, '# new\n#new', ['new'], TEST_KEY)).rejects.toThrow(/disk full/);
    const stored = (await getEntryById(entry.id))!;
    expect(stored).toEqual(entry);
    expect(await tagsOf(entry.id)).toEqual(['old']);
  });

  it('leaves no index rows for an entry deleted before the save landed', async () => {
    const entry = await insertEntry(db, { text: '# gone\n' });
    await permanentlyDeleteEntry(entry.id);
    await saveEntryText(entry.id, '# gone\n#late', ['late'], TEST_KEY);
    expect(await getEntryById(entry.id)).toBeNull();
    expect(await tagsOf(entry.id)).toEqual([]);
  });
});

const T_STASH = '2026-06-01T08:00:00.000Z';

describe('permanentlyDeleteEntry', () => {
  it.each([
    ['an entry that never reached the server leaves nothing behind', null, null, 0, null],
    ['an entry that reached the server is queued with the version it is based on', OLD, null, 1, OLD],
    ['an entry in conflict is queued with the stashed remote version the user saw', OLD, T_STASH, 1, T_STASH],
  ])('%s', async (_name, base, stashed, queued, seen) => {
    const row = await insertEntry(db, { base_updated_at: base, tags: ['a', 'b'] });
    if (stashed)
      await db.runAsync("UPDATE entries SET sync_status = 'conflict', conflict_remote_updated_at = ? WHERE id = ?", [stashed, row.id]);
    const other = await insertEntry(db, { tags: ['a'] });
    await permanentlyDeleteEntry(row.id);
    expect(await getEntryById(row.id)).toBeNull();
    expect(await db.getAllAsync('SELECT entry_id FROM entry_tags')).toEqual([{ entry_id: other.id }]);
    const queue = await db.getAllAsync<{ id: string; queued_at: string; seen_updated_at: string | null }>(
      'SELECT * FROM pending_deletions',
    );
    expect(queue.map((q) => q.id)).toEqual(queued ? [row.id] : []);
    if (queued) expect(queue[0].queued_at).toMatch(ISO);
    if (queued) expect(queue[0].seen_updated_at).toBe(seen);
  });
});
