import { Text } from '@codemirror/state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  getEntryById,
  getEntryKnowingSealedText,
  getEntryStamp,
  readEntryContent,
  registerEntryObserver,
  saveEntryText,
  updateEntryContent,
  flushAllPending,
  hasPendingForEntry,
} from '../../store/entries';
import { encrypt, loadCipher } from '../../store/cipher';
import { extractTags } from '../../store/tags';
import type { MemoryConnection } from '../../store/testing/memoryConnection';
import {
  closeRepositoryDatabase,
  insertEntry,
  openRepositoryDatabase,
  OTHER_KEY,
  TEST_KEY,
} from '../../store/entries/testing/repositoryDatabase';
import { openedTextUnderKey, toListedEntries } from '../lists/listedEntry';
import { EntrySession, SAVE_DELAY_MS, takeUnsavedEdit, type SessionRepository } from './entrySession';

// Sessions run against the real repository on an in-memory SQLite database;
// only the change counters and the user notice are counted here.
let db: MemoryConnection;
let counters: { sync: number; tag: number; trouble: string[] };
let repo: SessionRepository;
const sessions: EntrySession[] = [];

beforeEach(async () => {
  db = await openRepositoryDatabase();
  counters = { sync: 0, tag: 0, trouble: [] };
  repo = {
    loadCipher,
    getEntryById,
    getEntryStamp,
    getEntryKnowingSealedText,
    openedText: openedTextUnderKey,
    readEntryContent,
    saveEntryText,
    extractTags,
    registerEntryObserver,
    bumpSyncVersion: () => (counters.sync += 1),
    bumpTagVersion: () => (counters.tag += 1),
    reportSaveTrouble: (id) => counters.trouble.push(id),
  };
});

afterEach(async () => {
  for (const s of sessions.splice(0)) await s.close();
  closeRepositoryDatabase(db);
  vi.restoreAllMocks();
});

async function open(entryId: string | null, key: Uint8Array | null = TEST_KEY): Promise<EntrySession> {
  const session = new EntrySession(repo);
  sessions.push(session);
  await session.setContext({ entryId, dbReady: true, masterKey: key });
  return session;
}

const stored = async (id: string) => {
  const row = (await getEntryById(id))!;
  return { row, text: readEntryContent(row, TEST_KEY) };
};
const tagsOf = async (id: string) =>
  (await db.getAllAsync<{ tag: string }>('SELECT tag FROM entry_tags WHERE entry_id = ? ORDER BY tag', [id])).map((r) => r.tag);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const failWrites = () => db.execAsync("CREATE TRIGGER fail_writes BEFORE UPDATE ON entries BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
const healWrites = () => db.execAsync('DROP TRIGGER fail_writes');

describe('editing session: saving', () => {
  it('writes the text with its tags 500 ms after the last change, not before, and raises both counters', async () => {
    const entry = await insertEntry(db, { text: '# old\n' });
    const session = await open(entry.id);
    expect(session.getState()).toMatchObject({ content: '# old\n', loading: false, loadedFor: entry.id });

    session.updateContent('# new\n#work/notes');
    await sleep(SAVE_DELAY_MS - 200);
    session.updateContent('# newer\n#work/notes #home');
    await sleep(SAVE_DELAY_MS - 100);
    expect((await stored(entry.id)).text).toBe('# old\n');
    expect(session.isPending()).toBe(true);

    await sleep(300);
    const after = await stored(entry.id);
    expect(after.text).toBe('# newer\n#work/notes #home');
    expect(after.row.sync_status).toBe('dirty');
    expect(await tagsOf(entry.id)).toEqual(['home', 'work/notes']);
    expect(counters).toMatchObject({ sync: 1, tag: 1 });
    expect(session.isPending()).toBe(false);
  });

  it('switching from A to B within the save delay writes A to A and then shows B', async () => {
    const a = await insertEntry(db, { text: '# A\n' });
    const b = await insertEntry(db, { text: '# B\n' });
    const session = await open(a.id);
    session.updateContent('# A typed\n');
    await session.setContext({ entryId: b.id, dbReady: true, masterKey: TEST_KEY });

    expect((await stored(a.id)).text).toBe('# A typed\n');
    expect((await stored(b.id)).text).toBe('# B\n');
    expect(session.getState()).toMatchObject({ content: '# B\n', loadedFor: b.id });
    expect(session.getState().entry?.id).toBe(b.id);
    await sleep(SAVE_DELAY_MS + 100);
    expect((await stored(b.id)).text).toBe('# B\n');
  });

  it('keeps a text whose write failed and writes it on the next trigger; repeated failure tells the user', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const entry = await insertEntry(db, { text: '# kept\n' });
    const session = await open(entry.id);
    await failWrites();

    session.updateContent('# kept\nline one');
    await sleep(SAVE_DELAY_MS + 150);
    expect(session.isPending()).toBe(true);
    expect(hasPendingForEntry(entry.id)).toBe(true);
    expect(session.getState()).toMatchObject({ content: '# kept\nline one', saving: false });
    expect(counters.trouble).toEqual([]);

    await flushAllPending();
    expect(counters.trouble).toEqual([entry.id]);
    expect(console.error).toHaveBeenCalledWith('Flush save failed:', expect.anything());
    expect(session.isPending()).toBe(true);

    await healWrites();
    await flushAllPending();
    expect((await stored(entry.id)).text).toBe('# kept\nline one');
    expect(session.isPending()).toBe(false);
  });

  it('a text that could not be written on leaving its entry stays registered for it and is written by the next sync flush', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const a = await insertEntry(db, { text: '# A\n' });
    const b = await insertEntry(db, { text: '# B\n' });
    const session = await open(a.id);
    await failWrites();
    session.updateContent('# A unsaved\n');
    await session.setContext({ entryId: b.id, dbReady: true, masterKey: TEST_KEY });
    expect(session.getState().content).toBe('# B\n');
    expect(hasPendingForEntry(a.id)).toBe(true);
    expect(counters.trouble).toContain(a.id);

    await healWrites();
    await flushAllPending();
    expect((await stored(a.id)).text).toBe('# A unsaved\n');
    expect(hasPendingForEntry(a.id)).toBe(false);
    expect(takeUnsavedEdit(a.id)).toBeNull();
  });

  it('reopening an entry whose text is still unsaved shows that text and saves it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const a = await insertEntry(db, { text: '# A\n' });
    const b = await insertEntry(db, { text: '# B\n' });
    const session = await open(a.id);
    await failWrites();
    session.updateContent('# A unsaved\n');
    await session.setContext({ entryId: b.id, dbReady: true, masterKey: TEST_KEY });
    await healWrites();
    await session.setContext({ entryId: a.id, dbReady: true, masterKey: TEST_KEY });
    expect(session.getState().content).toBe('# A unsaved\n');
    await session.flush();
    expect((await stored(a.id)).text).toBe('# A unsaved\n');
  });
});

describe('editing session: documents handed over per key', () => {
  // An editor document that counts how often its whole text is built.
  const counted = (text: string) => {
    const doc = Text.of(text.split('\n'));
    const handle = { builds: 0, toString: () => (handle.builds++, doc.toString()) };
    return handle;
  };

  it('builds the text once, when the timer fires, and writes the newest document', async () => {
    const entry = await insertEntry(db, { text: '# a\n' });
    const session = await open(entry.id);
    const typed = ['# ab\n', '# abc\n', '# abc\n#tag'].map(counted);
    for (const doc of typed) session.updateContent(doc);
    expect(typed.map((d) => d.builds)).toEqual([0, 0, 0]);
    await sleep(SAVE_DELAY_MS + 150);
    expect(typed.map((d) => d.builds)).toEqual([0, 0, 1]);
    expect((await stored(entry.id)).text).toBe('# abc\n#tag');
    expect(await tagsOf(entry.id)).toEqual(['tag']);
    expect(session.getState().content).toBe('# abc\n#tag');
    expect(typed[2].builds).toBe(1);
  });

  it('a burst of keys arms one save timer, and one write of the newest text follows the last key', async () => {
    const entry = await insertEntry(db, { text: '# a\n' });
    const session = await open(entry.id);
    const timers = vi.spyOn(globalThis, 'setTimeout');
    for (let i = 1; i <= 30; i++) session.updateContent(`# a${'b'.repeat(i)}\n`);
    expect(timers).toHaveBeenCalledTimes(1);
    timers.mockRestore();
    await sleep(SAVE_DELAY_MS - 150);
    session.updateContent('# last\n');
    await sleep(SAVE_DELAY_MS - 100);
    expect((await stored(entry.id)).text).toBe('# a\n');
    await sleep(250);
    expect((await stored(entry.id)).text).toBe('# last\n');
    expect(counters.sync).toBe(1);
  });

  it.each([
    ['a string after a document whose text was read', [counted('# one\n'), '# two\n'], true],
    ['a document after a string whose text was read', ['# one\n', counted('# two\n')], true],
    ['a document after a document, flushed at once', [counted('# one\n'), counted('# two\n')], false],
  ])('%s: the newest text is shown and written', async (_name, docs, readBetween) => {
    const entry = await insertEntry(db, { text: '# a\n' });
    const session = await open(entry.id);
    session.updateContent(docs[0]);
    if (readBetween) expect(session.getState().content).toBe('# one\n');
    session.updateContent(docs[1]);
    expect(session.getState().content).toBe('# two\n');
    await session.flush();
    expect((await stored(entry.id)).text).toBe('# two\n');
  });

  it('learns its own write and a sync that only moved the status without opening the text again', async () => {
    const entry = await insertEntry(db, { text: '# a\n' });
    const session = await open(entry.id);
    const revision = session.getState().contentRevision;
    session.updateContent('# ab\n');
    await session.flush();
    const opened = vi.fn(readEntryContent);
    repo.readEntryContent = opened;
    // After its own save the stamp shows nothing new: the sealed text is not read again.
    const readRow = vi.fn(getEntryById);
    repo.getEntryById = readRow;
    await session.refresh();
    expect(readRow).not.toHaveBeenCalled();
    await db.runAsync("UPDATE entries SET sync_status = 'synced' WHERE id = ?", [entry.id]);
    await session.refresh();
    expect(opened).not.toHaveBeenCalled();
    expect(session.getState().entry).toEqual(await getEntryById(entry.id));
    expect(session.getState()).toMatchObject({ content: '# ab\n', contentRevision: revision });
  });
});

describe('editing session: what it refuses', () => {
  it('opens an entry sealed with another key read-only and never writes over its ciphertext', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const entry = await insertEntry(db, { text: 'secret', key: OTHER_KEY });
    const session = await open(entry.id);
    expect(session.getState()).toMatchObject({ unreadable: true, content: '', loading: false });
    expect(session.getState().error).toMatch(/Decryption failed/);

    session.updateContent('typed over it');
    await session.flush();
    await sleep(SAVE_DELAY_MS + 100);
    const row = (await getEntryById(entry.id))!;
    expect({ blob: row.encrypted_blob, nonce: row.nonce, updated: row.updated_at }).toEqual({
      blob: entry.encrypted_blob,
      nonce: entry.nonce,
      updated: entry.updated_at,
    });
    expect(session.isPending()).toBe(false);
  });

  it('without a key reads nothing and ignores typing; the key arriving loads the entry', async () => {
    const entry = await insertEntry(db, { text: '# locked\n' });
    const session = await open(entry.id, null);
    expect(session.getState()).toMatchObject({ loading: true, content: '' });
    session.updateContent('typed');
    expect(session.getState().content).toBe('');
    await session.setContext({ entryId: entry.id, dbReady: true, masterKey: TEST_KEY });
    expect(session.getState()).toMatchObject({ loading: false, content: '# locked\n' });
  });

  it('a missing entry opens without an entry and ignores typing', async () => {
    const session = await open('no-such-id');
    session.updateContent('x');
    expect(session.getState()).toMatchObject({ entry: null, content: '', loading: false, loadedFor: 'no-such-id' });
  });
});

describe('editing session: versions from storage', () => {
  it('after its own save learns the new updated_at without replacing the text', async () => {
    const entry = await insertEntry(db, { text: '# a\n' });
    const session = await open(entry.id);
    const revision = session.getState().contentRevision;
    session.updateContent('# ab\n');
    await session.flush();
    await session.refresh();
    expect(session.getState().entry!.updated_at).not.toBe(entry.updated_at);
    expect(session.getState().contentRevision).toBe(revision);
  });

  it('adopts a text changed elsewhere, but never while typed text waits', async () => {
    const entry = await insertEntry(db, { text: '# a\n' });
    const session = await open(entry.id);
    const revision = session.getState().contentRevision;

    await updateEntryContent(entry.id, '# renamed\n', TEST_KEY);
    await session.refresh();
    expect(session.getState()).toMatchObject({ content: '# renamed\n', contentRevision: revision + 1 });

    session.updateContent('# renamed and typed\n');
    await updateEntryContent(entry.id, '# from elsewhere\n', TEST_KEY);
    await session.refresh();
    expect(session.getState().content).toBe('# renamed and typed\n');
  });

  it('takes a remote version through the registry unless typed text waits', async () => {
    const entry = await insertEntry(db, { text: '# a\n' });
    const session = await open(entry.id);
    const remote = await insertEntry(db, { id: 'tmp', text: '# remote\n' });
    session.applyRemote({ ...remote, id: entry.id });
    expect(session.getState().content).toBe('# remote\n');

    session.updateContent('# mine\n');
    session.applyRemote({ ...remote, id: entry.id });
    expect(session.getState().content).toBe('# mine\n');
  });
});

describe('editing session: a text the lists already opened', () => {
  // The list opens the row first (with `listKey`), then the stored row may
  // change before the session opens the entry with TEST_KEY.
  it.each([
    ['the row unchanged', TEST_KEY, async () => {}, { content: '# listed\n', unreadable: false }, false],
    [
      'the row saved again since',
      TEST_KEY,
      (id: string) => updateEntryContent(id, '# newer\n', TEST_KEY),
      { content: '# newer\n', unreadable: false },
      true,
    ],
    [
      'another blob under the same nonce',
      TEST_KEY,
      (id: string) => db.runAsync('UPDATE entries SET encrypted_blob = ? WHERE id = ?', [encrypt('# forged\n', TEST_KEY).ciphertext, id]),
      { content: '', unreadable: true },
      true,
    ],
    ['listed under another key', OTHER_KEY, async () => {}, { content: '', unreadable: true }, true],
  ])('%s', async (_name, listKey, change, expected, opensRow) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const entry = await insertEntry(db, { text: '# listed\n', key: listKey });
    expect(toListedEntries([(await getEntryById(entry.id))!], listKey)[0].content).toBe('# listed\n');
    await change(entry.id);
    const opened = vi.fn(readEntryContent);
    repo.readEntryContent = opened;

    const session = await open(entry.id);
    expect(session.getState()).toMatchObject({ ...expected, loading: false });
    expect(opened).toHaveBeenCalledTimes(opensRow ? 1 : 0);
    // Later stamp checks and saves compare against the row exactly as stored.
    expect(session.getState().entry).toEqual(await getEntryById(entry.id));
  });

  it('takes its own saved text back on reopening, and misses once the entry is gone', async () => {
    const entry = await insertEntry(db, { text: '# a\n' });
    repo.saveEntryText = async (id, text, tags, key) => {
      const written = await saveEntryText(id, text, tags, key);
      toListedEntries([(await getEntryById(id))!], key);
      return written;
    };
    const first = await open(entry.id);
    first.updateContent('# saved\n');
    await first.close();
    const opened = vi.fn(readEntryContent);
    repo.readEntryContent = opened;
    expect((await open(entry.id)).getState()).toMatchObject({ content: '# saved\n', unreadable: false });
    expect(opened).not.toHaveBeenCalled();

    await db.runAsync('DELETE FROM entries WHERE id = ?', [entry.id]);
    expect((await open(entry.id)).getState()).toMatchObject({ entry: null, content: '', loadedFor: entry.id });
  });
});
