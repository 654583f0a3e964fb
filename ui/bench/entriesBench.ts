// Measures the entry repository at journal scale on whatever connection it is
// given: the database is filled with sealed, tagged entries in one
// transaction, then single creates, saves (seal + write + tag index), the
// first list page and tag queries are timed on it. Runs inside a page (the browser engine or the
// desktop SQL bridge); every figure is wall-clock milliseconds.
import type { DbConnection, SqlStatement } from '../src/store/connection';
import { encrypt, loadCipher } from '../src/store/cipher';
import { migrateDatabase } from '../src/store/migrations';
import { extractTags } from '../src/store/tags/tagSyntax';
import {
  createEntry,
  getEntries,
  getEntriesForTag,
  getEntryCountForTag,
  getAllTags,
  saveEntryText,
  useRepositoryConnection,
} from '../src/store/entries';

export interface BenchFigures {
  entries: number;
  seedMs: number;
  createMedianMs: number;
  createP95Ms: number;
  saveMedianMs: number;
  saveP95Ms: number;
  saveCalls: number;
  statementMedianMs: number;
  statementP95Ms: number;
  firstJournalPageMs: number;
  firstNotesPageMs: number;
  narrowTagPageMs: number;
  narrowTagCountMs: number;
  wideTagPageMs: number;
  wideTagCountMs: number;
  allTagsMs: number;
}

const PARAGRAPH =
  'Walked along the river before work and thought about the plan for the week. ' +
  'The meeting moved to Thursday, so the draft needs another pass tonight. ';

/** A realistic entry text of about 700 bytes carrying three tags. */
function entryText(i: number): string {
  return `# Entry ${i}\n\n${PARAGRAPH.repeat(4)}\n\n#project/p${i % 50} #area-${i % 7} #daily\n`;
}

// How many single operations are timed once the database holds the entries.
const SAMPLE = 200;
// Rows per seeding statement: 10 values a row stays under 500 parameters.
const ROWS_PER_INSERT = 40;

/** Timings of `runs` calls, sorted ascending. */
async function timings(runs: number, work: (i: number) => Promise<unknown>): Promise<number[]> {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await work(i);
    times.push(performance.now() - start);
  }
  return times.sort((a, b) => a - b);
}
const median = (sorted: number[]) => sorted[Math.floor(sorted.length / 2)];
const p95 = (sorted: number[]) => sorted[Math.floor(sorted.length * 0.95)];

/**
 * Fills the database with `count` sealed, tagged entries in one transaction:
 * half journal entries an hour apart, half notes.
 */
async function seed(db: DbConnection, count: number, key: Uint8Array): Promise<string[]> {
  const ids: string[] = [];
  const now = new Date().toISOString();
  await db.execAsync('BEGIN');
  try {
    for (let first = 0; first < count; first += ROWS_PER_INSERT) {
      const rows: (string | null)[] = [];
      const tagRows: string[] = [];
      for (let i = first; i < Math.min(count, first + ROWS_PER_INSERT); i++) {
        const id = crypto.randomUUID();
        ids.push(id);
        const text = entryText(i);
        const sealed = encrypt(text, key);
        const journal = i % 2 === 0;
        const date = journal ? new Date(Date.UTC(2020, 0, 1) + i * 3_600_000).toISOString() : null;
        rows.push(id, date, journal ? 'journal' : 'note', sealed.ciphertext, sealed.nonce, now, now, 'synced', now, now);
        for (const tag of extractTags(text)) tagRows.push(id, tag);
      }
      const n = rows.length / 10;
      await db.runAsync(
        `INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status, base_updated_at, tags_indexed_at)
         VALUES ${Array.from({ length: n }, () => '(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)').join(', ')}`,
        rows,
      );
      await db.runAsync(
        `INSERT OR IGNORE INTO entry_tags (entry_id, tag) VALUES ${Array.from({ length: tagRows.length / 2 }, () => '(?, ?)').join(', ')}`,
        tagRows,
      );
    }
    await db.execAsync('COMMIT');
  } catch (error) {
    await db.execAsync('ROLLBACK').catch(() => {});
    throw error;
  }
  return ids;
}

const round = (ms: number) => Math.round(ms * 1000) / 1000;

/** The connection with a count of the calls that reach the back end (bridge commands or worker messages). */
function countingCalls(inner: DbConnection): { connection: DbConnection; calls: () => number } {
  let calls = 0;
  const connection: DbConnection = {
    execAsync: (script) => (calls++, inner.execAsync(script)),
    runAsync: (sql, ...values) => (calls++, inner.runAsync(sql, ...values)),
    getFirstAsync: (sql, ...values) => (calls++, inner.getFirstAsync(sql, ...values)),
    getAllAsync: (sql, ...values) => (calls++, inner.getAllAsync(sql, ...values)),
  };
  if (inner.batchAsync) connection.batchAsync = (statements: readonly SqlStatement[]) => (calls++, inner.batchAsync!(statements));
  return { connection, calls: () => calls };
}

/**
 * Fills an empty database on `connection` with `count` entries, then times
 * single repository operations on it the way the program calls them, and the
 * cost of one trivial statement (the back end's round trip on its own).
 * `writeAheadLog` opens the database as the program does on that platform.
 */
export async function runEntriesBench(raw: DbConnection, count = 10_000, options: { writeAheadLog?: boolean } = {}): Promise<BenchFigures> {
  await loadCipher();
  await migrateDatabase(raw, options);
  const { connection, calls } = countingCalls(raw);
  useRepositoryConnection(connection);
  try {
    const key = crypto.getRandomValues(new Uint8Array(32));
    const start = performance.now();
    const ids = await seed(connection, count, key);
    const seedMs = performance.now() - start;

    const statements = await timings(SAMPLE, () => connection.getFirstAsync('SELECT 1 AS one'));
    const creates = await timings(SAMPLE, () => createEntry(new Date().toISOString(), 'journal', key));
    const callsBefore = calls();
    const saves = await timings(SAMPLE, async (i) => {
      // Seal + write + tag index, as the editing session saves.
      const text = entryText(i + 1) + `more words ${i}`;
      const id = ids[(i * 7919) % ids.length];
      await saveEntryText(id, text, extractTags(text), key);
    });
    const saveCalls = (calls() - callsBefore) / SAMPLE;
    const queries = (work: () => Promise<unknown>) => timings(21, work).then(median);

    const figures: BenchFigures = {
      entries: count,
      seedMs,
      createMedianMs: median(creates),
      createP95Ms: p95(creates),
      saveMedianMs: median(saves),
      saveP95Ms: p95(saves),
      saveCalls,
      statementMedianMs: median(statements),
      statementP95Ms: p95(statements),
      firstJournalPageMs: await queries(() => getEntries(30, 0, 'journal')),
      firstNotesPageMs: await queries(() => getEntries(30, 0, 'note', { key: 'editTime', dir: 'desc' })),
      narrowTagPageMs: await queries(() => getEntriesForTag('project/p7', 30, 0)),
      narrowTagCountMs: await queries(() => getEntryCountForTag('project/p7')),
      wideTagPageMs: await queries(() => getEntriesForTag('project', 30, 0)),
      wideTagCountMs: await queries(() => getEntryCountForTag('project')),
      allTagsMs: await queries(() => getAllTags()),
    };
    return Object.fromEntries(
      Object.entries(figures).map(([k, v]) => [k, k === 'entries' || k === 'saveCalls' ? v : round(v)]),
    ) as unknown as BenchFigures;
  } finally {
    useRepositoryConnection(null);
  }
}
