import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { MemoryConnection } from '../testing/memoryConnection';
import { getEntryById } from './entryReads';
import { getTagOrderMap, setTagOrder } from '../settings/settingsSync';
import { purgeExpiredTrash } from './trashRetention';
import { closeRepositoryDatabase, insertEntry, openRepositoryDatabase } from './testing/repositoryDatabase';

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
});
afterEach(() => closeRepositoryDatabase(db));

const now = new Date('2026-06-30T12:00:00.000Z');
const daysAgo = (days: number) => new Date(now.getTime() - days * 86_400_000).toISOString();

describe('trash purge', () => {
  it('deletes only entries trashed longer than 30 days, and queues the remote deletion of synced ones', async () => {
    await insertEntry(db, { id: 'old-synced', deleted_at: daysAgo(31), base_updated_at: daysAgo(40) });
    await insertEntry(db, { id: 'old-local', deleted_at: daysAgo(45) });
    await insertEntry(db, { id: 'recent', deleted_at: daysAgo(29) });
    await insertEntry(db, { id: 'live', updated_at: daysAgo(400) });

    expect(await purgeExpiredTrash(now)).toBe(2);

    const left = (await db.getAllAsync<{ id: string }>('SELECT id FROM entries ORDER BY id')).map((r) => r.id);
    expect(left).toEqual(['live', 'recent']);
    const queued = (await db.getAllAsync<{ id: string }>('SELECT id FROM pending_deletions')).map((r) => r.id);
    expect(queued).toEqual(['old-synced']);
    expect(await getEntryById('old-local')).toBeNull();
  });
});

describe('custom tag order', () => {
  it('gives every listed sibling an explicit position and leaves other parents alone', async () => {
    await setTagOrder('', ['b', 'a']);
    await setTagOrder('work', ['x']);
    await setTagOrder('', ['c', 'b', 'a']);
    expect(Object.fromEntries(await getTagOrderMap())).toEqual({ '': ['c', 'b', 'a'], work: ['x'] });
    const dirty = await db.getAllAsync<{ n: number }>("SELECT COUNT(*) AS n FROM tag_order WHERE sync_status = 'dirty'");
    expect(dirty[0].n).toBe(4);
  });
});
