// Figures for the local store's per-open and one-time costs, on the browser's
// SQLite build in memory (the engine alone, no storage), and for the cipher.
import { openMemoryConnection } from '../../src/store/testing/memoryConnection';
import { migrateDatabase } from '../../src/store/migrations';
import { migratePlaintextEntries } from '../../src/store/plaintextMigration';
import { decrypt, encrypt, loadCipher } from '../../src/store/cipher';

function median(samples: number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function time(fn: () => Promise<unknown> | unknown): Promise<number> {
  const started = performance.now();
  await fn();
  return performance.now() - started;
}

/** Builds a version-1 database (clear text in `content`, bare dates) of `count` rows. */
async function versionOneDatabase(count: number) {
  const db = await openMemoryConnection();
  await db.execAsync(
    "CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT NOT NULL UNIQUE, content TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');",
  );
  await db.execAsync('BEGIN;');
  const day = Date.UTC(2000, 0, 1);
  for (let i = 0; i < count; i++) {
    const date = new Date(day + i * 86_400_000).toISOString().slice(0, 10);
    const text = `# Day ${i}\n\nWent for a walk #outside and wrote ${'words '.repeat(60)}`;
    await db.runAsync(
      'INSERT INTO entries VALUES (?, ?, ?, ?, ?, ?)',
      `id-${i}`,
      date,
      text,
      `${date}T08:00:00.000Z`,
      `${date}T08:00:00.000Z`,
      'synced',
    );
  }
  await db.execAsync('COMMIT;');
  return db;
}

/** Runs every measurement; resolves with rows of [figure, value]. */
export async function runStoreBench(count: number): Promise<Array<[string, string]>> {
  await loadCipher();
  const rows: Array<[string, string]> = [];

  const current = await openMemoryConnection();
  await migrateDatabase(current);
  const opens: number[] = [];
  for (let i = 0; i < 50; i++) opens.push(await time(() => migrateDatabase(current)));
  rows.push(['ladder on a current database, median of 50 (ms)', median(opens).toFixed(2)]);

  const legacy = await versionOneDatabase(count);
  rows.push([`ladder from version 1 with ${count} rows (ms)`, (await time(() => migrateDatabase(legacy))).toFixed(0)]);
  const key = crypto.getRandomValues(new Uint8Array(32));
  rows.push([`sealing ${count} plaintext rows (ms)`, (await time(() => migratePlaintextEntries(key, legacy))).toFixed(0)]);

  for (const size of [2_000, 100_000]) {
    const text = 'x'.repeat(size);
    const sealed = encrypt(text, key);
    const seals: number[] = [];
    const opensText: number[] = [];
    for (let i = 0; i < 200; i++) {
      seals.push(await time(() => encrypt(text, key)));
      opensText.push(await time(() => decrypt(sealed, key)));
    }
    rows.push([`seal ${size / 1000} kB text, median (ms)`, median(seals).toFixed(3)]);
    rows.push([`open ${size / 1000} kB text, median (ms)`, median(opensText).toFixed(3)]);
  }
  return rows;
}
