// The bulk read path: every live entry opened with the key, in pages. Export
// and the search index both read a whole journal; reading it as one result
// set holds every sealed row at once and blocks the page while the rows cross
// from the database, and reading it entry by entry costs a round trip each.
// Here the ids are listed first (small columns only), then each page of rows
// is one query, read one page ahead, opened at once, and the event loop gets a
// turn between pages.
import { chunkForInList, inPlaceholders } from '../inList';
import { readEntryContents } from '../cipher';
import { entryDb } from './entryDb';
import type { EntryRow, SortDescriptor } from './entryRow';
import { listOrderBy } from './listOrder';

/** The row fields a reader of whole entries needs, named as in the row. */
export type EntryFacts = Pick<EntryRow, 'id' | 'entry_type' | 'date' | 'created_at' | 'updated_at' | 'icon' | 'pinned_at'>;

/** One live entry with its text opened. */
export interface OpenedEntry extends EntryFacts {
  text: string;
  /** The entry's tag index rows, sorted; only when asked for. */
  tags?: string[];
}

/** One page of the bulk read. */
export interface OpenedPage {
  entries: OpenedEntry[];
  /** Ids in this page whose text the key did not open (sealed under another key, or damaged). */
  unopened: string[];
  /** Entries handled so far, this page included, and how many were listed at the start. */
  done: number;
  total: number;
}

/** An id with the time of its last change: enough to tell which entries changed. */
export interface EntryVersion {
  id: string;
  updated_at: string;
}

/** What to read and in which order. */
export interface BulkReadOptions {
  /** "list": the default list order (pinned first, then the journal order). "any": the store's own order, cheapest. */
  order?: 'list' | 'any';
  sort?: SortDescriptor | null;
  /** At most this many entries, the first ones in the order chosen. */
  limit?: number;
  /** Read only these ids (still only the live ones), in the order given. */
  ids?: readonly string[];
  /** Also read each entry's tag rows, with one more query per page. */
  withTags?: boolean;
  /** Rows per query; at most the longest `IN` list the store sends. */
  pageSize?: number;
}

export const BULK_PAGE_SIZE = 250;
const LIVE = 'deleted_at IS NULL';
const PAGE_COLUMNS = 'id, entry_type, date, created_at, updated_at, icon, pinned_at, encrypted_blob, nonce';

// The sealed text as stored, or as its UTF-8 bytes where the database can
// hand them over: they are decoded from base64 straight into the buffer the
// text is opened in.
type PageRow = EntryFacts & { encrypted_blob: string | Uint8Array; nonce: string };
const AS_BYTES = ['encrypted_blob'];

/**
 * Lets the event loop run before the next page: input, painting, timers and
 * other queries. A timer, not a message: message turns can follow each other
 * while timers wait, and pages are few enough that the clamp costs little.
 */
function nextTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * Small columns of every live entry. Where the database can hand a result
 * over packed (the browser's worker: one flat list of values, short texts
 * decoded once), it does so instead of as one object per row.
 */
async function readSmallColumns<T>(sql: string, values: (string | number)[] = []): Promise<T[]> {
  const db = await entryDb();
  return db.getAllWithBytesAsync ? db.getAllWithBytesAsync<T>(sql, values, []) : db.getAllAsync<T>(sql, values);
}

/** The id and last change of every live entry, in the store's own order: one query over small columns. */
export async function getLiveEntryVersions(): Promise<EntryVersion[]> {
  return readSmallColumns<EntryVersion>(`SELECT id, updated_at FROM entries WHERE ${LIVE}`);
}

async function listIds(options: BulkReadOptions): Promise<string[]> {
  if (options.ids) return options.limit === undefined ? [...options.ids] : options.ids.slice(0, options.limit);
  const order = options.order === 'list' ? ` ${listOrderBy(options.sort)}` : '';
  const limit = options.limit === undefined ? '' : ' LIMIT ?';
  const values = options.limit === undefined ? [] : [options.limit];
  const rows = await readSmallColumns<{ id: string }>(`SELECT id FROM entries WHERE ${LIVE}${order}${limit}`, values);
  return rows.map((row) => row.id);
}

/** The stored rows of one page of ids, and their tags when asked for. */
interface FetchedPage {
  pageIds: string[];
  rows: PageRow[];
  tagsById: Map<string, string[]> | null;
  /** Lets the database take back the memory of the rows' sealed bytes once they are opened. */
  release(): void;
}

async function fetchPage(pageIds: string[], withTags: boolean): Promise<FetchedPage> {
  const db = await entryDb();
  const placeholders = inPlaceholders(pageIds.length);
  const sql = `SELECT ${PAGE_COLUMNS} FROM entries WHERE ${LIVE} AND id IN (${placeholders})`;
  const rows = db.getAllWithBytesAsync
    ? await db.getAllWithBytesAsync<PageRow>(sql, pageIds, AS_BYTES)
    : await db.getAllAsync<PageRow>(sql, pageIds);
  const tagsById = withTags ? await readTags(pageIds, placeholders) : null;
  return { pageIds, rows, tagsById, release: () => db.releaseBytes?.(rows) };
}

/** Opens the rows of one fetched page (in one batch) in the order of its ids. */
function openPage({ pageIds, rows, tagsById }: FetchedPage, key: Uint8Array): Pick<OpenedPage, 'entries' | 'unopened'> {
  const byId = new Map<string, PageRow>();
  for (const row of rows) byId.set(row.id, row);
  const found: PageRow[] = [];
  const unopened: string[] = [];
  for (const id of pageIds) {
    const row = byId.get(id);
    if (row) found.push(row);
  }
  const texts = readEntryContents(found, key);
  const entries: OpenedEntry[] = [];
  found.forEach((row, n) => {
    const text = texts[n];
    if (text === null) {
      unopened.push(row.id);
      return;
    }
    const entry: OpenedEntry = {
      id: row.id,
      entry_type: row.entry_type,
      date: row.date,
      created_at: row.created_at,
      updated_at: row.updated_at,
      icon: row.icon,
      pinned_at: row.pinned_at,
      text,
    };
    if (tagsById) entry.tags = tagsById.get(row.id) ?? [];
    entries.push(entry);
  });
  return { entries, unopened };
}

/**
 * Reads the live entries page by page and opens each text with `key`. Each
 * page is one query (two with tags), entries come in the order asked for,
 * and an entry trashed or deleted while the read runs is left out. An entry
 * the key does not open is named in `unopened`, never thrown; a failed query
 * ends the read with its error. The caller may stop at any page.
 *
 * The next page's query is sent before this page is opened and handed over,
 * so the database (the worker in a browser, the host's thread on the
 * desktop) reads it while this page is opened and used: the two sides work
 * at the same time instead of waiting on each other. At most one page is
 * read ahead.
 */
export async function* readOpenedEntries(key: Uint8Array, options: BulkReadOptions = {}): AsyncGenerator<OpenedPage> {
  const ids = await listIds(options);
  const pageSize = Math.max(1, Math.min(options.pageSize ?? BULK_PAGE_SIZE, 500));
  const withTags = options.withTags ?? false;
  const pages = chunkForInList(ids, pageSize);
  let done = 0;
  let ahead = pages.length > 0 ? fetchPage(pages[0], withTags) : null;
  for (let n = 0; n < pages.length; n++) {
    const fetched = await ahead!;
    ahead = n + 1 < pages.length ? fetchPage(pages[n + 1], withTags) : null;
    // A failure of the page read ahead reaches the caller when it takes that
    // page; a caller that stopped before it no longer wants the page.
    ahead?.catch(() => undefined);
    // The query leaves for the database only after a few promise steps, so
    // opening this page at once would hold it back until the page is opened:
    // the turn taken here sends it first, and the two sides work together.
    await nextTurn();
    const { entries, unopened } = openPage(fetched, key);
    // Opened texts are strings of their own: the sealed bytes are not read again.
    fetched.release();
    done += fetched.pageIds.length;
    yield { entries, unopened, done, total: ids.length };
  }
}

async function readTags(ids: string[], placeholders: string): Promise<Map<string, string[]>> {
  const db = await entryDb();
  const rows = await db.getAllAsync<{ entry_id: string; tag: string }>(
    `SELECT entry_id, tag FROM entry_tags WHERE entry_id IN (${placeholders}) ORDER BY tag`,
    ids,
  );
  const tagsById = new Map<string, string[]>();
  for (const { entry_id, tag } of rows) {
    const list = tagsById.get(entry_id);
    if (list) list.push(tag);
    else tagsById.set(entry_id, [tag]);
  }
  return tagsById;
}
