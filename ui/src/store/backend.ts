import type { DbConnection } from './connection';
import type { TabLock } from './browser/tabLock';

/** An open database and the way to let it go. */
export interface OpenedDatabase {
  readonly connection: DbConnection;
  /** Releases what the back end holds for this database; never throws. */
  close(): Promise<void>;
}

/** What the store needs from the desktop SQL bridge or the in-browser engine. */
export interface DatabaseBackend {
  /** True where the database file runs with write-ahead logging (the desktop). */
  readonly writeAheadLog: boolean;
  /**
   * Takes the single-tab lock where the platform needs one; resolves null
   * where it does not, rejects with the single-tab message when it is taken.
   */
  acquireTabLock(): Promise<TabLock | null>;
  /** Opens (creating if needed) the database of that name. */
  open(name: string): Promise<OpenedDatabase>;
  /**
   * Present where a failed open may be retried on a fresh database: moves the
   * failed database's files aside under a dated name in the same storage and
   * resolves with where they went (an empty list when there was nothing to
   * move). Rejects, leaving the files in place, when they cannot be moved.
   */
  setAsideFailedDatabase?(name: string): Promise<string[]>;
}
