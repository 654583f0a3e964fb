import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { encrypt, loadCipher, readEntryContent } from '../cipher';
import type { MemoryConnection } from '../testing/memoryConnection';
import { decideConflictOutcome, plaintextEquals, type VersionRecord } from './conflictRules';
import { getEntryById } from './entryReads';
import type { EntryRow } from './entryRow';
import { updateEntryContent } from './entryWrites';
import {
  applyRemoteEntry,
  getConflictCount,
  getConflictEntries,
  getDirtyEntries,
  getUnsyncedEntryCount,
  healIdenticalConflicts,
  markEntryConflict,
  markEntrySynced,
  removeSyncedCopy,
  resolveConflictKeepMine,
  resolveConflictUseRemote,
  resolveConflictWithMerged,
  restampDirtyEntriesUpTo,
  restoreConflictState,
  type RemoteEntry,
} from './syncRows';
import { useRepositoryConnection } from './entryDb';
import { tappedConnection } from '../testing/tappedConnection';
import { closeRepositoryDatabase, insertEntry, OTHER_KEY, openRepositoryDatabase, TEST_KEY } from './testing/repositoryDatabase';

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
});
afterEach(() => closeRepositoryDatabase(db));

const T1 = '2026-02-01T10:00:00.000Z';
const T2 = '2026-02-01T11:00:00.000Z';
const T3 = '2026-02-01T12:00:00.000Z';

function remoteOf(row: EntryRow, fields: Partial<RemoteEntry> & { text?: string }): RemoteEntry {
  const { text, ...rest } = fields;
  const sealed = text === undefined ? { ciphertext: row.encrypted_blob, nonce: row.nonce } : encrypt(text, TEST_KEY);
  return {
    id: row.id,
    date: row.date,
    entry_type: row.entry_type,
    encrypted_blob: sealed.ciphertext,
    nonce: sealed.nonce,
    created_at: row.created_at,
    updated_at: row.updated_at,
    deleted_at: row.deleted_at,
    icon: row.icon,
    pinned_at: row.pinned_at,
    ...rest,
  };
}

describe('decisions', () => {
  beforeEach(() => loadCipher());
  const version = (text: string, updated_at: string, extra: Partial<VersionRecord> = {}, key = TEST_KEY): VersionRecord => {
    const s = encrypt(text, key);
    return {
      encrypted_blob: s.ciphertext,
      nonce: s.nonce,
      updated_at,
      pinned_at: null,
      icon: null,
      entry_type: 'note',
      date: null,
      deleted_at: null,
      ...extra,
    };
  };
  it.each([
    ['"a" and "a\\n" are equal', 'a', 'a\n', true],
    ['one break only is dropped', 'a\n\n', 'a', false],
    ['different texts', 'a', 'b', false],
  ])('%s', (_n, a, b, equal) => expect(plaintextEquals(a, b)).toBe(equal));

  it.each([
    ['no key', () => [version('a', T1), version('a', T2)], null, 'real-conflict'],
    ['a side that does not open', () => [version('a', T1), version('a', T2, {}, OTHER_KEY)], TEST_KEY, 'real-conflict'],
    ['remote later wins metadata', () => [version('a', T1), version('a\n', T2, { pinned_at: T2 })], TEST_KEY, 'changed'],
    ['equal stamps: remote wins', () => [version('a', T2), version('a', T2, { icon: 'x' })], TEST_KEY, 'changed'],
    [
      'local later keeps its metadata',
      () => [version('a', T3, { icon: 'mine' }), version('a', T2, { icon: 'theirs' })],
      TEST_KEY,
      'unchanged',
    ],
  ] as const)('%s', (_n, versions, key, expected) => {
    const [local, remote] = versions();
    const d = decideConflictOutcome(local, remote, key);
    if (expected === 'real-conflict') expect(d.kind).toBe('real-conflict');
    else expect(d).toMatchObject({ kind: 'fast-forward', metadataChanged: expected === 'changed' });
  });
});

describe('applyRemoteEntry', () => {
  it.each([
    ['unknown id is inserted synced', null, {}, 'inserted', { sync_status: 'synced', base_updated_at: T2 }],
    [
      'later version overwrites a synced row',
      { sync_status: 'synced', updated_at: T1, base_updated_at: T1 },
      { text: 'new' },
      'applied',
      { sync_status: 'synced', updated_at: T2 },
    ],
    ['earlier version leaves a synced row', { sync_status: 'synced', updated_at: T3, base_updated_at: T3 }, {}, 'noop', { updated_at: T3 }],
    [
      'same stamp repairs only the base',
      { sync_status: 'synced', updated_at: T2, base_updated_at: null },
      {},
      'noop',
      { base_updated_at: T2 },
    ],
    [
      'dirty row the server has not moved past',
      { sync_status: 'dirty', updated_at: T3, base_updated_at: T2 },
      { text: 'other' },
      'noop',
      { sync_status: 'dirty' },
    ],
    [
      'dirty row, different text → conflict',
      { sync_status: 'dirty', updated_at: T3, base_updated_at: T1 },
      { text: 'other' },
      'conflict',
      { sync_status: 'conflict', conflict_remote_updated_at: T2 },
    ],
    [
      'row in conflict is left alone',
      { sync_status: 'conflict', updated_at: T3, base_updated_at: T1 },
      { text: 'other' },
      'noop',
      { sync_status: 'conflict' },
    ],
  ] as const)('%s', async (_n, local, remoteFields, kind, expected) => {
    const row = local ? await insertEntry(db, { ...local, text: 'mine' }) : await insertEntry(db, { text: 'x' });
    if (!local) await db.runAsync('DELETE FROM entries WHERE id = ?', row.id);
    const outcome = await applyRemoteEntry(remoteOf(row, { updated_at: T2, ...remoteFields }), TEST_KEY);
    expect(outcome.kind).toBe(kind);
    expect(await getEntryById(row.id)).toMatchObject(expected);
  });

  it('a version of an id queued for deletion is ignored', async () => {
    const row = await insertEntry(db, {});
    await db.runAsync('DELETE FROM entries WHERE id = ?', row.id);
    await db.runAsync('INSERT INTO pending_deletions (id, queued_at) VALUES (?, ?)', [row.id, T1]);
    expect((await applyRemoteEntry(remoteOf(row, { updated_at: T2 }), TEST_KEY)).kind).toBe('noop');
    expect(await getEntryById(row.id)).toBeNull();
  });
});

describe('marks and resolutions', () => {
  it.each([
    ['later', false],
    // Both writes read the same clock: the edit still has to carry a stamp of its own.
    ['within the millisecond of the pushed version', true],
  ])('markEntrySynced leaves a row edited meanwhile (%s) dirty but based on the pushed stamp', async (_when, sameMillisecond) => {
    const row = await insertEntry(db, { sync_status: 'dirty', updated_at: T1 });
    const clock = sameMillisecond ? vi.spyOn(Date, 'now').mockReturnValue(Date.parse('2031-05-01T08:00:00.000Z')) : null;
    try {
      if (sameMillisecond) await updateEntryContent(row.id, 'pushed version', TEST_KEY);
      const pushed = (await getEntryById(row.id))!.updated_at;
      await updateEntryContent(row.id, 'later edit', TEST_KEY);
      await markEntrySynced(row.id, pushed);
      const after = (await getEntryById(row.id))!;
      expect(after).toMatchObject({ sync_status: 'dirty', base_updated_at: pushed });
      expect(after.updated_at > pushed).toBe(true);
    } finally {
      clock?.mockRestore();
    }
  });

  it.each([
    ['keep mine', (id: string) => resolveConflictKeepMine(id), 'mine', 'dirty'],
    ['use remote', (id: string) => resolveConflictUseRemote(id), 'theirs', 'synced'],
    ['merged', (id: string) => resolveConflictWithMerged(id, 'merged', TEST_KEY), 'merged', 'dirty'],
  ] as const)('%s resolves against the stash; undo only while unchanged', async (_n, resolve, text, status) => {
    const row = await insertEntry(db, { sync_status: 'dirty', updated_at: T3, base_updated_at: T1, text: 'mine' });
    const theirs = encrypt('theirs', TEST_KEY);
    await markEntryConflict(row.id, theirs.ciphertext, theirs.nonce, T2);
    expect(await getConflictCount()).toBe(1);
    const snapshot = (await resolve(row.id))!;
    const after = (await getEntryById(row.id))!;
    expect(readEntryContent(after, TEST_KEY)).toBe(text);
    expect(after).toMatchObject({ sync_status: status, base_updated_at: T2, conflict_remote_blob: null });
    expect(await getConflictCount()).toBe(0);
    // An edit after the resolution blocks the undo…
    await db.runAsync('UPDATE entries SET updated_at = ? WHERE id = ?', ['2030-01-01T00:00:00.000Z', row.id]);
    expect(await restoreConflictState(snapshot, after.updated_at)).toBe(false);
    // …while an unchanged entry goes back into the same conflict.
    await db.runAsync('UPDATE entries SET updated_at = ? WHERE id = ?', [after.updated_at, row.id]);
    expect(await restoreConflictState(snapshot, after.updated_at)).toBe(true);
    expect(await getEntryById(row.id)).toMatchObject({ sync_status: 'conflict', conflict_remote_updated_at: T2, updated_at: T3 });
  });

  it('use remote and merged refuse an incomplete stash; healing clears only equal texts', async () => {
    const bare = await insertEntry(db, { sync_status: 'conflict', text: 'a' });
    expect(await resolveConflictUseRemote(bare.id)).toBeNull();
    expect(await resolveConflictWithMerged(bare.id, 'x', TEST_KEY)).toBeNull();
    const same = await insertEntry(db, { sync_status: 'dirty', text: 'same' });
    const other = await insertEntry(db, { sync_status: 'dirty', text: 'mine' });
    const s1 = encrypt('same\n', TEST_KEY);
    const s2 = encrypt('theirs', TEST_KEY);
    await markEntryConflict(same.id, s1.ciphertext, s1.nonce, T2);
    await markEntryConflict(other.id, s2.ciphertext, s2.nonce, T2);
    expect(await healIdenticalConflicts(TEST_KEY)).toBe(1);
    expect(await getEntryById(same.id)).toMatchObject({ sync_status: 'synced', updated_at: T2, base_updated_at: T2 });
    expect((await getEntryById(other.id))!.sync_status).toBe('conflict');
  });

  it.each([
    ['synced', 'removed'],
    ['dirty', 'unsynced'],
    ['conflict', 'unsynced'],
  ] as const)('a remote deletion removes a %s copy only when nothing is unsynced', async (status, result) => {
    const row = await insertEntry(db, { sync_status: status, base_updated_at: T1, tags: ['a'] });
    expect(await removeSyncedCopy(row.id)).toBe(result);
    expect((await getEntryById(row.id)) === null).toBe(result === 'removed');
    const tags = await db.getAllAsync('SELECT * FROM entry_tags WHERE entry_id = ?', row.id);
    expect(tags.length).toBe(result === 'removed' ? 0 : 1);
  });
});

describe('the sync reads', () => {
  it('find the unsynced rows through the sync state index, never by reading the whole table', async () => {
    await insertEntry(db, { sync_status: 'dirty', updated_at: T1 });
    await insertEntry(db, {
      sync_status: 'conflict',
      conflict_remote_blob: 'b',
      conflict_remote_nonce: 'n',
      conflict_remote_updated_at: T2,
    });
    for (let n = 0; n < 20; n++) await insertEntry(db);
    const sent: string[] = [];
    useRepositoryConnection(tappedConnection(db, (sql) => sent.push(sql)));
    // What a sync run and the sync indicator ask; each answers as before.
    expect((await getDirtyEntries()).length).toBe(1);
    await restampDirtyEntriesUpTo(T1);
    expect(await getConflictCount()).toBe(1);
    expect((await getConflictEntries()).length).toBe(1);
    expect(await getUnsyncedEntryCount()).toBe(2);
    await healIdenticalConflicts(TEST_KEY);
    useRepositoryConnection(db);

    const reads = [...new Set(sent.filter((sql) => /^\s*SELECT\b[\s\S]*\bFROM entries\b/i.test(sql)))];
    expect(reads.length).toBeGreaterThanOrEqual(5);
    for (const sql of reads) {
      const plan = await db.getAllAsync<{ detail: string }>(`EXPLAIN QUERY PLAN ${sql}`);
      expect(plan.map((step) => step.detail).join('; '), sql).toMatch(/USING (COVERING )?INDEX idx_entries_sync_status/);
      expect(
        plan.filter((step) => /^SCAN entries\b/.test(step.detail)),
        sql,
      ).toEqual([]);
    }
  });
});
