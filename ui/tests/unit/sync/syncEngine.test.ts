// The sync engine against the real backend: each case drives one or two
// simulated devices (own SQLite database, own client, same key) through
// pushes, pulls and the situations where versions meet.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { encrypt, readEntryContent } from '../../../src/store/cipher';
import {
  createEntry,
  updateEntryContent,
  softDeleteEntry,
  permanentlyDeleteEntry,
  getEntryById,
  pinEntry,
} from '../../../src/store/entries';
import { getDirtyEntries } from '../../../src/store/entries/syncRows';
import { getSyncMark, setTagOrder, getTagOrderMap } from '../../../src/store/settings/settingsSync';
import { flushPendingDeletions, handleRealtimeChange } from '../../../src/sync/deletions';
import { fullSync, isWritingWaitingEdits } from '../../../src/sync/fullSync';
import { registerEntryObserver } from '../../../src/store/entries/entryObservers';
import { ENTRIES_WATERMARK, pullRemoteEntries } from '../../../src/sync/pullEntries';
import { pushDirtyEntries } from '../../../src/sync/pushEntries';
import { wasRecentlyPushed } from '../../../src/sync/recentPushes';
import { isNetworkError } from '../../../src/sync/networkErrors';
import { fetchPreferences, reconcilePreferences } from '../../../src/sync/featurePreferences';
import { ENTRY_COLUMNS, resetColumnAwareCache } from '../../../src/sync/remoteEntries';
import {
  askAboutOrphanedEntries,
  orphanQuestion,
  orphanQuestionsSettled,
  setOrphanedEntryHandler,
  type OrphanQuestion,
} from '../../../src/sync/orphanedEntries';
import { makeDevices, on, startBackend, stopServers, type Device, type TestServer } from './syncDevices';

const KEY = new Uint8Array(32).map((_, i) => (i * 7 + 3) & 0xff);

let server: TestServer;
beforeAll(async () => {
  server = await startBackend();
});
afterAll(stopServers);

async function remoteRow(device: Device, id: string) {
  const { data, error } = await device.client.from('encrypted_entries').select(ENTRY_COLUMNS).eq('id', id).maybeSingle();
  if (error) throw new Error(error.message);
  return data as Record<string, string | null> | null;
}

async function textOn(device: Device, id: string): Promise<string | null> {
  return on(device, async () => {
    const row = await getEntryById(id);
    return row ? readEntryContent(row, device.key) : null;
  });
}

async function newNote(device: Device, text: string) {
  return on(device, async () => {
    const row = await createEntry(null, 'note', device.key);
    await updateEntryContent(row.id, text, device.key);
    return (await getEntryById(row.id))!;
  });
}

/** Waits long enough for two devices' stamps to differ, and for echo memory to be irrelevant. */
const tick = () => new Promise((r) => setTimeout(r, 5));

describe('push', () => {
  it('inserts a new entry, then updates it only from the version the server holds', async () => {
    const [a] = await makeDevices(server, 1, KEY);
    const row = await newNote(a, '# one\n');
    expect(await on(a, pushDirtyEntries)).toBe(1);
    const local = (await on(a, () => getEntryById(row.id)))!;
    expect(local).toMatchObject({ sync_status: 'synced', base_updated_at: local.updated_at });
    expect(await remoteRow(a, row.id)).toMatchObject({
      encrypted_blob: local.encrypted_blob,
      updated_at: local.updated_at,
      user_id: a.userId,
    });

    await tick();
    await on(a, () => updateEntryContent(row.id, '# one, edited\n', a.key));
    expect(await on(a, pushDirtyEntries)).toBe(1);
    const edited = (await on(a, () => getEntryById(row.id)))!;
    expect((await remoteRow(a, row.id))!.updated_at).toBe(edited.updated_at);
    expect(edited.sync_status).toBe('synced');
  });

  it('an edit made while a push is in flight stays dirty and learns the pushed stamp as its base', async () => {
    const [a] = await makeDevices(server, 1, KEY);
    const row = await newNote(a, 'first\n');
    const pushed = row.updated_at;
    // The edit lands between the request and the mark: simulate by editing
    // after reading the dirty list, through the client's fetch.
    const realFrom = a.client.from.bind(a.client);
    let edited = false;
    a.client.from = ((table: string) => {
      if (!edited) {
        edited = true;
        void updateEntryContent(row.id, 'second\n', a.key);
      }
      return realFrom(table);
    }) as typeof a.client.from;
    await on(a, pushDirtyEntries);
    a.client.from = realFrom;
    const after = (await on(a, () => getEntryById(row.id)))!;
    expect(after.sync_status).toBe('dirty');
    expect(after.base_updated_at).toBe(pushed);
    await on(a, pushDirtyEntries);
    expect(await textOn(a, row.id)).toBe('second\n');
    expect((await remoteRow(a, row.id))!.updated_at).toBe((await on(a, () => getEntryById(row.id)))!.updated_at);
  });

  it.each([
    ['identical remote version (lost insert answer)', 'same'],
    ['earlier remote version', 'earlier'],
  ] as const)('recovers an insert that meets an existing row: %s', async (_name, kind) => {
    const [a] = await makeDevices(server, 1, KEY);
    const row = await newNote(a, 'recover me\n');
    const remote =
      kind === 'same'
        ? { encrypted_blob: row.encrypted_blob, nonce: row.nonce, updated_at: row.updated_at }
        : {
            ...(() => {
              const s = encrypt('older\n', KEY);
              return { encrypted_blob: s.ciphertext, nonce: s.nonce };
            })(),
            updated_at: '2020-01-01T00:00:00.000Z',
          };
    const { error } = await a.client.from('encrypted_entries').insert({
      id: row.id,
      user_id: a.userId,
      date: null,
      entry_type: 'note',
      created_at: row.created_at,
      deleted_at: null,
      icon: null,
      pinned_at: null,
      ...remote,
    });
    expect(error).toBeNull();
    a.wire.length = 0;
    expect(await on(a, pushDirtyEntries)).toBe(1);
    expect((await on(a, () => getEntryById(row.id)))!.sync_status).toBe('synced');
    const back = (await remoteRow(a, row.id))!;
    expect(back.encrypted_blob).toBe(row.encrypted_blob);
    const writes = a.wire.filter((w) => w.method === 'PATCH');
    expect(writes.length).toBe(kind === 'same' ? 0 : 1);
  });
});

describe("a run and the editors' waiting edits", () => {
  // A change stored while a run writes waiting edits must not need a run of
  // its own (the scheduler would start one that writes the next keystrokes,
  // and so on while someone types): the same run pushes it.
  it('are written inside the run, which knows it and pushes them; a failing writer leaves it knowing nothing', async () => {
    const [a] = await makeDevices(server, 1, KEY);
    const row = await newNote(a, 'typed so far\n');
    await on(a, fullSync);
    const seen: boolean[] = [];
    const stop = [
      registerEntryObserver(row.id, {
        flushPending: async () => {
          seen.push(isWritingWaitingEdits());
          await updateEntryContent(row.id, 'typed so far, and more\n', a.key);
        },
        isPending: () => true,
        applyRemote: () => {},
      }),
      registerEntryObserver(row.id, {
        flushPending: () => {
          throw new Error('the disk is full');
        },
        isPending: () => true,
        applyRemote: () => {},
      }),
    ];
    try {
      const result = await on(a, fullSync);
      expect(seen).toEqual([true]);
      expect(isWritingWaitingEdits()).toBe(false);
      expect(result.pushed).toBe(1);
      const remote = (await remoteRow(a, row.id))!;
      expect(readEntryContent({ ...row, encrypted_blob: remote.encrypted_blob!, nonce: remote.nonce! }, KEY)).toBe(
        'typed so far, and more\n',
      );
    } finally {
      stop.forEach((s) => s());
    }
  });
});

describe('batched push', () => {
  it.each([
    ['all new', 0, 1],
    // The batch meets a row whose insert answer was lost: refused as a whole,
    // then row by row, where that row is recognised as already there.
    ['one already on the server', 1, 1 + 4],
  ] as const)('new entries go up in one insert request: %s', async (_name, preexisting, posts) => {
    const [a, b] = await makeDevices(server, 2, KEY);
    const rows = [];
    for (let i = 0; i < 4; i++) rows.push(await newNote(a, `batch ${i}\n`));
    for (const row of rows.slice(0, preexisting)) {
      const { error } = await a.client.from('encrypted_entries').insert({
        id: row.id,
        user_id: a.userId,
        date: row.date,
        entry_type: row.entry_type,
        encrypted_blob: row.encrypted_blob,
        nonce: row.nonce,
        created_at: row.created_at,
        updated_at: row.updated_at,
        deleted_at: null,
        icon: null,
        pinned_at: null,
      });
      expect(error).toBeNull();
    }
    a.wire.length = 0;
    expect(await on(a, pushDirtyEntries)).toBe(4);
    expect(a.wire.filter((w) => w.method === 'POST' && w.url.includes('encrypted_entries')).length).toBe(posts);
    expect(a.wire.filter((w) => w.method === 'PATCH').length).toBe(0);
    expect((await on(a, getDirtyEntries)).length).toBe(0);
    await on(b, fullSync);
    for (let i = 0; i < 4; i++) expect(await textOn(b, rows[i].id)).toBe(`batch ${i}\n`);
  });

  it('known entries are updated each on its own condition: one moved on remotely is stashed, the others land', async () => {
    const [a, b] = await makeDevices(server, 2, KEY);
    const rows = [];
    for (let i = 0; i < 8; i++) rows.push(await newNote(a, `shared ${i}\n`));
    await on(a, fullSync);
    await on(b, fullSync);
    await on(b, () => updateEntryContent(rows[3].id, 'B moved on\n', b.key));
    await on(b, fullSync);
    await tick();
    for (const row of rows) await on(a, () => updateEntryContent(row.id, `A ${row.id}\n`, a.key));
    a.wire.length = 0;
    expect(await on(a, pushDirtyEntries)).toBe(7);
    expect((await on(a, () => getEntryById(rows[3].id)))!.sync_status).toBe('conflict');
    for (const row of rows.filter((_, i) => i !== 3)) {
      const local = (await on(a, () => getEntryById(row.id)))!;
      expect(local.sync_status).toBe('synced');
      expect((await remoteRow(a, row.id))!.updated_at).toBe(local.updated_at);
    }
    expect((await remoteRow(a, rows[3].id))!.encrypted_blob).toBe((await on(b, () => getEntryById(rows[3].id)))!.encrypted_blob);
  });
});

describe('two devices meeting', () => {
  async function sharedEntry(text: string) {
    const [a, b] = await makeDevices(server, 2, KEY);
    const row = await newNote(a, text);
    await on(a, fullSync);
    await on(b, fullSync);
    return { a, b, id: row.id };
  }

  it('different texts: the pusher that lost stashes the remote version as a conflict, then resolves it', async () => {
    const { a, b, id } = await sharedEntry('base\n');
    await on(a, () => updateEntryContent(id, 'from A\n', a.key));
    await tick();
    await on(b, () => updateEntryContent(id, 'from B\n', b.key));
    await on(a, fullSync);
    const result = await on(b, fullSync);
    expect(result.conflictCount).toBe(1);
    const row = (await on(b, () => getEntryById(id)))!;
    expect(row.sync_status).toBe('conflict');
    expect(readEntryContent(row, KEY)).toBe('from B\n');
    expect(readEntryContent({ encrypted_blob: row.conflict_remote_blob!, nonce: row.conflict_remote_nonce! }, KEY)).toBe('from A\n');
    // A pulled version of an entry in conflict changes nothing.
    await on(a, () => updateEntryContent(id, 'from A again\n', a.key));
    await on(a, fullSync);
    await on(b, fullSync);
    expect((await on(b, () => getEntryById(id)))!.conflict_remote_blob).toBe(row.conflict_remote_blob);
  });

  it('equal texts fast-forward; the newer side’s metadata win and are pushed when they changed', async () => {
    const { a, b, id } = await sharedEntry('base\n');
    // Same text typed on both devices; B pins later, so B's metadata win on A.
    await on(a, () => updateEntryContent(id, 'same\n', a.key));
    await tick();
    await on(b, () => updateEntryContent(id, 'same', b.key));
    await on(b, () => pinEntry(id));
    await on(b, fullSync);
    await on(a, fullSync);
    const onA = (await on(a, () => getEntryById(id)))!;
    expect(onA.sync_status).toBe('synced');
    expect(onA.pinned_at).not.toBeNull();
    expect(onA.conflict_remote_blob).toBeNull();

    // The reverse: B's later edit of the same text keeps its (equal) metadata → synced at the remote stamp.
    await on(a, () => updateEntryContent(id, 'again\n', a.key));
    await on(a, fullSync);
    await tick();
    await on(b, () => updateEntryContent(id, 'again', b.key));
    const remoteBefore = (await remoteRow(b, id))!;
    b.wire.length = 0;
    await on(b, fullSync);
    const onB = (await on(b, () => getEntryById(id)))!;
    expect(onB).toMatchObject({ sync_status: 'synced', updated_at: remoteBefore.updated_at });
    // The run's first pull already met the equal remote text: nothing is written.
    expect(b.wire.filter((w) => w.method === 'PATCH' && w.url.includes('encrypted_entries')).length).toBe(0);
  });

  it.each([
    ['a lone new entry', 1, false],
    ['a batch of new entries', 3, false],
    ['an edit of an entry the server holds', 1, true],
  ] as const)('%s is known as this device’s own while its request is in flight', async (_name, count, known) => {
    // The server's notice of a write can arrive before its answer: taken for
    // news, every row of a batch started a pull of its own.
    const [a] = await makeDevices(server, 1, KEY);
    const rows = [];
    for (let i = 0; i < count; i++) rows.push(await newNote(a, `own ${i}\n`));
    if (known) {
      await on(a, pushDirtyEntries);
      await tick();
      await on(a, () => updateEntryContent(rows[0].id, 'own, edited\n', a.key));
    }
    const versions = await on(a, async () => (await getDirtyEntries()).map((r) => [r.id, r.updated_at] as const));
    const realFrom = a.client.from.bind(a.client);
    let seen: boolean[] | null = null;
    a.client.from = ((table: string) => {
      seen ??= versions.map(([id, at]) => wasRecentlyPushed(id, at));
      return realFrom(table);
    }) as typeof a.client.from;
    try {
      expect(await on(a, pushDirtyEntries)).toBe(count);
    } finally {
      a.client.from = realFrom;
    }
    expect(seen).toEqual(versions.map(() => true));
  });

  it('a device’s own write is skipped on its next pull but the watermark passes it', async () => {
    const [a] = await makeDevices(server, 1, KEY);
    const row = await newNote(a, 'echo\n');
    await on(a, pushDirtyEntries);
    const { outcomes } = await on(a, pullRemoteEntries);
    expect(outcomes).toEqual([]);
    expect(await on(a, () => getSyncMark(ENTRIES_WATERMARK))).toBe((await on(a, () => getEntryById(row.id)))!.updated_at);
  });

  it('trash travels as data and delete-forever reaches the other device', async () => {
    const { a, b, id } = await sharedEntry('to trash\n');
    await on(a, () => softDeleteEntry(id));
    await on(a, fullSync);
    await on(b, fullSync);
    expect((await on(b, () => getEntryById(id)))!.deleted_at).not.toBeNull();

    await on(a, () => permanentlyDeleteEntry(id));
    await on(a, fullSync);
    expect(await remoteRow(a, id)).toBeNull();
    // B still holds a synced copy; the realtime DELETE notice removes it.
    expect(await on(b, () => handleRealtimeChange({ eventType: 'DELETE', old: { id } }))).toBe(true);
    expect(await on(b, () => getEntryById(id))).toBeNull();
  });

  it.each([
    ['changed on the other device after the deleting device last pulled', false, true],
    ['pulled by the deleting device before it deleted', true, false],
  ] as const)('a delete for good of an entry %s', async (_name, pulledFirst, survives) => {
    const { a, b, id } = await sharedEntry('v1\n');
    await tick();
    await on(a, () => updateEntryContent(id, 'v2 from A\n', a.key));
    await on(a, fullSync);
    if (pulledFirst) await on(b, fullSync);
    await on(b, () => permanentlyDeleteEntry(id));
    await on(b, fullSync);
    if (survives) {
      // The newer version is not destroyed: it stays on the server and comes back on the deleting device.
      expect((await remoteRow(a, id))!.updated_at).toBe((await on(a, () => getEntryById(id)))!.updated_at);
      expect(await textOn(b, id)).toBe('v2 from A\n');
      expect((await on(b, () => getEntryById(id)))!.sync_status).toBe('synced');
      expect(await on(b, () => b.db.getAllAsync('SELECT id FROM pending_deletions'))).toEqual([]);
    } else {
      expect(await remoteRow(a, id)).toBeNull();
      expect(await on(b, () => getEntryById(id))).toBeNull();
    }
  });

  it.each([
    ['kept as a new entry when the user keeps it', false],
    ['discarded when the user discards it', true],
  ] as const)('the first sync of a session removes synced copies gone remotely; an edited one is %s', async (_name, discard) => {
    const [a, b] = await makeDevices(server, 2, KEY);
    const gone = await newNote(a, 'gone\n');
    const edited = await newNote(a, '# Shopping list\nedited elsewhere\n');
    await on(a, fullSync);
    await on(b, fullSync);
    await on(a, async () => {
      await permanentlyDeleteEntry(gone.id);
      await permanentlyDeleteEntry(edited.id);
      await fullSync();
    });
    await on(b, () => updateEntryContent(edited.id, '# Shopping list\nB kept writing\n', b.key));
    const asked: OrphanQuestion[] = [];
    setOrphanedEntryHandler(
      askAboutOrphanedEntries(async (question) => {
        asked.push(question);
        return discard;
      }),
    );
    try {
      b.memory.reconciledUser = null; // a new session on B
      await on(b, async () => {
        await fullSync();
        await orphanQuestionsSettled();
      });
    } finally {
      setOrphanedEntryHandler(null);
    }
    expect(asked).toEqual([orphanQuestion('Shopping list')]);
    expect(asked[0].message).toContain('“Shopping list”');
    expect(await on(b, () => getEntryById(gone.id))).toBeNull();
    await on(b, fullSync); // a kept entry goes up again as an insert
    if (discard) {
      expect(await on(b, () => getEntryById(edited.id))).toBeNull();
      expect(await remoteRow(b, edited.id)).toBeNull();
    } else {
      expect(await textOn(b, edited.id)).toBe('# Shopping list\nB kept writing\n');
      expect(await remoteRow(b, edited.id)).not.toBeNull();
    }
  });

  it('asks once about an entry while its question is open, however many runs meet it', async () => {
    const [a, b] = await makeDevices(server, 2, KEY);
    const row = await newNote(a, 'x\n');
    await on(a, fullSync);
    await on(b, fullSync);
    await on(a, async () => {
      await permanentlyDeleteEntry(row.id);
      await fullSync();
    });
    await on(b, () => updateEntryContent(row.id, 'y\n', b.key));
    let answer: (discard: boolean) => void = () => undefined;
    let questions = 0;
    setOrphanedEntryHandler(
      askAboutOrphanedEntries(() => {
        questions += 1;
        return new Promise<boolean>((resolve) => (answer = resolve));
      }),
    );
    try {
      await on(b, async () => {
        await fullSync(); // the push finds the row gone
        await fullSync();
        expect(questions).toBe(1);
        expect((await getEntryById(row.id))!.sync_status).toBe('dirty');
        answer(false); // dismissed: kept
        await orphanQuestionsSettled();
        await fullSync();
      });
    } finally {
      setOrphanedEntryHandler(null);
    }
    expect(await textOn(b, row.id)).toBe('y\n');
    expect(await remoteRow(b, row.id)).not.toBeNull();
  });
});

describe('deletion queue', () => {
  it('a network failure ends the flush at the first id and keeps the queue', async () => {
    const [a] = await makeDevices(server, 1, KEY);
    const one = await newNote(a, 'x\n');
    const two = await newNote(a, 'y\n');
    await on(a, fullSync);
    await on(a, async () => {
      await permanentlyDeleteEntry(one.id);
      await permanentlyDeleteEntry(two.id);
    });
    a.network = 'offline';
    const failure = await on(a, flushPendingDeletions).catch((e: unknown) => e);
    expect(isNetworkError(failure)).toBe(true);
    expect(a.wire.filter((w) => w.method === 'DELETE').length).toBe(1);
    a.network = 'online';
    expect(await on(a, flushPendingDeletions)).toBe(2);
    expect(await remoteRow(a, one.id)).toBeNull();
  });

  it.each([
    ['Failed to fetch', true],
    ['TypeError: fetch failed', true],
    ['Request timeout', true],
    ['duplicate key value violates unique constraint', false],
    ['', false],
  ])('isNetworkError(%j) is %s', (message, expected) => {
    expect(isNetworkError(new Error(message))).toBe(expected);
    expect(isNetworkError(message)).toBe(expected);
  });
});

describe('pull', () => {
  it('a row that fails to apply is fetched again by the next pull', async () => {
    const [a, b] = await makeDevices(server, 2, KEY);
    const first = await newNote(a, 'first\n');
    await tick();
    const second = await newNote(a, 'second\n');
    await on(a, fullSync);
    // Make B's insert of the first row fail once: a row with that id that the
    // pull's insert collides with cannot exist, so break the table instead.
    await on(b, () =>
      b.db.execAsync(
        `CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.id = '${first.id}' BEGIN SELECT RAISE(ABORT, 'refused'); END;`,
      ),
    );
    await on(b, pullRemoteEntries);
    expect(await on(b, () => getEntryById(first.id))).toBeNull();
    expect(await on(b, () => getEntryById(second.id))).not.toBeNull();
    expect(((await on(b, () => getSyncMark(ENTRIES_WATERMARK))) ?? '') < first.updated_at).toBe(true);
    await on(b, () => b.db.execAsync('DROP TRIGGER refuse'));
    await on(b, pullRemoteEntries);
    expect(await textOn(b, first.id)).toBe('first\n');
    expect(await on(b, () => getSyncMark(ENTRIES_WATERMARK))).toBe(second.updated_at);
  });

  it('a server that caps every answer at a few rows still delivers every row, including rows sharing one stamp', async () => {
    const capped = await startBackend({ maxRows: 3 });
    const [a, b] = await makeDevices(capped, 2, KEY);
    const stamp = '2026-03-01T10:00:00.000Z';
    const rows = [];
    for (let i = 0; i < 8; i++) {
      const sealed = encrypt(`row ${i}\n`, KEY);
      rows.push({
        id: `00000000-0000-4000-8000-00000000000${i}`,
        user_id: a.userId,
        date: null,
        entry_type: 'note',
        encrypted_blob: sealed.ciphertext,
        nonce: sealed.nonce,
        created_at: stamp,
        updated_at: i < 5 ? stamp : `2026-03-01T10:00:0${i}.000Z`,
        deleted_at: null,
        icon: null,
        pinned_at: null,
      });
    }
    for (const row of rows) expect((await a.client.from('encrypted_entries').insert(row)).error).toBeNull();
    // A pull cut off by the network after its first page keeps the watermark
    // below the stamp whose rows it had only partly received.
    const realFrom = b.client.from.bind(b.client);
    let requests = 0;
    b.client.from = ((table: string) => {
      if (++requests > 1) b.network = 'offline';
      return realFrom(table);
    }) as typeof b.client.from;
    await expect(on(b, pullRemoteEntries)).rejects.toThrow();
    b.client.from = realFrom;
    b.network = 'online';
    expect(await on(b, () => getSyncMark(ENTRIES_WATERMARK))).toBeNull();
    const { pulled } = await on(b, pullRemoteEntries);
    expect(pulled).toBe(5);
    for (let i = 0; i < 8; i++) expect(await textOn(b, rows[i].id)).toBe(`row ${i}\n`);
    expect((await on(b, pullRemoteEntries)).pulled).toBe(0);
  });
});

describe('older remote tables', () => {
  it('drops each missing optional column once, keeps omitting it, and tries again after a reset', async () => {
    const legacy = await startBackend({ legacyEntriesLayout: true });
    const [a, b] = await makeDevices(legacy, 2, KEY);
    resetColumnAwareCache();
    const row = await newNote(a, 'legacy\n');
    expect(await on(a, pushDirtyEntries)).toBe(1);
    const firstWrites = a.wire.filter((w) => w.method === 'POST' && w.url.includes('encrypted_entries'));
    expect(firstWrites.length).toBe(5);
    await on(a, () => updateEntryContent(row.id, 'legacy 2\n', a.key));
    a.wire.length = 0;
    await on(a, pushDirtyEntries);
    const patches = a.wire.filter((w) => w.method === 'PATCH');
    expect(patches.length).toBe(1);
    expect(patches[0].body).not.toMatch(/icon|pinned_at|entry_type|deleted_at/);
    await on(b, pullRemoteEntries);
    expect(await textOn(b, row.id)).toBe('legacy 2\n');
    expect((await on(b, () => getEntryById(row.id)))!.entry_type).toBe('journal');
    await on(a, async () => resetColumnAwareCache());
    expect(a.memory.missingColumns.size).toBe(0);
  });
});

describe('settings and tag order', () => {
  it('round-trip between devices with last-writer-wins, never sending the watermarks', async () => {
    const [a, b] = await makeDevices(server, 2, KEY);
    await on(a, async () => {
      await a.db.runAsync("INSERT INTO app_settings (key, value, updated_at, sync_status) VALUES ('editorFontSize', '18', ?, 'dirty')", [
        new Date().toISOString(),
      ]);
      await setTagOrder('work', ['b', 'a']);
    });
    await on(a, fullSync);
    await on(b, fullSync);
    expect(await on(b, () => getSyncMark('editorFontSize'))).toBe('18');
    expect((await on(b, getTagOrderMap)).get('work')).toEqual(['b', 'a']);
    // B changes it later; A's older unsent value loses on B but A takes B's.
    await on(b, () =>
      b.db.runAsync("UPDATE app_settings SET value = '20', updated_at = ?, sync_status = 'dirty' WHERE key = 'editorFontSize'", [
        new Date(Date.now() + 1000).toISOString(),
      ]),
    );
    await on(b, fullSync);
    await on(a, fullSync);
    expect(await on(a, () => getSyncMark('editorFontSize'))).toBe('20');
    const { data } = await a.client.from('app_settings').select('key');
    expect((data ?? []).map((r: { key: string }) => r.key)).not.toContain(ENTRIES_WATERMARK);
  });
  it('a server that caps every answer at a few rows still delivers every setting and tag-order row, including rows sharing one stamp', async () => {
    const capped = await startBackend({ maxRows: 3 });
    const [a, b] = await makeDevices(capped, 2, KEY);
    const shared = '2026-03-01T10:00:00.000Z';
    await on(a, async () => {
      for (let i = 0; i < 7; i++) {
        await a.db.runAsync("INSERT INTO app_settings (key, value, updated_at, sync_status) VALUES (?, ?, ?, 'dirty')", [
          `pref ${i}, (x)`,
          String(i),
          i < 5 ? shared : `2026-03-01T10:00:0${i}.000Z`,
        ]);
      }
      // One reorder stamps every child of a parent alike: the top level ('' parent) and two nested parents.
      await setTagOrder('', ['work', 'home', 'ideas', 'zeta']);
      await setTagOrder('work', ['b', 'a', 'c', 'e', 'd']);
      await setTagOrder('work/b', ['y', 'x']);
    });
    await on(a, fullSync);
    await on(b, fullSync);
    for (let i = 0; i < 7; i++) expect(await on(b, () => getSyncMark(`pref ${i}, (x)`))).toBe(String(i));
    const order = await on(b, getTagOrderMap);
    expect(Object.fromEntries(order)).toEqual({
      '': ['work', 'home', 'ideas', 'zeta'],
      work: ['b', 'a', 'c', 'e', 'd'],
      'work/b': ['y', 'x'],
    });
    b.wire.length = 0;
    await on(b, fullSync);
    // Nothing new: one request per table.
    for (const table of ['app_settings', 'tag_order'])
      expect(b.wire.filter((w) => w.method === 'GET' && w.url.includes(`/${table}?`)).length).toBe(1);
  });
});

describe('what travels', () => {
  it('a sync session carries no entry text, passphrase or key bytes', async () => {
    const [a, b] = await makeDevices(server, 2, KEY);
    const secret = 'Meet at the old mill at midnight';
    const row = await newNote(a, `# ${secret}\n`);
    await on(a, fullSync);
    await on(b, fullSync);
    await on(b, () => updateEntryContent(row.id, `# ${secret}, bring the map\n`, b.key));
    await on(b, fullSync);
    await on(a, fullSync);
    expect(await textOn(a, row.id)).toContain('bring the map');
    const keyB64 = Buffer.from(KEY).toString('base64');
    const keyHex = Buffer.from(KEY).toString('hex');
    for (const request of [...a.wire, ...b.wire]) {
      const seen = decodeURIComponent(request.url) + request.body;
      for (const needle of ['old mill', 'midnight', 'bring the map', keyB64, keyHex]) expect(seen).not.toContain(needle);
    }
    expect((await on(a, getDirtyEntries)).length).toBe(0);
  });
});

describe('feature switches', () => {
  it('a user without a row uploads the device switches; afterwards the remote row wins', async () => {
    const [a, b] = await makeDevices(server, 2, KEY);
    expect(await on(a, () => fetchPreferences(a.userId))).toBeNull();
    expect(await on(a, () => reconcilePreferences(a.userId, { journalEnabled: false, notesEnabled: true }))).toEqual({
      journalEnabled: false,
      notesEnabled: true,
    });
    expect(await on(b, () => reconcilePreferences(b.userId, { journalEnabled: true, notesEnabled: false }))).toEqual({
      journalEnabled: false,
      notesEnabled: true,
    });
    b.network = 'offline';
    expect(await on(b, () => fetchPreferences(b.userId))).toBeNull();
  });
});
