import { describe, expect, it, vi } from 'vitest';
import { createDatabaseStore, DATABASE_RESET_ERROR, MULTI_TAB_ERROR } from './database';
import type { DatabaseBackend } from './backend';
import { openMemoryConnection, type MemoryConnection } from './testing/memoryConnection';

/** A back end over in-memory SQLite that records what the store asked of it. */
function fakeBackend(options: { failOpens?: number; setAside?: 'moves' | 'fails' | 'absent'; lockError?: boolean } = {}) {
  const events: string[] = [];
  let failuresLeft = options.failOpens ?? 0;
  let database: MemoryConnection | null = null;
  let gate: Promise<void> = Promise.resolve();
  const backend: DatabaseBackend = {
    writeAheadLog: false,
    async acquireTabLock() {
      events.push('lock');
      if (options.lockError) throw new Error(MULTI_TAB_ERROR);
      return { release: () => events.push('release') };
    },
    async open(name) {
      events.push(`open ${name}`);
      await gate;
      if (failuresLeft > 0) {
        failuresLeft -= 1;
        throw new Error('file is not a database');
      }
      database ??= await openMemoryConnection();
      return { connection: database, close: async () => void events.push('close') };
    },
  };
  if (options.setAside !== 'absent') {
    backend.setAsideFailedDatabase = async (name) => {
      events.push(`set aside ${name}`);
      if (options.setAside === 'fails') throw new Error('files are busy');
      return ['velliq-failed-2026-01-01T00-00-00-000Z.db'];
    };
  }
  const hold = () => {
    let open!: () => void;
    gate = new Promise((resolve) => (open = resolve));
    return open;
  };
  return { backend, events, hold, database: () => database! };
}

const quietLog = () => ({ error: vi.fn(), warn: vi.fn() });

describe('getDb', () => {
  it('shares one open attempt between concurrent callers and then keeps the handle', async () => {
    const { backend, events } = fakeBackend();
    const store = createDatabaseStore(backend);
    const [a, b] = await Promise.all([store.getDb(), store.getDb()]);
    expect(a).toBe(b);
    expect(await store.getDb()).toBe(a);
    expect(events).toEqual(['lock', 'open velliq.db']);
    expect(await a.getFirstAsync("SELECT value FROM _meta WHERE key = 'schema_version'")).toEqual({ value: '11' });
  });

  it('fails with the single-tab message without opening when the lock is taken', async () => {
    const { backend, events } = fakeBackend({ lockError: true });
    const store = createDatabaseStore(backend);
    await expect(store.getDb()).rejects.toThrow(MULTI_TAB_ERROR);
    expect(events).toEqual(['lock']);
  });

  it.each([
    {
      name: 'a first failure moves the database aside and the retry opens',
      options: { failOpens: 1, setAside: 'moves' as const },
      outcome: 'opens',
      events: ['lock', 'open velliq.db', 'set aside velliq.db', 'open velliq.db'],
    },
    {
      name: 'a database that cannot be moved is left in place and the retry still runs',
      options: { failOpens: 1, setAside: 'fails' as const },
      outcome: 'opens',
      events: ['lock', 'open velliq.db', 'set aside velliq.db', 'open velliq.db'],
    },
    {
      name: 'a second failure is thrown and releases the lock',
      options: { failOpens: 2, setAside: 'moves' as const },
      outcome: 'fails',
      events: ['lock', 'open velliq.db', 'set aside velliq.db', 'open velliq.db', 'release'],
    },
    {
      name: 'without a way to set files aside (the desktop) the first failure is thrown',
      options: { failOpens: 1, setAside: 'absent' as const },
      outcome: 'fails',
      events: ['lock', 'open velliq.db', 'release'],
    },
  ])('$name', async ({ options, outcome, events: expected }) => {
    const { backend, events } = fakeBackend(options);
    const log = quietLog();
    const store = createDatabaseStore(backend, { log });
    if (outcome === 'opens') await expect(store.getDb()).resolves.toBeTruthy();
    else await expect(store.getDb()).rejects.toThrow('file is not a database');
    expect(events).toEqual(expected);
    if (options.setAside !== 'absent') {
      expect(log.error.mock.calls[0][0]).toBe('SQLite open failed, moving the database aside and retrying:');
    }
  });

  it('forgets a failed attempt so a later call tries again', async () => {
    const { backend, events } = fakeBackend({ failOpens: 1, setAside: 'absent' });
    const store = createDatabaseStore(backend, { log: quietLog() });
    await expect(store.getDb()).rejects.toThrow();
    await expect(store.getDb()).resolves.toBeTruthy();
    expect(events).toEqual(['lock', 'open velliq.db', 'release', 'lock', 'open velliq.db']);
  });

  it('fails when the cipher cannot load, closing the database before letting the lock go', async () => {
    const { backend, events } = fakeBackend();
    const store = createDatabaseStore(backend, { prepare: () => Promise.reject(new Error('no cipher')) });
    await expect(store.getDb()).rejects.toThrow('no cipher');
    expect(events).toEqual(['lock', 'open velliq.db', 'close', 'release']);
  });
});

describe('resetDbState', () => {
  it('closes the connection before releasing the lock, and the next getDb opens and migrates again', async () => {
    const { backend, events } = fakeBackend();
    const store = createDatabaseStore(backend);
    await store.getDb();
    store.resetDbState();
    await vi.waitFor(() => expect(events).toContain('release'));
    await store.getDb();
    expect(events).toEqual(['lock', 'open velliq.db', 'close', 'release', 'lock', 'open velliq.db']);
  });

  it('abandons an open that is still under way: its callers fail and its connection and lock are let go', async () => {
    const { backend, events, hold } = fakeBackend();
    const store = createDatabaseStore(backend);
    const finishOpen = hold();
    const pending = store.getDb();
    await vi.waitFor(() => expect(events).toContain('open velliq.db'));
    store.resetDbState();
    finishOpen();
    await expect(pending).rejects.toThrow(DATABASE_RESET_ERROR);
    expect(events).toEqual(['lock', 'open velliq.db', 'close', 'release']);
  });
});

describe('wipeLocalDb', () => {
  it('empties every data table, keeps _meta, and the next open does not redo the once-only steps', async () => {
    const { backend, database } = fakeBackend();
    const store = createDatabaseStore(backend);
    const db = await store.getDb();
    await db.execAsync(`
      INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at) VALUES ('e', NULL, 'b', 'n', 't', 't');
      INSERT INTO entry_tags VALUES ('e', 'work');
      INSERT INTO pending_deletions (id, queued_at) VALUES ('gone', 't');
      INSERT INTO tag_order (parent_path, name, position, updated_at) VALUES ('', 'work', 0, 't');
      INSERT INTO app_settings (key, value, updated_at) VALUES ('k', 'v', 't');`);
    const metaBefore = await db.getAllAsync('SELECT * FROM _meta ORDER BY key');

    await store.wipeLocalDb();
    for (const table of ['entries', 'entry_tags', 'pending_deletions', 'tag_order', 'app_settings']) {
      expect(await db.getFirstAsync(`SELECT count(*) AS n FROM ${table}`)).toEqual({ n: 0 });
    }
    expect(await db.getAllAsync('SELECT * FROM _meta ORDER BY key')).toEqual(metaBefore);

    // A bare date written after the wipe survives the next open: step C ran once, ever.
    await db.runAsync(
      "INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at) VALUES ('d', '2025-05-05', 'b', 'n', 't', 't')",
    );
    store.resetDbState();
    await store.getDb();
    expect(await database().getFirstAsync("SELECT date FROM entries WHERE id = 'd'")).toEqual({ date: '2025-05-05' });
  });
});
