// The process's one search index over the decrypted entries. It is built the
// first time the palette needs it, kept current after every change to stored
// entries, and dropped the moment the key goes away. A generation counter,
// raised by every clear, makes any build or refresh that started before the
// clear stop without touching the state, so nothing indexed under an old key
// survives a lock or sign-out.
//
// Building never blocks typing: entries are decrypted and indexed in short
// slices between which the page's event loop runs, and the index under
// construction already answers queries (marked as partial).
import {
  getLiveEntryVersions,
  loadCipher,
  readOpenedEntries,
  type BulkReadOptions,
  type EntryVersion,
  type OpenedEntry,
  type OpenedPage,
} from '../../store/entries';
import { extractTags } from '../../store/tags';
import { extractNoteTitle } from '../../store/titles';
import { FullTextIndex, type FieldName } from './fullTextIndex';

/** What a hit carries besides its id. */
interface StoredFields {
  title: string;
  entryType: 'journal' | 'note';
  updatedAt: string;
  date: string | null;
}

/** One ranked search result. */
export interface SearchResult extends StoredFields {
  id: string;
  score: number;
  /** For each matched index term, the fields it matched in. */
  match: Record<string, FieldName[]>;
  firstTerm: string | null;
}

/** What the palette draws from: whether an index is complete or being built, and how far. */
export interface SearchIndexStatus {
  ready: boolean;
  building: boolean;
  indexed: number;
  total: number;
  /** Raised whenever query results may have changed. */
  revision: number;
}

/** Where the index reads entries from; the store's bulk read path in the program. */
export interface SearchEntrySource {
  loadCipher(): Promise<void>;
  /** The id and last change of every live entry. */
  getLiveEntryVersions(): Promise<EntryVersion[]>;
  /** Every live entry (or the ids given) opened with the key, page by page. */
  readOpenedEntries(key: Uint8Array, options: BulkReadOptions): AsyncIterable<OpenedPage>;
}

/** The part of the application store the index follows. */
export interface SearchStoreView {
  masterKey: Uint8Array | null;
  hasMasterKey: boolean;
  isAuthenticated: boolean;
  syncVersion: number;
}

/** A store the index can watch (the application store's shape). */
export interface WatchableStore<S extends SearchStoreView> {
  getState(): S;
  subscribe(listener: (state: S, previous: S) => void): () => void;
}

export const QUERY_LIMIT = 30;
// Work per slice before the event loop gets a turn: well under one frame.
const SLICE_MS = 10;

const programSource: SearchEntrySource = { loadCipher, getLiveEntryVersions, readOpenedEntries };

// One channel for every yield: opening a channel per yield costs more than the yield.
let yieldChannel: MessageChannel | null = null;
const waitingForTurn: (() => void)[] = [];

/** Lets the event loop run (input, painting) before the work goes on. */
function yieldToEventLoop(): Promise<void> {
  // A message is not clamped like a nested timer, so slices follow each other closely.
  if (typeof MessageChannel !== 'function') return new Promise((resolve) => setTimeout(resolve, 0));
  if (!yieldChannel) {
    yieldChannel = new MessageChannel();
    yieldChannel.port1.onmessage = () => waitingForTurn.shift()?.();
    // Node keeps a process alive while a port is open; a browser ignores this.
    (yieldChannel.port1 as { unref?: () => void }).unref?.();
  }
  const channel = yieldChannel;
  return new Promise((resolve) => {
    waitingForTurn.push(resolve);
    channel.port2.postMessage(null);
  });
}

/** The document of one opened entry. */
function documentOf(row: OpenedEntry) {
  const text = row.text;
  const stored: StoredFields = {
    title: extractNoteTitle(text),
    entryType: row.entry_type === 'journal' ? 'journal' : 'note',
    updatedAt: row.updated_at,
    date: row.date ?? null,
  };
  return { id: row.id, title: stored.title, tags: extractTags(text).join(' '), content: text, stored };
}

/**
 * The search index service. One instance serves the program
 * (`searchIndex`); tests build their own with an entry source of their choosing.
 */
export class SearchIndex {
  private index: FullTextIndex<StoredFields> | null = null;
  private indexedAt = new Map<string, string>();
  private complete = false;
  private running: Promise<void> | null = null;
  private refreshing: Promise<void> | null = null;
  private refreshWanted = false;
  private generation = 0;
  private progress = { indexed: 0, total: 0 };
  private revision = 0;
  private status: SearchIndexStatus = { ready: false, building: false, indexed: 0, total: 0, revision: 0 };
  private listeners = new Set<() => void>();
  // The key of the last build or refresh, used when a change arrives during a build.
  private key: Uint8Array | null = null;

  constructor(private readonly source: SearchEntrySource = programSource) {}

  /** True when a complete index exists. */
  isReady(): boolean {
    return this.index !== null && this.complete;
  }

  /** True while a build is under way (its partial index already answers queries). */
  isBuilding(): boolean {
    return this.running !== null;
  }

  /** The current status; the same object until something changes. */
  getStatus = (): SearchIndexStatus => this.status;

  /** Calls `listener` after every status change; returns the unsubscribe. */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private publish(resultsChanged: boolean): void {
    if (resultsChanged) this.revision++;
    this.status = {
      ready: this.isReady(),
      building: this.isBuilding(),
      indexed: this.progress.indexed,
      total: this.progress.total,
      revision: this.revision,
    };
    for (const listener of [...this.listeners]) listener();
  }

  /**
   * Builds the index from every live entry that `key` opens. A second call
   * while a build runs returns the running build. Resolves when the build
   * has ended, also when a clear stopped it.
   */
  build(key: Uint8Array): Promise<void> {
    if (this.running) return this.running;
    const generation = this.generation;
    this.key = key;
    const run = this.runBuild(key, generation).finally(() => {
      if (this.running !== run) return;
      this.running = null;
      this.publish(false);
      // Changes that arrived during the build are taken in now.
      if (this.refreshWanted && this.index && this.key) this.refreshLogged(this.key);
    });
    this.running = run;
    this.publish(false);
    return run;
  }

  private async runBuild(key: Uint8Array, generation: number): Promise<void> {
    const index = new FullTextIndex<StoredFields>();
    const indexedAt = new Map<string, string>();
    // Installed at once: queries during the build see what is indexed so far.
    this.index = index;
    this.indexedAt = indexedAt;
    this.complete = false;
    this.progress = { indexed: 0, total: 0 };
    try {
      await this.source.loadCipher();
      for await (const page of this.source.readOpenedEntries(key, { order: 'any' })) {
        if (generation !== this.generation) return;
        let sliceEnd = performance.now() + SLICE_MS;
        for (const entry of page.entries) {
          index.add(documentOf(entry));
          indexedAt.set(entry.id, entry.updated_at);
          if (performance.now() > sliceEnd) {
            await yieldToEventLoop();
            if (generation !== this.generation) return;
            sliceEnd = performance.now() + SLICE_MS;
          }
        }
        this.progress = { indexed: page.done, total: page.total };
        this.publish(true);
      }
    } catch (error) {
      // A failed read leaves no half index behind, so the next opening builds again.
      if (generation === this.generation) this.index = null;
      throw error;
    }
    if (generation !== this.generation) return;
    index.prepare();
    this.complete = true;
    this.publish(true);
  }

  /**
   * Brings the index up to date with the stored entries: only entries whose
   * `updated_at` changed are decrypted again; entries gone from the live
   * list are removed. Does nothing without an index; during a build the
   * refresh runs once the build has ended.
   */
  refresh(key: Uint8Array): Promise<void> {
    this.key = key;
    if (!this.index) return Promise.resolve();
    if (this.running || this.refreshing) {
      this.refreshWanted = true;
      return this.refreshing ?? this.running!;
    }
    const run = this.runRefreshes(key).finally(() => {
      if (this.refreshing === run) this.refreshing = null;
    });
    this.refreshing = run;
    return run;
  }

  private refreshLogged(key: Uint8Array): void {
    this.refresh(key).catch((error) => console.error('search refresh failed:', error));
  }

  private async runRefreshes(key: Uint8Array): Promise<void> {
    do {
      this.refreshWanted = false;
      await this.refreshOnce(key, this.generation);
    } while (this.refreshWanted && this.index);
  }

  private async refreshOnce(key: Uint8Array, generation: number): Promise<void> {
    const versions = await this.source.getLiveEntryVersions();
    const index = this.index;
    if (generation !== this.generation || !index) return;
    const indexedAt = this.indexedAt;
    const live = new Set<string>();
    const changedIds: string[] = [];
    for (const { id, updated_at } of versions) {
      live.add(id);
      if (indexedAt.get(id) !== updated_at) changedIds.push(id);
    }
    let changed = false;
    const forget = (id: string) => {
      if (!indexedAt.has(id)) return;
      index.remove(id);
      indexedAt.delete(id);
      changed = true;
    };
    if (changedIds.length > 0) {
      const seen = new Set<string>();
      for await (const page of this.source.readOpenedEntries(key, { ids: changedIds })) {
        if (generation !== this.generation || this.index !== index) return;
        for (const entry of page.entries) {
          seen.add(entry.id);
          index.add(documentOf(entry));
          indexedAt.set(entry.id, entry.updated_at);
          changed = true;
        }
        // Old text must not stay findable once the entry no longer opens.
        for (const id of page.unopened) {
          seen.add(id);
          forget(id);
        }
      }
      // Trashed or deleted between the listing and the read.
      for (const id of changedIds) if (!seen.has(id)) forget(id);
    }
    for (const id of [...indexedAt.keys()]) if (!live.has(id)) forget(id);
    if (changed) {
      index.prepare();
      this.publish(true);
    }
  }

  /**
   * The best matches for `text` (at most `limit`): every query term must
   * match. Blank text or no index gives nothing. Answered from memory only.
   */
  query(text: string, limit = QUERY_LIMIT): SearchResult[] {
    if (!this.index || text.trim() === '') return [];
    return this.index.search(text, limit).map((hit) => ({
      id: hit.id,
      title: hit.stored.title ?? '',
      entryType: hit.stored.entryType ?? 'note',
      date: hit.stored.date,
      updatedAt: hit.stored.updatedAt,
      score: hit.score,
      match: hit.match,
      firstTerm: hit.firstTerm,
    }));
  }

  /** Drops the index and everything known about it; running work stops at its next step. */
  clear = (): void => {
    this.generation++;
    const hadState = this.index !== null || this.running !== null || this.refreshing !== null;
    this.index = null;
    this.indexedAt = new Map();
    this.complete = false;
    this.running = null;
    this.refreshing = null;
    this.refreshWanted = false;
    this.key = null;
    this.progress = { indexed: 0, total: 0 };
    if (hadState) this.publish(true);
  };

  /**
   * Follows the application store: refreshes after every change to stored
   * entries, and clears when the key goes, is replaced, or the session ends.
   * Returns the unsubscribe.
   */
  watch<S extends SearchStoreView>(store: WatchableStore<S>): () => void {
    return store.subscribe((state, previous) => {
      const keyGone = previous.hasMasterKey && !state.hasMasterKey;
      const keyReplaced = previous.masterKey !== null && state.masterKey !== null && previous.masterKey !== state.masterKey;
      const sessionEnded = previous.isAuthenticated && !state.isAuthenticated;
      if (keyGone || keyReplaced || sessionEnded) {
        this.clear();
        return;
      }
      if (state.syncVersion !== previous.syncVersion && state.masterKey && this.index) this.refreshLogged(state.masterKey);
    });
  }
}

/** The program's search index. */
export const searchIndex = new SearchIndex();

/** Drops the program's search index (lock and sign-out call this). */
export function clearSearchIndex(): void {
  searchIndex.clear();
}
