import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MemoryConnection } from '../testing/memoryConnection';
import { getEntryById, getPinnedEntries } from './entryReads';
import { getPinnedNeighbor, pinEntry, pinMoveDown, pinMoveUp, unpinEntry } from './pins';
import { closeRepositoryDatabase, ids, insertEntry, openRepositoryDatabase } from './testing/repositoryDatabase';

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
});
afterEach(() => {
  vi.useRealTimers();
  closeRepositoryDatabase(db);
});

const at = (minute: number) => `2026-02-01T00:${String(minute).padStart(2, '0')}:00.000Z`;

describe('pin and unpin', () => {
  it('stamp the entry dirty with the same time as the pin', async () => {
    const row = await insertEntry(db, { id: 'a' });
    await pinEntry(row.id);
    const pinned = (await getEntryById('a'))!;
    expect(pinned.pinned_at).toBe(pinned.updated_at);
    expect(pinned.updated_at > row.updated_at).toBe(true);
    expect(pinned.sync_status).toBe('dirty');
    await unpinEntry('a');
    expect((await getEntryById('a'))!.pinned_at).toBeNull();
  });
});

describe('pin moves', () => {
  beforeEach(async () => {
    // Pin order: c (newest pin), b, a; n is a note, the others journal entries.
    await insertEntry(db, { id: 'a', entry_type: 'journal', pinned_at: at(1), tags: ['work'] });
    await insertEntry(db, { id: 'b', entry_type: 'journal', pinned_at: at(2) });
    await insertEntry(db, { id: 'n', entry_type: 'note', pinned_at: at(3), tags: ['work/x'] });
    await insertEntry(db, { id: 'c', entry_type: 'journal', pinned_at: at(4) });
    await insertEntry(db, { id: 'gone', entry_type: 'journal', pinned_at: at(5), deleted_at: at(6) });
    await insertEntry(db, { id: 'loose', entry_type: 'journal' });
  });

  it.each([
    ['up, unscoped', 'b', 'up', undefined, 'n'],
    ['down, unscoped', 'b', 'down', undefined, 'a'],
    ['up within the journal skips the note', 'b', 'up', { entryType: 'journal' }, 'c'],
    ['within a tag and the tags below it', 'a', 'up', { tag: 'work' }, 'n'],
    ['a trashed entry is never a neighbour', 'c', 'up', undefined, null],
    ['the bottom has nothing below', 'a', 'down', undefined, null],
    ['an unpinned entry has no neighbours', 'loose', 'up', undefined, null],
    ['a missing entry has no neighbours', 'missing', 'down', undefined, null],
  ] as const)('neighbour %s', async (_name, id, direction, scope, expected) => {
    expect((await getPinnedNeighbor(id, direction, scope))?.id ?? null).toBe(expected);
  });

  it('exchanges the two pin times and stamps both rows dirty', async () => {
    expect(await pinMoveUp('b', { entryType: 'journal' })).toBe(true);
    const [b, c] = [(await getEntryById('b'))!, (await getEntryById('c'))!];
    expect([b.pinned_at, c.pinned_at]).toEqual([at(4), at(2)]);
    expect(b.updated_at).toBe(c.updated_at);
    expect([b.sync_status, c.sync_status]).toEqual(['dirty', 'dirty']);
    expect(ids(await getPinnedEntries())).toEqual(['b', 'n', 'c', 'a']);
  });

  it('moves down the same way', async () => {
    expect(await pinMoveDown('c')).toBe(true);
    expect(ids(await getPinnedEntries())).toEqual(['n', 'c', 'b', 'a']);
  });

  it.each([
    ['the top entry up', () => pinMoveUp('c')],
    ['the bottom entry down', () => pinMoveDown('a')],
    ['the top of a scope up', () => pinMoveUp('n', { tag: 'work' })],
    ['an unpinned entry', () => pinMoveUp('loose')],
    ['a missing entry', () => pinMoveDown('missing')],
  ])('refuses %s and changes nothing', async (_name, move) => {
    const before = await db.getAllAsync('SELECT * FROM entries ORDER BY id');
    expect(await move()).toBe(false);
    expect(await db.getAllAsync('SELECT * FROM entries ORDER BY id')).toEqual(before);
  });
});

describe('pins made within one millisecond', () => {
  it.each([
    ['moving the lower one up puts it one millisecond above', 'y', pinMoveUp, ['y', 'x']],
    ['moving the upper one down puts the other one millisecond above', 'x', pinMoveDown, ['y', 'x']],
  ])('%s', async (_name, mover, move, order) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    await insertEntry(db, { id: 'older' });
    await insertEntry(db, { id: 'x' });
    await insertEntry(db, { id: 'y' });
    await insertEntry(db, { id: 'newer' });
    vi.setSystemTime(new Date('2026-05-01T11:00:00.000Z'));
    await pinEntry('older');
    vi.setSystemTime(new Date('2026-05-01T12:00:00.000Z'));
    await pinEntry('x');
    await pinEntry('y');
    // This device stamps its pins apart; equal ranks come from pins of two devices within one millisecond.
    await db.runAsync('UPDATE entries SET pinned_at = ? WHERE id IN (?, ?)', ['2026-05-01T12:00:00.000Z', 'x', 'y']);
    vi.setSystemTime(new Date('2026-05-01T12:10:00.000Z'));
    await pinEntry('newer');
    // Equal pin times: the smaller id is shown first.
    expect(ids(await getPinnedEntries())).toEqual(['newer', 'x', 'y', 'older']);
    vi.setSystemTime(new Date('2026-05-01T12:30:00.000Z'));
    expect(await move(mover)).toBe(true);
    const rows = await getPinnedEntries();
    // The pair swaps in place; the pins around it keep their places.
    expect(ids(rows)).toEqual(['newer', ...order, 'older']);
    expect(rows.slice(1, 3).map((r) => r.pinned_at)).toEqual(['2026-05-01T12:00:00.001Z', '2026-05-01T12:00:00.000Z']);
  });
});
