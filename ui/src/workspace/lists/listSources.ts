import { markStartup } from '../../platform/startupTrace';
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  getAllEntries,
  getAllEntriesForTag,
  getDeletedEntries,
  getDeletedEntryCount,
  getEntries,
  getEntryCount,
  getEntriesForTag,
  getEntryCountForTag,
  getJournalDatesInRange,
  getPinnedEntries,
  getPinnedEntryCount,
  permanentlyDeleteEntry,
  restoreEntry,
  type EntryRow,
  type EntryType,
  type SortDescriptor,
} from '../../store/entries';
import { useAppState } from '../../store/appState';
import { firstListPageAsked } from '../../store/firstPageFirst';
import { useSessionState } from '../../identity/sessionState';
import { orderByName } from './nameOrder';
import { toListedEntries, type ListedEntry } from './listedEntry';
import { arrivedFirstPage, takeFirstPageAhead, type FirstPage } from './firstPageAhead';

/** Rows read per page by every list. */
export const PAGE_SIZE = 30;

/** What every list source yields. */
export interface ListSource {
  entries: ListedEntry[];
  loading: boolean;
  hasMore: boolean;
  totalCount: number;
  loadMore(): void;
  refresh(): void;
}

/** How one list reads: a page at an offset (or everything at once) and its total. */
export interface PagedReader {
  /** Changes whenever the list must start again from its first page. */
  key: string;
  enabled: boolean;
  readPage?(offset: number): Promise<EntryRow[]>;
  /** Lists that must be ordered in memory read all rows at once; they have one page. */
  readAll?(): Promise<EntryRow[]>;
  count(): Promise<number>;
  /** Orders the decrypted rows of a `readAll` list. */
  arrange?(entries: ListedEntry[]): ListedEntry[];
}

/**
 * The shared paging machine: a fresh load replaces the list and reads the
 * count, a further page appends; `hasMore` is true exactly when the last page
 * was full. A read that fails leaves the entries in place. Answers of reads
 * that were overtaken by a newer load are dropped.
 */
function usePagedSource(reader: PagedReader): ListSource {
  const isDbReady = useAppState((s) => s.isDbReady);
  const masterKey = useSessionState((s) => s.masterKey);
  // The first page read ahead at start, when it is already in: drawn in the first render.
  const [drawnAhead] = useState(() => (reader.enabled && isDbReady && reader.readPage ? arrivedFirstPage(reader.key) : null));
  const [state, setState] = useState<ListState>(() =>
    drawnAhead ? firstPageState(drawnAhead, useSessionState.getState().masterKey) : EMPTY_LIST,
  );
  const pageRef = useRef(0);
  const hasMoreRef = useRef(false);
  const [refreshCount, setRefreshCount] = useState(0);
  const generation = useRef(0);
  const loadingRef = useRef(false);
  const readerRef = useRef(reader);
  readerRef.current = reader;

  // `ahead`: the first page's reads made ahead at start, taken instead of asking again.
  const load = useCallback(async (pageIndex: number, run: number, quiet = false, ahead: Promise<FirstPage> | null = null) => {
    const r = readerRef.current;
    const key = useSessionState.getState().masterKey;
    loadingRef.current = true;
    // A quiet read (stored entries changed) keeps showing what the list shows
    // until the answer, and draws nothing if the answer is the same.
    if (!quiet) setState((s) => (s.loading ? s : { ...s, loading: true }));
    try {
      if (r.readAll) {
        const reads = Promise.all([r.readAll(), r.count()]);
        firstListPageAsked();
        const [rows, total] = await reads;
        if (run !== generation.current) return;
        const listed = toListedEntries(rows, key);
        const entries = r.arrange ? r.arrange(listed) : listed;
        setState((s) => keepUnchanged(s, { entries, loading: false, hasMore: false, totalCount: total }));
      } else if (r.readPage) {
        const offset = pageIndex * PAGE_SIZE;
        markStartup('first list query sent');
        const readPage = r.readPage;
        const ask = () => Promise.all([readPage(offset), pageIndex === 0 ? r.count() : Promise.resolve(-1)]);
        // Reads made ahead that failed are made again here, so the list shows what a read of its own would.
        const reads = ahead ? ahead.then((page) => [page.rows, page.total] as const, ask) : ask();
        firstListPageAsked();
        const [rows, total] = await reads;
        markStartup('first list rows read');
        if (run !== generation.current) return;
        const listed = toListedEntries(rows, key);
        markStartup('first list rows opened');
        hasMoreRef.current = rows.length === PAGE_SIZE;
        setState((s) =>
          keepUnchanged(s, {
            entries: pageIndex === 0 ? listed : [...s.entries, ...listed],
            loading: false,
            hasMore: rows.length === PAGE_SIZE,
            totalCount: total >= 0 ? total : s.totalCount,
          }),
        );
      }
    } catch (error) {
      console.error('List load failed:', error);
      if (run === generation.current) setState((s) => ({ ...s, loading: false }));
    } finally {
      if (run === generation.current) loadingRef.current = false;
    }
  }, []);

  // Any change of inputs starts over at the first page; earlier pages are
  // dropped. So does a change of stored entries (the sync counter), watched
  // outside rendering: the list draws again only if the rows read differ.
  useEffect(() => {
    const startOver = () => {
      const run = ++generation.current;
      pageRef.current = 0;
      hasMoreRef.current = false;
      return run;
    };
    const run = startOver();
    if (!reader.enabled || !isDbReady) {
      loadingRef.current = false;
      setState(EMPTY_LIST);
      return;
    }
    const ahead = reader.readPage ? takeFirstPageAhead(reader.key) : null;
    if (ahead && ahead.arrived && ahead.arrived === drawnAhead) {
      // Already drawn from the first render, and no write has been queued since it was read.
      hasMoreRef.current = drawnAhead.rows.length === PAGE_SIZE;
      loadingRef.current = false;
      firstListPageAsked();
    } else {
      void load(0, run, false, ahead?.answer ?? null);
    }
    return useAppState.subscribe((now, before) => {
      if (now.syncVersion !== before.syncVersion) void load(0, startOver(), true);
    });
    // drawnAhead never changes: it is the first render's answer.
  }, [reader.key, reader.enabled, isDbReady, masterKey, refreshCount, load, drawnAhead]);

  const loadMore = useCallback(() => {
    if (loadingRef.current || !hasMoreRef.current) return;
    pageRef.current += 1;
    void load(pageRef.current, generation.current);
  }, [load]);

  const refresh = useCallback(() => setRefreshCount((n) => n + 1), []);
  return { ...state, loadMore, refresh };
}

type ListState = { entries: ListedEntry[]; loading: boolean; hasMore: boolean; totalCount: number };

const EMPTY_LIST: ListState = { entries: [], loading: false, hasMore: false, totalCount: 0 };

/** A list showing exactly a first page read (the state a fresh load of it ends in). */
function firstPageState(page: FirstPage, key: Uint8Array | null): ListState {
  return { entries: toListedEntries(page.rows, key), loading: false, hasMore: page.rows.length === PAGE_SIZE, totalCount: page.total };
}

function sameRow(a: ListedEntry, b: ListedEntry): boolean {
  const keys = Object.keys(a) as (keyof ListedEntry)[];
  return keys.length === Object.keys(b).length && keys.every((k) => Object.is(a[k], b[k]));
}

/**
 * The next list state, reusing the previous entry objects whose fields are
 * all unchanged (so memoised rows skip drawing) and the previous state itself
 * when nothing at all changed (so the list does not draw again).
 */
function keepUnchanged(previous: ListState, next: ListState): ListState {
  const byId = new Map(previous.entries.map((e) => [e.id, e]));
  let same = previous.entries.length === next.entries.length;
  const entries = next.entries.map((entry, i) => {
    const old = byId.get(entry.id);
    const kept = old && sameRow(old, entry) ? old : entry;
    if (kept !== previous.entries[i]) same = false;
    return kept;
  });
  if (same && previous.loading === next.loading && previous.hasMore === next.hasMore && previous.totalCount === next.totalCount)
    return previous;
  return { ...next, entries: same ? previous.entries : entries };
}

function sortDescriptor(key: string, dir: string): SortDescriptor {
  return { key, dir };
}

/** The reader of journal entries or notes of one type (none: reads nothing), in the type's order; notes follow the sort. */
export function archiveReader(entryType: EntryType | null, sortKey: string, sortDir: string): PagedReader {
  const sorted = entryType === 'note';
  const byName = sorted && sortKey === 'name';
  const sort = sorted ? sortDescriptor(sortKey, sortDir) : null;
  return {
    key: `archive:${entryType}:${sorted ? `${sortKey}:${sortDir}` : ''}`,
    enabled: entryType !== null,
    readPage: byName ? undefined : (offset) => getEntries(PAGE_SIZE, offset, entryType, sort),
    readAll: byName ? () => getAllEntries(entryType) : undefined,
    count: () => getEntryCount(entryType),
    arrange: byName ? (list) => orderByName(list, sortDir) : undefined,
  };
}

/** The reader of entries carrying a tag or a tag below it (none: reads nothing), every type, in the notes' sort order. */
export function tagReader(tag: string | null, sortKey: string, sortDir: string, tagVersion: number): PagedReader {
  const byName = sortKey === 'name';
  const sort = sortDescriptor(sortKey, sortDir);
  return {
    key: `tag:${tag}:${sortKey}:${sortDir}:${tagVersion}`,
    enabled: tag !== null && tag !== '',
    readPage: byName ? undefined : (offset) => getEntriesForTag(tag ?? '', PAGE_SIZE, offset, sort),
    readAll: byName ? () => getAllEntriesForTag(tag ?? '') : undefined,
    count: () => getEntryCountForTag(tag ?? ''),
    arrange: byName ? (list) => orderByName(list, sortDir) : undefined,
  };
}

/** The reader of pinned live entries, most recently pinned first (off: reads nothing). */
export function pinnedReader(enabled: boolean): PagedReader {
  return { key: 'pinned', enabled, readPage: (offset) => getPinnedEntries(PAGE_SIZE, offset), count: getPinnedEntryCount };
}

/** The reader of trashed entries, most recently trashed first. */
export const trashReader: PagedReader = {
  key: 'trash',
  enabled: true,
  readPage: (offset) => getDeletedEntries(PAGE_SIZE, offset),
  count: getDeletedEntryCount,
};

/** Journal entries or notes of one type (none: an empty list), in the type's order; notes follow the sort preference. */
export function useArchive(entryType: EntryType | null): ListSource {
  const sortKey = useAppState((s) => s.notesSortKey);
  const sortDir = useAppState((s) => s.notesSortDir);
  return usePagedSource(archiveReader(entryType, sortKey, sortDir));
}

/** Entries carrying a tag or a tag below it (none: an empty list), every type, in the notes' sort order. */
export function useTagEntries(tag: string | null): ListSource {
  const sortKey = useAppState((s) => s.notesSortKey);
  const sortDir = useAppState((s) => s.notesSortDir);
  // Only a shown tag's list reads again when tags change; the others need not draw.
  const tagVersion = useAppState((s) => (tag ? s.tagVersion : 0));
  return usePagedSource(tagReader(tag, sortKey, sortDir, tagVersion));
}

/** Pinned live entries, most recently pinned first (off: an empty list). */
export function usePinned(enabled: boolean): ListSource {
  return usePagedSource(pinnedReader(enabled));
}

/** Trashed entries, most recently trashed first, with the two trash actions (each refreshes the list). */
export function useTrash(): ListSource & { restoreEntry(id: string): Promise<void>; deleteForever(id: string): Promise<void> } {
  const source = usePagedSource(trashReader);
  const { refresh } = source;
  return {
    ...source,
    restoreEntry: async (id) => {
      await restoreEntry(id);
      refresh();
    },
    deleteForever: async (id) => {
      await permanentlyDeleteEntry(id);
      refresh();
    },
  };
}

/** The local days (YYYY-MM-DD) of one month that hold at least one journal entry. */
export function useJournalDates(year: number, month: number): { datesWithEntries: Set<string>; loading: boolean } {
  const isDbReady = useAppState((s) => s.isDbReady);
  const syncVersion = useAppState((s) => s.syncVersion);
  const [state, setState] = useState({ datesWithEntries: new Set<string>(), loading: false });
  useEffect(() => {
    if (!isDbReady) return;
    let current = true;
    const pad = (n: number) => String(n).padStart(2, '0');
    const lastDay = new Date(year, month + 1, 0).getDate();
    setState((s) => ({ ...s, loading: true }));
    getJournalDatesInRange(`${year}-${pad(month + 1)}-01`, `${year}-${pad(month + 1)}-${pad(lastDay)}`)
      .then((keys) => {
        if (current) setState({ datesWithEntries: new Set(keys), loading: false });
      })
      .catch((error) => {
        console.error('Journal dates load failed:', error);
        if (current) setState((s) => ({ ...s, loading: false }));
      });
    return () => {
      current = false;
    };
  }, [isDbReady, year, month, syncVersion]);
  return state;
}
