// Sync engine figures in Node against the real backend: each device is an
// in-memory database on the browser's SQLite build, so the figures are the
// engine and the wire, without a worker or the desktop bridge around them.
import { createClient } from '@supabase/supabase-js';
import { encrypt, loadCipher } from '../../src/store/cipher';
import { useRepositoryConnection } from '../../src/store/entries/entryDb';
import { migrateDatabase } from '../../src/store/migrations';
import { openMemoryConnection } from '../../src/store/testing/memoryConnection';
import { fullSync } from '../../src/sync/fullSync';
import { pushDirtyEntries } from '../../src/sync/pushEntries';
import { configureSync, createEngineMemory } from '../../src/sync/syncContext';

/** What the bench reports, in milliseconds. */
export interface SyncBenchFigures {
  firstFullPull: number;
  pushDirty: number;
  noChangeSync: number;
}

type Client = ReturnType<typeof createClient>;

async function device(client: Client, key: Uint8Array) {
  const db = await openMemoryConnection();
  await migrateDatabase(db);
  const memory = createEngineMemory();
  return {
    db,
    use() {
      useRepositoryConnection(db);
      configureSync({ getClient: async () => client, getMasterKey: () => key }, memory);
    },
  };
}

async function fillDirty(
  db: Awaited<ReturnType<typeof openMemoryConnection>>,
  count: number,
  key: Uint8Array,
  from: number,
): Promise<void> {
  await db.execAsync('BEGIN');
  const base = Date.now() - count;
  for (let i = 0; i < count; i++) {
    const sealed = encrypt(`# Entry ${from + i}\nSome words of entry ${from + i}.\n#bench\n`, key);
    const stamp = new Date(base + i).toISOString();
    await db.runAsync(
      "INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status) VALUES (?, NULL, 'note', ?, ?, ?, ?, 'dirty')",
      [crypto.randomUUID(), sealed.ciphertext, sealed.nonce, stamp, stamp],
    );
  }
  await db.execAsync('COMMIT');
}

/** Seeds `count` entries remotely (in insert batches), then times a first pull, a push of `pushCount` and a no-change sync. */
export async function runSyncBench(client: Client, userId: string, count: number, pushCount: number): Promise<SyncBenchFigures> {
  await loadCipher();
  const key = new Uint8Array(32).fill(5);
  // Seed the server directly in batches: the figure of interest is the pull.
  const rows = [];
  const base = Date.now() - count;
  for (let i = 0; i < count; i++) {
    const sealed = encrypt(`# Entry ${i}\nSome words of entry ${i}.\n#bench\n`, key);
    const stamp = new Date(base + i).toISOString();
    rows.push({
      id: crypto.randomUUID(),
      user_id: userId,
      date: null,
      entry_type: 'note',
      encrypted_blob: sealed.ciphertext,
      nonce: sealed.nonce,
      created_at: stamp,
      updated_at: stamp,
      deleted_at: null,
      icon: null,
      pinned_at: null,
    });
  }
  for (let i = 0; i < rows.length; i += 500) {
    const { error } = await client.from('encrypted_entries').insert(rows.slice(i, i + 500));
    if (error) throw new Error(`seeding failed: ${error.message}`);
  }

  const empty = await device(client, key);
  empty.use();
  let t = performance.now();
  await fullSync();
  const firstFullPull = performance.now() - t;

  const writer = await device(client, key);
  writer.use();
  await fullSync();
  await fillDirty(writer.db, pushCount, key, count);
  t = performance.now();
  const pushed = await pushDirtyEntries();
  const pushDirty = performance.now() - t;
  if (pushed !== pushCount) throw new Error(`pushed ${pushed} of ${pushCount}`);

  empty.use();
  await fullSync(); // takes the pushed rows
  t = performance.now();
  await fullSync();
  const noChangeSync = performance.now() - t;
  return { firstFullPull, pushDirty, noChangeSync };
}
