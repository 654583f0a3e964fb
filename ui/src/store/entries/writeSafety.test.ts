// Writes that must survive interleaving and interruption, on the browser's
// SQLite build: a stop of the program at any statement, and saves that land
// while a tag change is under way.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readEntryContent } from '../cipher';
import { openMemoryConnection, type MemoryConnection } from '../testing/memoryConnection';
import { faultyConnection, STOPPED } from '../testing/faultyConnection';
import { tappedConnection } from '../testing/tappedConnection';
import { migrateDatabase } from '../migrations';
import { useRepositoryConnection } from './entryDb';
import { getEntryById } from './entryReads';
import { permanentlyDeleteEntry, updateEntryContent } from './entryWrites';
import { deleteTag, renameTag } from './tagChanges';
import { closeRepositoryDatabase, insertEntry, openRepositoryDatabase, OTHER_KEY, TEST_KEY } from './testing/repositoryDatabase';

const OLD = '2026-01-01T00:00:00.000Z';

beforeEach(() => {
  // Stopped transactions cannot send their rollback either; that is logged.
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  useRepositoryConnection(null);
});

/** A database holding two entries tagged under "work", one custom order row, and an untagged entry. */
async function taggedJournal(): Promise<MemoryConnection> {
  const db = await openRepositoryDatabase();
  await insertEntry(db, { id: 'a', text: '# A\n#work one', tags: ['work'], base_updated_at: OLD });
  await insertEntry(db, { id: 'b', text: '# B\n#work/sub two', tags: ['work/sub'] });
  await insertEntry(db, { id: 'c', text: '# C\nno tags' });
  await db.runAsync("INSERT INTO tag_order VALUES ('', 'work', 0, ?, 'synced')", OLD);
  return db;
}

/** What a reader sees: every entry's text and tags, every queued deletion and order row. */
async function visibleState(db: MemoryConnection) {
  const entries = await db.getAllAsync<Record<string, string>>('SELECT * FROM entries ORDER BY id');
  return {
    texts: entries.map((row) => `${row.id}: ${readEntryContent(row as never, TEST_KEY)}`),
    tags: (await db.getAllAsync<{ entry_id: string; tag: string }>('SELECT * FROM entry_tags ORDER BY entry_id, tag')).map(
      (r) => `${r.entry_id} ${r.tag}`,
    ),
    queued: (await db.getAllAsync<{ id: string }>('SELECT id FROM pending_deletions ORDER BY id')).map((r) => r.id),
  };
}

const order = async (db: MemoryConnection) =>
  (await db.getAllAsync<{ parent_path: string; name: string }>('SELECT * FROM tag_order')).map((r) => `${r.parent_path}|${r.name}`);

describe('a stop of the program at any statement', () => {
  it.each([
    ['renameTag', () => renameTag('work', 'job', TEST_KEY)],
    ['deleteTag', () => deleteTag('work', TEST_KEY)],
    ['permanentlyDeleteEntry of an entry that reached the server', () => permanentlyDeleteEntry('a')],
  ])('%s leaves the state before or after it, nothing in between', async (_name, operation) => {
    const reference = await taggedJournal();
    const before = await visibleState(reference);
    const orderBefore = await order(reference);
    const counting = faultyConnection(reference, Infinity);
    useRepositoryConnection(counting);
    await operation();
    const after = await visibleState(reference);
    const orderAfter = await order(reference);
    expect(after).not.toEqual(before);
    closeRepositoryDatabase(reference);

    for (let stopAt = 1; stopAt <= counting.sent; stopAt++) {
      const db = await taggedJournal();
      useRepositoryConnection(faultyConnection(db, stopAt));
      // The custom order moves after the entries, in its own unit, and a failure there is only logged.
      await operation().catch((error: Error) => expect(error.message).toBe(STOPPED));
      const state = await visibleState(db);
      expect([before, after], `stopped at statement ${stopAt} of ${counting.sent}`).toContainEqual(state);
      expect([orderBefore, orderAfter], `order, stopped at statement ${stopAt}`).toContainEqual(await order(db));
      closeRepositoryDatabase(db);
    }
  });
});

describe('saves that land during a tag change', () => {
  let db: MemoryConnection;
  beforeEach(async () => {
    db = await taggedJournal();
  });
  afterEach(() => closeRepositoryDatabase(db));

  /** Installs a connection that starts `work` once, just before the first statement `when` accepts. */
  function startDuring(when: (sql: string) => boolean, work: () => Promise<void>): () => Promise<void> {
    let started: Promise<void> | null = null;
    useRepositoryConnection(
      tappedConnection(db, (sql) => {
        if (!started && when(sql)) started = work();
      }),
    );
    return async () => {
      expect(started, 'the save was started').not.toBeNull();
      await started;
    };
  }

  it('a save between the rename reading an entry and rewriting it is kept, not overwritten', async () => {
    const saved = startDuring(
      (sql) => sql === 'BEGIN',
      () => updateEntryContent('a', '# A\n#work one, edited', TEST_KEY),
    );
    await renameTag('work', 'job', TEST_KEY);
    await saved();
    expect(readEntryContent((await getEntryById('a'))!, TEST_KEY)).toBe('# A\n#work one, edited');
    expect(readEntryContent((await getEntryById('b'))!, TEST_KEY)).toBe('# B\n#job/sub two');
  });

  it('a save while a rename fails and rolls back is kept', async () => {
    await insertEntry(db, { id: 'z-foreign', text: '#work sealed elsewhere', key: OTHER_KEY, tags: ['work'] });
    const saved = startDuring(
      (sql) => sql.startsWith('DELETE FROM entry_tags'),
      () => updateEntryContent('c', '# C\nsaved during the rename', TEST_KEY),
    );
    await expect(renameTag('work', 'job', TEST_KEY)).rejects.toThrow('Decryption failed');
    await saved();
    const row = (await getEntryById('c'))!;
    expect(readEntryContent(row, TEST_KEY)).toBe('# C\nsaved during the rename');
    expect(row.sync_status).toBe('dirty');
    expect(readEntryContent((await getEntryById('a'))!, TEST_KEY)).toBe('# A\n#work one');
  });
});

describe('the serial connection', () => {
  it('a plain statement waits for an open transaction instead of joining it', async () => {
    const db = await openMemoryConnection();
    await migrateDatabase(db);
    useRepositoryConnection(db);
    await insertEntry(db, { id: 'x', text: '# X' });
    const { entryDb, inTransaction } = await import('./entryDb');
    const conn = await entryDb();
    let outside: Promise<unknown> | null = null;
    const failing = inTransaction(conn, async (tx) => {
      await tx.runAsync("UPDATE entries SET icon = 'inside' WHERE id = 'x'");
      outside = conn.runAsync("UPDATE entries SET date = '2026-02-02T00:00:00.000Z' WHERE id = 'x'");
      await Promise.resolve();
      throw new Error('the transaction fails');
    });
    await expect(failing).rejects.toThrow('the transaction fails');
    await outside;
    expect(await db.getFirstAsync("SELECT icon, date FROM entries WHERE id = 'x'")).toEqual({
      icon: null,
      date: '2026-02-02T00:00:00.000Z',
    });
    db.close();
  });
});
