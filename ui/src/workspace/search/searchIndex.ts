// The process's one search index over the decrypted entries. It is built the
// first time the palette needs it, kept current after every change to stored
// entries, and dropped the moment the key goes away. A generation counter,
// raised by every clear, makes any build or refresh that started before the
// clear stop without touching the state, so nothing indexed under an old key
// survives a lock or sign-out.
//
// Building never blocks typing: entries are read and opened page by page
// (the next page is read while this one is opened and indexed), and each
// page is handed to the index (see indexClient.ts), which takes it in its own
// turn of the event loop. Queries are answered asynchronously, also while the
// index is built (marked as partial). A clear closes the index, which drops
// every opened text it held; the next build starts a fresh one.
import {
  getLiveEntryVersions,
  loadCipher,
  readOpenedEntries,
  type BulkReadOptions,
  type EntryVersion,
  type OpenedPage,
} from '../../store/entries';
import { isUserWaiting, whenUserNotWaiting } from '../../platform/userWaiting';
import { IndexClosedError, startIndex, type IndexClient } from './indexClient';
import { indexPageOf, type SearchResult } from './searchDocuments';

export type { SearchResult } from './searchDocuments';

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
// Each page read is handed to the index in slices of at most this many
// entries, each taken in on its own turn of the event loop: a slice takes a
// few milliseconds, so a click or a key waits for one slice at most.
const ENTRIES_PER_SLICE = 20;
// Slices handed to the index and not yet taken in: enough that the index
// rarely waits for the next slice, few enough that a query typed during the
// build waits behind little indexing, and that the palette's first results
// while building are drawn before the build ends. An entry being opened waits
// for none of them (the index holds them back meanwhile).
const SLICES_AHEAD = 2;

const programSource: SearchEntrySource = { loadCipher, getLiveEntryVersions, readOpenedEntries };

/** Marks a promise as handled now; awaiting it later still sees its failure. */
function handledLater<T>(promise: Promise<T>): Promise<T> {
  promise.catch(() => undefined);
  return promise;
}

/**
 * The search index service. One instance serves the program
 * (`searchIndex`); tests build their own with an entry source of their choosing.
 */
export class SearchIndex {
  private index: IndexClient | null = null;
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

  /**
   * `source` gives the entries; `start` makes a new, empty index (on this
   * thread by default).
   */
  constructor(
    private readonly source: SearchEntrySource = programSource,
    private readonly start: () => IndexClient = startIndex,
  ) {}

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
    const index = this.start();
    const indexedAt = new Map<string, string>();
    // Installed at once: queries during the build see what is indexed so far.
    this.index = index;
    this.indexedAt = indexedAt;
    this.complete = false;
    this.progress = { indexed: 0, total: 0 };
    const current = () => generation === this.generation && this.index === index;
    try {
      await this.source.loadCipher();
      // Each page goes to the index as soon as it is opened, slice by slice;
      // while the index takes a slice in, the next is handed over or the next
      // page is read and opened here.
      const handedOver: Promise<void>[] = [];
      for await (const page of this.source.readOpenedEntries(key, { order: 'any' })) {
        if (!current()) return;
        const { done, total } = page;
        for (let from = 0; from < page.entries.length; from += ENTRIES_PER_SLICE) {
          // An entry being opened goes first: nothing more is handed over until it is drawn.
          if (isUserWaiting()) await whenUserNotWaiting();
          if (!current()) return;
          const pageTaken = from + ENTRIES_PER_SLICE >= page.entries.length;
          handedOver.push(
            handledLater(
              index.add(indexPageOf(page.entries.slice(from, from + ENTRIES_PER_SLICE))).then(() => {
                if (!current() || !pageTaken) return;
                this.progress = { indexed: done, total };
                this.publish(true);
              }),
            ),
          );
          while (handedOver.length > SLICES_AHEAD) await handedOver.shift();
          if (!current()) return;
        }
        for (const entry of page.entries) indexedAt.set(entry.id, entry.updated_at);
      }
      for (const page of handedOver) await page;
      await index.prepare();
    } catch (error) {
      // A clear ended this build: nothing to report.
      if (!current()) return;
      // A failed read leaves no half index behind, so the next opening builds again.
      this.index = null;
      index.close();
      throw error;
    }
    if (!current()) return;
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
    const current = () => generation === this.generation && this.index === index;
    const indexedAt = this.indexedAt;
    const live = new Set<string>();
    const changedIds: string[] = [];
    for (const { id, updated_at } of versions) {
      live.add(id);
      if (indexedAt.get(id) !== updated_at) changedIds.push(id);
    }
    const forgotten: string[] = [];
    const forget = (id: string) => {
      if (!indexedAt.delete(id)) return;
      forgotten.push(id);
    };
    let added = false;
    try {
      if (changedIds.length > 0) {
        const seen = new Set<string>();
        for await (const page of this.source.readOpenedEntries(key, { ids: changedIds })) {
          if (!current()) return;
          if (page.entries.length > 0) {
            await index.add(indexPageOf(page.entries));
            if (!current()) return;
            added = true;
          }
          for (const entry of page.entries) {
            seen.add(entry.id);
            indexedAt.set(entry.id, entry.updated_at);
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
      if (!added && forgotten.length === 0) return;
      if (forgotten.length > 0) await index.remove(forgotten);
      await index.prepare();
    } catch (error) {
      // A clear ended the index under this refresh: nothing to report.
      if (error instanceof IndexClosedError && !current()) return;
      throw error;
    }
    if (current()) this.publish(true);
  }

  /**
   * The best matches for `text` (at most `limit`): every query term must
   * match. Blank text or no index gives nothing, and so does an index
   * cleared before it answered. Answered from memory only, by the index
   * in the order queries were asked.
   */
  async query(text: string, limit = QUERY_LIMIT): Promise<SearchResult[]> {
    const index = this.index;
    if (!index || text.trim() === '') return [];
    try {
      return await index.query(text, limit);
    } catch (error) {
      if (error instanceof IndexClosedError) return [];
      throw error;
    }
  }

  /** Drops the index and everything known about it; running work stops at its next step. */
  clear = (): void => {
    this.generation++;
    const hadState = this.index !== null || this.running !== null || this.refreshing !== null;
    // Closing the index drops every opened text it held.
    this.index?.close();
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
