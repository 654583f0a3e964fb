import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { getEntryById, readEntryContent, updateEntryContent } from '../../store/entries';
import type { MemoryConnection } from '../../store/testing/memoryConnection';
import {
  closeRepositoryDatabase,
  insertEntry,
  openRepositoryDatabase,
  OTHER_KEY,
  TEST_KEY,
} from '../../store/entries/testing/repositoryDatabase';
import { keepRescueCopy, recoverRescuedTexts } from './unsavedRescue';

// Node has no page storage: a plain in-memory Storage stands in for it.
class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  key(i: number) {
    return [...this.items.keys()][i] ?? null;
  }
  getItem(k: string) {
    return this.items.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    this.items.set(k, String(v));
  }
  removeItem(k: string) {
    this.items.delete(k);
  }
  clear() {
    this.items.clear();
  }
}

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
  (globalThis as { localStorage?: Storage }).localStorage = new MemoryStorage();
});
afterEach(() => {
  closeRepositoryDatabase(db);
  delete (globalThis as { localStorage?: Storage }).localStorage;
});

const textOf = async (id: string) => readEntryContent((await getEntryById(id))!, TEST_KEY);

describe('text rescued from a page that went away mid-save', () => {
  it('is written when its entry was not written since, and the copy is sealed, not clear text', async () => {
    const entry = await insertEntry(db, { text: '# Before\n' });
    keepRescueCopy(entry, '# Before\nlast key #late', TEST_KEY);
    expect(JSON.stringify([...Array(localStorage.length)].map((_, i) => localStorage.getItem(localStorage.key(i)!)))).not.toContain(
      'last key',
    );

    expect(await recoverRescuedTexts(TEST_KEY)).toEqual([entry.id]);
    expect(await textOf(entry.id)).toBe('# Before\nlast key #late');
    expect(localStorage.length).toBe(0);
    expect((await db.getAllAsync<{ tag: string }>('SELECT tag FROM entry_tags WHERE entry_id = ?', [entry.id])).map((r) => r.tag)).toEqual([
      'late',
    ]);
  });

  it.each([
    [
      'the write landed after all (or a newer version arrived)',
      async (id: string) => updateEntryContent(id, '# Newer\n', TEST_KEY),
      '# Newer\n',
    ],
    ['the entry is gone', async (id: string) => db.runAsync('DELETE FROM entries WHERE id = ?', [id]), null],
  ])('is dropped without writing when %s', async (_, change, expected) => {
    const entry = await insertEntry(db, { text: '# Before\n' });
    keepRescueCopy(entry, '# stale copy\n', TEST_KEY);
    await change(entry.id);
    expect(await recoverRescuedTexts(TEST_KEY)).toEqual([]);
    expect(localStorage.length).toBe(0);
    if (expected !== null) expect(await textOf(entry.id)).toBe(expected);
  });

  it('a copy sealed with another key is left for that key', async () => {
    const entry = await insertEntry(db, { text: '# Before\n' });
    keepRescueCopy(entry, '# other key\n', OTHER_KEY);
    const quiet = console.error;
    console.error = () => {};
    try {
      expect(await recoverRescuedTexts(TEST_KEY)).toEqual([]);
    } finally {
      console.error = quiet;
    }
    expect(localStorage.length).toBe(1);
    expect(await textOf(entry.id)).toBe('# Before\n');
  });
});
