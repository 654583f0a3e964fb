import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import {
  getLiveEntryVersions,
  permanentlyDeleteEntry,
  readOpenedEntries,
  softDeleteEntry,
  updateEntryContent,
  loadCipher,
} from '../../store/entries';
import {
  closeRepositoryDatabase,
  insertEntry,
  openRepositoryDatabase,
  OTHER_KEY,
  TEST_KEY,
} from '../../store/entries/testing/repositoryDatabase';
import type { MemoryConnection } from '../../store/testing/memoryConnection';
import { holdBackgroundWork } from '../../platform/userWaiting';
import { IndexClosedError, startIndex, type IndexClient } from './indexClient';
import { SearchIndex, type SearchEntrySource, type SearchStoreView } from './searchIndex';

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
});
afterEach(() => closeRepositoryDatabase(db));

/** The real repository, counting how many entries are opened. */
function countingSource() {
  const counts = { decrypts: 0 };
  const source: SearchEntrySource = {
    loadCipher,
    getLiveEntryVersions,
    async *readOpenedEntries(key, options) {
      for await (const page of readOpenedEntries(key, options)) {
        counts.decrypts += page.entries.length + page.unopened.length;
        yield page;
      }
    },
  };
  return { source, counts };
}

const titles = async (index: SearchIndex, q: string) => (await index.query(q)).map((r) => r.title);

describe('SearchIndex over the real repository', () => {
  it('indexes live entries it can open, with the stored fields a result needs', async () => {
    await insertEntry(db, { text: '# Harbour walk\nboats #travel/coast', entry_type: 'journal', date: '2026-03-01T09:00:00.000Z' });
    await insertEntry(db, { text: '# Trashed harbour\n', deleted_at: '2026-03-02T00:00:00.000Z' });
    await insertEntry(db, { text: '# Foreign harbour\n', key: OTHER_KEY });
    const index = new SearchIndex(countingSource().source);
    await index.build(TEST_KEY);
    expect(index.isReady()).toBe(true);
    expect(await index.query('harbour')).toEqual([
      expect.objectContaining({
        title: 'Harbour walk',
        entryType: 'journal',
        date: '2026-03-01T09:00:00.000Z',
        updatedAt: '2026-01-01T00:00:00.000Z',
      }),
    ]);
    expect(await titles(index, 'coast')).toEqual(['Harbour walk']);
    expect(await index.query('   ')).toEqual([]);
  });

  it('refresh decrypts only changed entries and follows edits, trash and permanent deletion', async () => {
    const keep = await insertEntry(db, { text: '# Kept apples\n' });
    const edit = await insertEntry(db, { text: '# Old pears\n' });
    const trash = await insertEntry(db, { text: '# Trash plums\n' });
    const gone = await insertEntry(db, { text: '# Gone cherries\n' });
    const { source, counts } = countingSource();
    const index = new SearchIndex(source);
    await index.build(TEST_KEY);
    counts.decrypts = 0;

    await updateEntryContent(edit.id, '# New quinces\n', TEST_KEY);
    await softDeleteEntry(trash.id);
    await permanentlyDeleteEntry(gone.id);
    await index.refresh(TEST_KEY);

    expect(counts.decrypts).toBe(1);
    expect(await titles(index, 'pears')).toEqual([]);
    expect(await titles(index, 'quinces')).toEqual(['New quinces']);
    expect(await titles(index, 'plums')).toEqual([]);
    expect(await titles(index, 'cherries')).toEqual([]);
    expect(await titles(index, 'apples')).toEqual(['Kept apples']);
    expect(keep.id).toBeTruthy();
  });

  it('a clear during a build discards it; the next build starts afresh', async () => {
    for (let i = 0; i < 40; i++) await insertEntry(db, { text: `# Note ${i}\nlantern` });
    const index = new SearchIndex(countingSource().source);
    const first = index.build(TEST_KEY);
    expect(index.build(TEST_KEY)).toBe(first);
    index.clear();
    await first;
    expect(index.isReady()).toBe(false);
    expect(index.isBuilding()).toBe(false);
    expect(await index.query('lantern')).toEqual([]);
    await index.build(TEST_KEY);
    expect(await index.query('lantern')).toHaveLength(30);
  });

  it('a clear during a build ends the index holding its texts, and hands it nothing more', async () => {
    for (let i = 0; i < 600; i++) await insertEntry(db, { text: `# Note ${i}\nlantern` });
    const { source } = countingSource();
    // The second page is held until the clear below has happened.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let pagesRead = 0;
    const started: IndexClient[] = [];
    const pagesAdded: number[] = [];
    const index = new SearchIndex(
      {
        ...source,
        async *readOpenedEntries(key, options) {
          for await (const page of source.readOpenedEntries(key, options)) {
            if (++pagesRead === 2) await held;
            yield page;
          }
        },
      },
      () => {
        const client = startIndex('this thread');
        const add = client.add.bind(client);
        client.add = (page) => (pagesAdded.push(page.ids.length), add(page));
        started.push(client);
        return client;
      },
    );
    const building = index.build(TEST_KEY);
    await vi.waitFor(() => expect(pagesRead).toBe(2));
    index.clear();
    release();
    await building;
    // The first page (250 entries) in its slices, and nothing of the second.
    expect(pagesAdded.reduce((a, b) => a + b, 0)).toBe(250);
    await expect(started[0].query('lantern', 5)).rejects.toBeInstanceOf(IndexClosedError);
    expect(index.getStatus()).toMatchObject({ ready: false, building: false, indexed: 0 });
    expect(await index.query('lantern')).toEqual([]);
  });

  it('hands the index short slices, and nothing while an entry is being opened until it is drawn', async () => {
    for (let i = 0; i < 300; i++) await insertEntry(db, { text: `# Note ${i}\nlantern` });
    const slices: number[] = [];
    // An entry starts opening right as the first slice is handed over.
    let release = () => {};
    const index = new SearchIndex(countingSource().source, () => {
      const client = startIndex('this thread');
      const add = client.add.bind(client);
      client.add = (page) => {
        slices.push(page.ids.length);
        if (slices.length === 1) release = holdBackgroundWork();
        return add(page);
      };
      return client;
    });
    const building = index.build(TEST_KEY);
    await vi.waitFor(() => expect(slices.length).toBe(1));
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(slices).toHaveLength(1);
    expect(index.isBuilding()).toBe(true);
    release();
    await building;
    expect(index.isReady()).toBe(true);
    expect(Math.max(...slices)).toBeLessThanOrEqual(20);
    expect(slices.reduce((a, b) => a + b, 0)).toBe(300);
    expect(index.getStatus()).toMatchObject({ indexed: 300, total: 300 });
    expect(await index.query('lantern')).toHaveLength(30);
  });

  it('a failed read is reported by the build and leaves no index behind', async () => {
    const index = new SearchIndex({
      ...countingSource().source,
      async *readOpenedEntries() {
        throw new Error('disk gone');
      },
    });
    await expect(index.build(TEST_KEY)).rejects.toThrow('disk gone');
    expect(index.isReady()).toBe(false);
    expect(index.isBuilding()).toBe(false);
    expect(index.getStatus().building).toBe(false);
  });
});

describe('SearchIndex.watch', () => {
  const initial: SearchStoreView = { masterKey: TEST_KEY, hasMasterKey: true, isAuthenticated: true, syncVersion: 0 };

  it.each([
    ['the key goes (lock)', { masterKey: null, hasMasterKey: false }],
    ['another key replaces it', { masterKey: new Uint8Array(32).fill(9) }],
    ['the session ends', { isAuthenticated: false }],
  ])('clears when %s', async (_name, change) => {
    await insertEntry(db, { text: '# Secret lighthouse\n' });
    const store = create<SearchStoreView>(() => initial);
    const index = new SearchIndex(countingSource().source);
    const stop = index.watch(store);
    await index.build(TEST_KEY);
    expect(await titles(index, 'lighthouse')).toEqual(['Secret lighthouse']);
    store.setState(change);
    expect(index.isReady()).toBe(false);
    expect(await index.query('lighthouse')).toEqual([]);
    stop();
  });

  it('refreshes on a change counter bump, including one that arrives mid-build', async () => {
    const row = await insertEntry(db, { text: '# Draft\nwillow' });
    const store = create<SearchStoreView>(() => initial);
    const { source } = countingSource();
    // The build's read is held until the edit below has landed and been announced.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let firstRead = true;
    const index = new SearchIndex({
      ...source,
      async *readOpenedEntries(key, options) {
        for await (const page of source.readOpenedEntries(key, options)) {
          if (firstRead) {
            firstRead = false;
            await held;
          }
          yield page;
        }
      },
    });
    const stop = index.watch(store);
    const building = index.build(TEST_KEY);
    await vi.waitFor(() => expect(firstRead).toBe(false));
    await updateEntryContent(row.id, '# Draft\nbirch', TEST_KEY);
    store.setState({ syncVersion: 1 });
    release();
    await building;
    await vi.waitFor(async () => expect(await titles(index, 'birch')).toEqual(['Draft']));
    expect(await titles(index, 'willow')).toEqual([]);
    stop();
  });
});
