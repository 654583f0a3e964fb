// Measures the search index at journal scale on whatever connection it is
// given: the database is filled with sealed entries of about 2 KB, then the
// whole build (read every row, decrypt, index) is timed as the palette runs
// it, the indexing alone on the already opened texts, and query latency over
// a mix of prefix, fuzzy and multi-term queries. Wall-clock milliseconds.
import type { DbConnection } from '../../src/store/connection';
import { encrypt, loadCipher } from '../../src/store/cipher';
import { migrateDatabase } from '../../src/store/migrations';
import { readEntryContents } from '../../src/store/cipher';
import { getAllEntries, readEntryContent, readOpenedEntries, useRepositoryConnection, type OpenedEntry } from '../../src/store/entries';
import { FullTextIndex } from '../../src/workspace/search/fullTextIndex';
import { SearchIndex } from '../../src/workspace/search/searchIndex';
import { startIndex, type IndexClient, type IndexPlace } from '../../src/workspace/search/indexClient';
import { indexPageOf } from '../../src/workspace/search/searchDocuments';
import { searchCorpus, seededRandom, vocabulary } from '../searchCorpus';

export interface SearchFigures {
  entries: number;
  averageEntryBytes: number;
  /** Where the program keeps the index. */
  indexPlace: IndexPlace;
  /** The palette's build, first and second time (each in a fresh index). */
  buildMs: number;
  buildRepeatMs: number;
  /**
   * Same run, same page, alternated with the two above: the same build with
   * the index in a dedicated search worker (-1 where there are no workers),
   * and its longest gap between timer turns on the page.
   */
  referenceBuildInWorkerMs: number;
  referenceBuildInWorkerRepeatMs: number;
  referenceBuildInWorkerLongestSliceMs: number;
  buildLongestSliceMs: number;
  /** When the longest gap between timer turns ended, from the start of the build. */
  buildLongestSliceEndedAtMs: number;
  /** The longest task the browser itself reports during the build (Chromium only; -1 elsewhere). */
  buildLongestTaskMs: number;
  indexOnlyMs: number;
  queryMedianMs: number;
  queryP95Ms: number;
  queryMaxMs: number;
  distinctTerms: number;
  /** Same run, same page: the bulk read and decryption alone, and the old whole-table read with one decryption per row. */
  referenceBulkReadDecryptMs: number;
  referenceWholeTableReadDecryptMs: number;
  /** The bulk read's page queries alone, one after another, nothing opened. */
  referencePageReadsOnlyMs: number;
  /** The same, with the sealed texts handed over as bytes as the bulk read asks for them (-1 where the connection cannot). */
  referencePageReadsAsBytesMs: number;
  /**
   * The desktop's page reads taken apart (-1 elsewhere): the same queries
   * answered as JSON text not yet parsed (host query, row text, crossing),
   * parsing those texts, and the same queries answering only each text's
   * length (the host's query and a round trip without the large answer).
   */
  referenceBridgeTextMs: number;
  referenceBridgeParseMs: number;
  referenceBridgeSmallAnswerMs: number;
  /** Opening the rows already read: one call per row, and one batch per 250 rows. */
  referenceOpenEachMs: number;
  referenceOpenBatchedMs: number;
  /**
   * What handing all pages' texts over costs the sending thread, measured as
   * a same-thread clone (structuredClone): one object per entry, as columns
   * (what is sent), and as one joined string with offsets.
   */
  referenceCloneObjectsMs: number;
  referenceCloneColumnsMs: number;
  referenceCloneJoinedMs: number;
  /** A fixed 1e8-step loop in the same page: about 100-150 ms on an idle core. */
  calibrationLoopMs: number;
}

/**
 * Set by a profiling run (ui/bench/searchProfile.mjs) to start and stop its
 * profilers around each timed build; `label` names the build.
 */
interface BuildHooks {
  beforeBuild(label: string): Promise<void>;
  afterBuild(label: string): Promise<void>;
}

const ROWS_PER_INSERT = 40;
const QUERIES = 200;

async function seed(db: DbConnection, texts: string[], key: Uint8Array): Promise<void> {
  const now = new Date().toISOString();
  await db.execAsync('BEGIN');
  try {
    for (let first = 0; first < texts.length; first += ROWS_PER_INSERT) {
      const rows: (string | null)[] = [];
      for (let i = first; i < Math.min(texts.length, first + ROWS_PER_INSERT); i++) {
        const sealed = encrypt(texts[i], key);
        const journal = i % 2 === 0;
        const date = journal ? new Date(Date.UTC(2020, 0, 1) + i * 3_600_000).toISOString() : null;
        rows.push(crypto.randomUUID(), date, journal ? 'journal' : 'note', sealed.ciphertext, sealed.nonce, now, now, 'synced');
      }
      await db.runAsync(
        `INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status)
         VALUES ${Array.from({ length: rows.length / 8 }, () => '(?, ?, ?, ?, ?, ?, ?, ?)').join(', ')}`,
        rows,
      );
    }
    await db.execAsync('COMMIT');
  } catch (error) {
    await db.execAsync('ROLLBACK').catch(() => {});
    throw error;
  }
}

/** Queries a user types: one to three words, whole or cut short, some with a typo. */
function queryMix(count: number): string[] {
  const random = seededRandom(7);
  const words = vocabulary(4000, seededRandom(42)).slice(0, 1500);
  const word = () => {
    const w = words[Math.floor(words.length * random() ** 2)];
    const roll = random();
    if (roll < 0.3 && w.length > 3) return w.slice(0, 2 + Math.floor(random() * (w.length - 2)));
    if (roll < 0.5 && w.length >= 5) {
      const at = Math.floor(random() * w.length);
      return w.slice(0, at) + 'q' + w.slice(at + 1);
    }
    return w;
  };
  return Array.from({ length: count }, (_, i) => [word(), word(), word()].slice(0, 1 + (i % 3)).join(' '));
}

type RawPost = (request: string) => Promise<unknown>;

/** The desktop page reads of `ids` in pages of 250, taken apart; all -1 outside the desktop program. */
async function bridgeCrossing(ids: string[]): Promise<{ textMs: number; parseMs: number; smallAnswerMs: number }> {
  const handler = (globalThis as { webkit?: { messageHandlers?: { velliq?: { postMessage: RawPost } } } }).webkit?.messageHandlers?.velliq;
  if (!handler) return { textMs: -1, parseMs: -1, smallAnswerMs: -1 };
  const post = handler.postMessage.bind(handler);
  const db = 'sqlite:velliq-search-bench.db';
  const read = async (columns: string) => {
    const texts: string[] = [];
    const started = performance.now();
    for (let first = 0; first < ids.length; first += 250) {
      const page = ids.slice(first, first + 250);
      const query = `SELECT ${columns} FROM entries WHERE id IN (${page.map(() => '?').join(', ')})`;
      texts.push((await post(JSON.stringify({ command: 'plugin:sql|select', args: { db, query, values: page } }))) as string);
    }
    return { texts, ms: performance.now() - started };
  };
  const full = await read('id, entry_type, date, created_at, updated_at, icon, pinned_at, encrypted_blob, nonce');
  const parseStart = performance.now();
  let rows = 0;
  for (const text of full.texts) rows += (JSON.parse(text) as unknown[]).length;
  const parseMs = performance.now() - parseStart;
  if (rows !== ids.length) throw new Error(`parsed ${rows} rows of ${ids.length}`);
  const small = await read('id, length(encrypted_blob) AS n');
  return { textMs: full.ms, parseMs, smallAnswerMs: small.ms };
}

const round = (ms: number) => Math.round(ms * 100) / 100;

interface TimedBuild {
  index: SearchIndex;
  ms: number;
  /** The longest stretch of the build without a timer turn, and when it ended (from the start). */
  longest: number;
  longestEndedAt: number;
  /** The longest task the browser reports during the build (-1 where it reports none). */
  longestTask: number;
}

/** One palette build in a fresh index kept at `place`, with the page's responsiveness meanwhile. */
async function timedBuild(key: Uint8Array, start: () => IndexClient, label: string): Promise<TimedBuild> {
  const hooks = (globalThis as { searchBenchHooks?: BuildHooks }).searchBenchHooks;
  const index = new SearchIndex(undefined, start);
  // Every timer turn is noted; afterwards only the span of the build counts.
  const turns: number[] = [];
  let ticking = true;
  const tick = () => {
    if (!ticking) return;
    turns.push(performance.now());
    setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  // Long tasks as the browser measures them: what actually holds input back.
  let longestTask = -1;
  let observer: PerformanceObserver | null = null;
  if (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
    longestTask = 0;
    observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longestTask = Math.max(longestTask, entry.duration);
    });
    observer.observe({ type: 'longtask' });
  }
  await hooks?.beforeBuild(label);
  const started = performance.now();
  await index.build(key);
  const ms = performance.now() - started;
  await hooks?.afterBuild(label);
  ticking = false;
  // The longest stretch of the build without a timer turn, counting from
  // its start and up to its end (a turn pending at the end waits for the
  // synchronous work that follows, which is not the build's).
  const ended = started + ms;
  let longest = 0;
  let longestEndedAt = 0;
  let previous = started;
  for (const at of [...turns.filter((t) => t > started && t < ended), ended]) {
    if (at - previous > longest) {
      longest = at - previous;
      longestEndedAt = at - started;
    }
    previous = at;
  }
  if (observer) {
    for (const entry of observer.takeRecords()) longestTask = Math.max(longestTask, entry.duration);
    observer.disconnect();
  }
  if (!index.isReady()) throw new Error('the build did not complete');
  return { index, ms, longest, longestEndedAt, longestTask };
}

/**
 * Fills an empty database on `connection` with `count` entries and measures
 * the index on it. `startInWorker` starts an index in the search worker where
 * this bundle cannot start it itself (the desktop page loads the program's).
 */
export async function runSearchBench(connection: DbConnection, count = 10_000, startInWorker?: () => IndexClient): Promise<SearchFigures> {
  await loadCipher();
  await migrateDatabase(connection);
  useRepositoryConnection(connection);
  try {
    const key = crypto.getRandomValues(new Uint8Array(32));
    const texts = searchCorpus(count);
    await seed(connection, texts, key);

    // The palette's build as it runs for the user (index in the search
    // worker where there are workers), alternated with the same build
    // keeping the index on this thread, in the same conditions.
    const place: IndexPlace = 'this thread';
    const hasWorker = startInWorker !== undefined || typeof Worker === 'function';
    const inWorker = startInWorker ?? (() => startIndex('worker'));
    const start = () => startIndex(place);
    const first = await timedBuild(key, start, `${place} 1`);
    first.index.clear();
    const worker = hasWorker ? await timedBuild(key, inWorker, 'worker 1') : null;
    worker?.index.clear();
    const second = await timedBuild(key, start, `${place} 2`);
    second.index.clear();
    const workerRepeat = hasWorker ? await timedBuild(key, inWorker, 'worker 2') : null;
    workerRepeat?.index.clear();
    // Queries in an index built as the program builds it.
    const kept = await timedBuild(key, start, `${place} 3`);
    const index = kept.index;
    const { ms: buildMs, longest, longestEndedAt, longestTask } = first;

    const plain = new FullTextIndex<null>();
    const indexStart = performance.now();
    texts.forEach((text, i) =>
      plain.add({ id: String(i), title: text.slice(0, text.indexOf('\n')), tags: '', content: text, stored: null }),
    );
    plain.prepare();
    const indexOnlyMs = performance.now() - indexStart;

    // Through the round trip to wherever the index is kept, one after another.
    const times: number[] = [];
    for (const q of queryMix(QUERIES)) {
      const t = performance.now();
      await index.query(q);
      times.push(performance.now() - t);
    }
    times.sort((a, b) => a - b);
    index.clear();

    let opened = 0;
    const bulkStart = performance.now();
    for await (const page of readOpenedEntries(key)) opened += page.entries.length;
    const referenceBulkReadDecryptMs = performance.now() - bulkStart;
    // The same pages read without opening: what the database and its transport cost alone.
    const ids = (await connection.getAllAsync<{ id: string }>('SELECT id FROM entries WHERE deleted_at IS NULL')).map((r) => r.id);
    const pageReads = async (size: number, asBytes: boolean) => {
      const readsStart = performance.now();
      let rowsRead = 0;
      for (let first = 0; first < ids.length; first += size) {
        const page = ids.slice(first, first + size);
        const sql = `SELECT id, entry_type, date, created_at, updated_at, icon, pinned_at, encrypted_blob, nonce FROM entries WHERE id IN (${page.map(() => '?').join(', ')})`;
        const rows = asBytes
          ? await connection.getAllWithBytesAsync!(sql, page, ['encrypted_blob'])
          : await connection.getAllAsync(sql, page);
        rowsRead += rows.length;
      }
      if (rowsRead !== count) throw new Error(`read ${rowsRead} rows of ${count}`);
      return performance.now() - readsStart;
    };
    const referencePageReadsOnlyMs = await pageReads(250, false);
    const referencePageReadsAsBytesMs = connection.getAllWithBytesAsync ? await pageReads(250, true) : -1;
    const bridge = await bridgeCrossing(ids);
    const wholeStart = performance.now();
    const allRows = await getAllEntries();
    for (const row of allRows) if (readEntryContent(row, key)) opened--;
    const referenceWholeTableReadDecryptMs = performance.now() - wholeStart;
    // Opening alone, rows already read: each row on its own, and in batches of a page.
    const eachStart = performance.now();
    for (const row of allRows) readEntryContent(row, key);
    const referenceOpenEachMs = performance.now() - eachStart;
    const batchStart = performance.now();
    for (let first = 0; first < allRows.length; first += 250) readEntryContents(allRows.slice(first, first + 250), key);
    const referenceOpenBatchedMs = performance.now() - batchStart;
    if (opened !== 0) throw new Error('the two reads opened different entries');
    // The cost of handing the opened pages over, as the sending thread pays it.
    const pages: OpenedEntry[][] = [];
    for (let first = 0; first < allRows.length; first += 250) {
      pages.push(
        allRows.slice(first, first + 250).map((row, n) => ({
          id: row.id,
          entry_type: row.entry_type,
          date: row.date,
          created_at: row.created_at,
          updated_at: row.updated_at,
          icon: row.icon,
          pinned_at: row.pinned_at,
          text: texts[(first + n) % texts.length],
        })),
      );
    }
    const timedClone = (make: (page: (typeof pages)[number]) => unknown) => {
      const start = performance.now();
      for (const page of pages) structuredClone(make(page));
      return performance.now() - start;
    };
    const referenceCloneObjectsMs = timedClone((page) => page);
    const referenceCloneColumnsMs = timedClone((page) => indexPageOf(page));
    const referenceCloneJoinedMs = timedClone((page) => {
      const offsets = new Int32Array(page.length);
      let end = 0;
      page.forEach((entry, n) => (offsets[n] = end += entry.text.length));
      return { ids: page.map((entry) => entry.id), joined: page.map((entry) => entry.text).join(''), offsets };
    });
    const loopStart = performance.now();
    let sink = 0;
    for (let i = 0; i < 1e8; i++) sink += i % 7;
    const calibrationLoopMs = performance.now() - loopStart + (sink < 0 ? 1 : 0);
    return {
      entries: count,
      averageEntryBytes: Math.round(texts.reduce((n, t) => n + t.length, 0) / count),
      indexPlace: place,
      buildMs: round(buildMs),
      buildRepeatMs: round(second.ms),
      referenceBuildInWorkerMs: worker ? round(worker.ms) : -1,
      referenceBuildInWorkerRepeatMs: workerRepeat ? round(workerRepeat.ms) : -1,
      referenceBuildInWorkerLongestSliceMs: worker ? round(worker.longest) : -1,
      buildLongestSliceMs: round(longest),
      buildLongestSliceEndedAtMs: round(longestEndedAt),
      buildLongestTaskMs: round(longestTask),
      indexOnlyMs: round(indexOnlyMs),
      queryMedianMs: round(times[Math.floor(times.length / 2)]),
      queryP95Ms: round(times[Math.floor(times.length * 0.95)]),
      queryMaxMs: round(times[times.length - 1]),
      distinctTerms: plain.termCount,
      referenceBulkReadDecryptMs: round(referenceBulkReadDecryptMs),
      referencePageReadsOnlyMs: round(referencePageReadsOnlyMs),
      referencePageReadsAsBytesMs: round(referencePageReadsAsBytesMs),
      referenceBridgeTextMs: round(bridge.textMs),
      referenceBridgeParseMs: round(bridge.parseMs),
      referenceBridgeSmallAnswerMs: round(bridge.smallAnswerMs),
      referenceOpenEachMs: round(referenceOpenEachMs),
      referenceOpenBatchedMs: round(referenceOpenBatchedMs),
      referenceWholeTableReadDecryptMs: round(referenceWholeTableReadDecryptMs),
      referenceCloneObjectsMs: round(referenceCloneObjectsMs),
      referenceCloneColumnsMs: round(referenceCloneColumnsMs),
      referenceCloneJoinedMs: round(referenceCloneJoinedMs),
      calibrationLoopMs: round(calibrationLoopMs),
    };
  } finally {
    useRepositoryConnection(null);
  }
}
