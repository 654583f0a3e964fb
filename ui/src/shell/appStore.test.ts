import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from './appStore';
import { openMemoryConnection, type MemoryConnection } from '../store/testing/memoryConnection';
import { readLocalPreferences } from '../store/settings/preferences';

/** A Map-backed stand-in for the page's localStorage (Node has none). */
function memoryStorage(initial: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(initial));
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (k) => map.get(k) ?? null,
    key: (i) => [...map.keys()][i] ?? null,
    removeItem: (k) => void map.delete(k),
    setItem: (k, v) => void map.set(k, String(v)),
  };
}

const APP_SETTINGS_DDL =
  "CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT NOT NULL DEFAULT 'dirty');";

let db: MemoryConnection;
beforeEach(async () => {
  db = await openMemoryConnection();
  await db.execAsync(APP_SETTINGS_DDL);
});
afterEach(() => {
  db.close();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('master key handling', () => {
  it.each([
    { name: 'same array again is kept intact', next: 'same', oldZeroed: false, has: true },
    { name: 'a different array zeroes the old one', next: 'other', oldZeroed: true, has: true },
    { name: 'null zeroes the held key', next: 'null', oldZeroed: true, has: false },
  ])('$name', ({ next, oldZeroed, has }) => {
    const store = createAppStore({ openDatabase: async () => db });
    const held = new Uint8Array(32).fill(7);
    store.getState().setMasterKey(held);
    const replacement = next === 'same' ? held : next === 'other' ? new Uint8Array(32).fill(9) : null;
    store.getState().setMasterKey(replacement);
    expect(held.every((b) => b === 0)).toBe(oldZeroed);
    expect(store.getState().masterKey).toBe(replacement);
    expect(store.getState().hasMasterKey).toBe(has);
    if (replacement && replacement !== held) expect(replacement.every((b) => b === 9)).toBe(true);
  });
});

describe('initDb', () => {
  it('stores the failure text, then a retry clears it and marks the database ready', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failures: unknown[] = [new Error('disk I/O error'), 'worker failed to start'];
    const store = createAppStore({
      openDatabase: async () => {
        if (failures.length) throw failures.shift();
        return db;
      },
    });
    await store.getState().initDb();
    expect(store.getState()).toMatchObject({ dbError: 'disk I/O error', isDbReady: false });
    expect(errors).toHaveBeenCalledWith('SQLite init failed:', 'disk I/O error');

    await store.getState().initDb();
    expect(store.getState()).toMatchObject({ dbError: 'worker failed to start', isDbReady: false });

    await store.getState().initDb();
    expect(store.getState()).toMatchObject({ dbError: null, isDbReady: true });
  });

  it('change counters only grow', () => {
    const store = createAppStore({ openDatabase: async () => db });
    store.getState().bumpSyncVersion();
    store.getState().bumpSyncVersion();
    store.getState().bumpTagVersion();
    expect(store.getState()).toMatchObject({ syncVersion: 2, tagVersion: 1 });
  });
});

describe('synced preferences', () => {
  it.each([
    ['velliq.editorFontSize', '40', { editorFontSize: 22 }],
    ['velliq.editorFontSize', '9', { editorFontSize: 13 }],
    ['velliq.editorFontSize', 'abc', { editorFontSize: 17 }],
    ['velliq.editorMaxWidth', 'medium', { editorMaxWidth: 'wide' }],
    ['velliq.showLineNumbers', 'yes', { showLineNumbers: false }],
    ['velliq.showLineNumbers', 'true', { showLineNumbers: true }],
    ['velliq.editorTextWrap', 'false', { editorTextWrap: false }],
    ['velliq.editorTextWrap', 'FALSE', { editorTextWrap: true }],
    ['velliq.monoFontId', 'comic-mono', { monoFontId: 'jetbrains' }],
    ['velliq.productFontId', 'inter', { productFontId: 'inter' }],
    ['velliq.dateTimeFormat', 'iso', { dateTimeFormat: 'iso' }],
    ['velliq.dateTimeFormat', 'rfc', { dateTimeFormat: 'verbose-12h' }],
  ])('stored %s = %j reads as %j', (key, text, expected) => {
    vi.stubGlobal('localStorage', memoryStorage({ [key]: text }));
    expect(readLocalPreferences()).toMatchObject(expected);
  });

  it('reads defaults when storage itself throws', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('SecurityError');
      },
    });
    expect(readLocalPreferences()).toMatchObject({ editorFontSize: 17, editorViewMode: 'simple' });
  });

  it('a setter stores locally, updates the store and marks the setting dirty', async () => {
    const storage = memoryStorage();
    vi.stubGlobal('localStorage', storage);
    const store = createAppStore({ openDatabase: async () => db });
    store.getState().setEditorFontSize(30.4);
    expect(store.getState().editorFontSize).toBe(22);
    expect(storage.getItem('velliq.editorFontSize')).toBe('22');
    await vi.waitFor(async () => {
      expect(await db.getFirstAsync('SELECT value, sync_status FROM app_settings WHERE key = ?', 'editorFontSize')).toEqual({
        value: '22',
        sync_status: 'dirty',
      });
    });
  });

  it('hydration adopts only allowed values, in one update, without marking anything dirty', async () => {
    const storage = memoryStorage();
    vi.stubGlobal('localStorage', storage);
    const rows: [string, string][] = [
      ['dateTimeFormat', 'iso'],
      ['monoFontId', 'fira'],
      ['editorFontSize', '40'],
      ['editorMaxWidth', 'medium'],
      ['entries_pulled_at', '2026-01-01T00:00:00.000Z'],
    ];
    for (const [k, v] of rows) {
      await db.runAsync("INSERT INTO app_settings VALUES (?, ?, '2026-01-01T00:00:00.000Z', 'synced')", k, v);
    }
    const store = createAppStore({ openDatabase: async () => db });
    const updates = vi.fn();
    store.subscribe(updates);
    await store.getState().hydrateSyncedSettings();
    expect(updates).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ dateTimeFormat: 'iso', monoFontId: 'fira', editorFontSize: 22, editorMaxWidth: 'wide' });
    expect(storage.getItem('velliq.monoFontId')).toBe('fira');
    expect(storage.getItem('velliq.editorMaxWidth')).toBeNull();
    expect(await db.getAllAsync("SELECT key FROM app_settings WHERE sync_status = 'dirty'")).toEqual([]);
  });
});
