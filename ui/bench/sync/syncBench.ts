// The sync engine's figures on one device: a first full pull of the entries
// seeded on the server into an empty database, a push of dirty entries, and a
// sync run with nothing to do. Each figure comes with a same-run reference on
// the same page, so the machine's load can be factored out: the bare requests
// of the pull (every page fetched and parsed, nothing applied), and a fixed
// loop of arithmetic.
import type { SupabaseClient } from '@supabase/supabase-js';
import type { DbConnection } from '../../src/store/connection';
import { encrypt, loadCipher } from '../../src/store/cipher';
import { useRepositoryConnection } from '../../src/store/entries/entryDb';
import { migrateDatabase } from '../../src/store/migrations';
import { fullSync } from '../../src/sync/fullSync';
import { PULL_PAGE_SIZE } from '../../src/sync/pullEntries';
import { pushDirtyEntries } from '../../src/sync/pushEntries';
import { walkPullPages } from '../../src/sync/remoteEntries';
import { configureSync, createEngineMemory } from '../../src/sync/syncContext';

/** What one device reports, in milliseconds. */
export interface SyncBenchFigures {
  'first full pull': number;
  'reference: the pull requests alone': number;
  [key: `push of ${number} dirty`]: number;
  'no-change sync run (median of 5)': number;
  'reference: 1e7-step loop': number;
  'entries on the device': number;
}

/** The bench key: the entries seeded on the server are sealed with it. */
export const BENCH_KEY = new Uint8Array(32).fill(5);

function loop(): number {
  const start = performance.now();
  let sink = 0;
  for (let i = 0; i < 1e7; i++) sink += i % 7;
  return sink > 0 ? performance.now() - start : 0;
}

async function fetchAllPages(client: SupabaseClient, userId: string): Promise<number> {
  let rows = 0;
  const error = await walkPullPages(client, userId, null, PULL_PAGE_SIZE, async (page) => {
    rows += page.length;
  });
  if (error) throw new Error(error.message);
  return rows;
}

async function fillDirty(db: DbConnection, count: number): Promise<void> {
  await db.execAsync('BEGIN');
  const base = Date.now() - count;
  for (let i = 0; i < count; i++) {
    const sealed = encrypt(`# Pushed ${i}\nSome words of pushed entry ${i}.\n#bench\n`, BENCH_KEY);
    const stamp = new Date(base + i).toISOString();
    await db.runAsync(
      "INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status) VALUES (?, NULL, 'note', ?, ?, ?, ?, 'dirty')",
      [crypto.randomUUID(), sealed.ciphertext, sealed.nonce, stamp, stamp],
    );
  }
  await db.execAsync('COMMIT');
}

/**
 * Runs the three figures on an empty (or emptied) database for the signed-in
 * client whose server already holds the seeded entries.
 */
export async function runSyncBench(
  db: DbConnection,
  client: SupabaseClient,
  pushCount: number,
  options: { writeAheadLog?: boolean } = {},
): Promise<SyncBenchFigures> {
  await loadCipher();
  await migrateDatabase(db, options);
  await db.execAsync(
    'DELETE FROM entry_tags; DELETE FROM entries; DELETE FROM pending_deletions; DELETE FROM app_settings; DELETE FROM tag_order;',
  );
  useRepositoryConnection(db);
  configureSync({ getClient: async () => client, getMasterKey: () => BENCH_KEY }, createEngineMemory());
  const { data } = await client.auth.getSession();
  const userId = data.session!.user.id;

  const reference = performance.now();
  await fetchAllPages(client, userId);
  const pullRequests = performance.now() - reference;

  let t = performance.now();
  await fullSync();
  const firstPull = performance.now() - t;
  const count = Number((await db.getFirstAsync<{ n: number }>('SELECT COUNT(*) AS n FROM entries'))?.n ?? 0);

  await fillDirty(db, pushCount);
  t = performance.now();
  const pushed = await pushDirtyEntries();
  const push = performance.now() - t;
  if (pushed !== pushCount) throw new Error(`pushed ${pushed} of ${pushCount}`);

  await fullSync();
  const runs: number[] = [];
  for (let i = 0; i < 5; i++) {
    t = performance.now();
    await fullSync();
    runs.push(performance.now() - t);
  }
  const noChange = runs.sort((x, y) => x - y)[2];
  return {
    'first full pull': Math.round(firstPull),
    'reference: the pull requests alone': Math.round(pullRequests),
    [`push of ${pushCount} dirty`]: Math.round(push),
    'no-change sync run (median of 5)': Math.round(noChange),
    'reference: 1e7-step loop': Math.round(loop()),
    'entries on the device': count,
  } as SyncBenchFigures;
}

/** Seeds `count` sealed entries for the user on the server, in insert batches. */
export async function seedServer(client: SupabaseClient, userId: string, count: number): Promise<void> {
  await loadCipher();
  const base = Date.now() - count;
  for (let from = 0; from < count; from += 500) {
    const rows = [];
    for (let i = from; i < Math.min(count, from + 500); i++) {
      const sealed = encrypt(`# Entry ${i}\nSome words of entry ${i}.\n#bench\n`, BENCH_KEY);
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
    const { error } = await client.from('encrypted_entries').insert(rows);
    if (error) throw new Error(`seeding failed: ${error.message}`);
  }
}
