import type { DatabaseBackend, OpenedDatabase } from './backend';
import type { TabLock } from './browser/tabLock';
import { migrateDatabase } from './migrations';
import { isNativeHost } from '../platform/hostBridge';
import { markStartup } from '../platform/startupTrace';
import { desktopBackend } from './desktop/desktopBackend';
import { browserBackend } from './browser/browserBackend';
import { loadCipher } from './cipher';
import { serializeConnection, type SerialConnection } from './serialConnection';

export { MULTI_TAB_ERROR } from './browser/tabLock';
export { migrateDatabase, SCHEMA_VERSION } from './migrations';
export { chunkForInList, inPlaceholders, MAX_IN_PARAMETERS } from './inList';
export { serializeConnection, writesQueuedSoFar, type SerialConnection, type TransactionConnection } from './serialConnection';

/** The one local database of the program. */
export const DATABASE_NAME = 'velliq.db';

/** Thrown to callers of an open that `resetDbState` abandoned. */
export const DATABASE_RESET_ERROR = 'The local database was closed while it was opening.';

/**
 * Every table sign-out empties, in the order it empties them. `_meta` is not
 * among them: the once-only steps of the ladder must not run again.
 */
export const WIPED_TABLES = ['entries', 'entry_tags', 'pending_deletions', 'tag_order', 'app_settings'] as const;

/** The lifecycle of the one database connection. */
export interface DatabaseStore {
  /**
   * The open connection; the first call opens and migrates, concurrent
   * callers share that attempt. Every caller gets the same serial connection,
   * so a transaction holds it alone.
   */
  getDb(): Promise<SerialConnection>;
  /** Forgets the connection and any open attempt and releases the single-tab lock; the next getDb opens again. */
  resetDbState(): void;
  /** Deletes every row of the `WIPED_TABLES` in one transaction; `_meta` stays, so once-only steps do not run again. */
  wipeLocalDb(): Promise<void>;
}

export interface DatabaseStoreOptions {
  /** Awaited alongside the first open; getDb resolves only when it has settled too. */
  prepare?: () => Promise<void>;
  /** Where failures of the open are reported (the console by default). */
  log?: Pick<Console, 'error' | 'warn'>;
}

/**
 * Builds the store's connection lifecycle over one back end. The program uses
 * the single instance behind `getDb`; tests build their own over fakes.
 */
export function createDatabaseStore(backend: DatabaseBackend, options: DatabaseStoreOptions = {}): DatabaseStore {
  const log = options.log ?? console;
  let opened: OpenedDatabase | null = null;
  let connection: SerialConnection | null = null;
  let attempt: Promise<SerialConnection> | null = null;
  let lock: TabLock | null = null;
  // Raised by every reset, so an attempt that outlives one knows to discard itself.
  let generation = 0;

  async function openAndMigrate(): Promise<OpenedDatabase> {
    const db = await backend.open(DATABASE_NAME);
    markStartup('database open');
    try {
      await migrateDatabase(db.connection, { writeAheadLog: backend.writeAheadLog });
      markStartup('migrations checked');
      return db;
    } catch (error) {
      await db.close();
      throw error;
    }
  }

  // A browser database that cannot be opened is moved aside, never deleted:
  // it may hold entries that never reached the server.
  async function openWithOneRetry(): Promise<OpenedDatabase> {
    try {
      return await openAndMigrate();
    } catch (error) {
      if (!backend.setAsideFailedDatabase) throw error;
      log.error('SQLite open failed, moving the database aside and retrying:', error);
      try {
        const kept = await backend.setAsideFailedDatabase(DATABASE_NAME);
        if (kept.length) log.warn(`[store] the database that failed to open was kept as ${kept.join(', ')}`);
      } catch (moveError) {
        log.error('[store] could not move the failed database aside; it was left in place:', moveError);
      }
      return await openAndMigrate();
    }
  }

  async function attemptOpen(myGeneration: number): Promise<SerialConnection> {
    const isCurrent = () => myGeneration === generation;
    let acquired: TabLock | null = null;
    try {
      acquired = lock ?? (await backend.acquireTabLock());
      if (!isCurrent()) throw new Error(DATABASE_RESET_ERROR);
      lock = acquired;
      const [openResult, prepareResult] = await Promise.allSettled([openWithOneRetry(), options.prepare?.()]);
      if (openResult.status === 'rejected') throw openResult.reason;
      const db = openResult.value;
      // A database this attempt will not hand out is closed before its lock goes.
      if (prepareResult.status === 'rejected' || !isCurrent()) {
        await db.close();
        throw prepareResult.status === 'rejected' ? prepareResult.reason : new Error(DATABASE_RESET_ERROR);
      }
      opened = db;
      connection = serializeConnection(db.connection);
      return connection;
    } catch (error) {
      if (isCurrent()) {
        lock?.release();
        lock = null;
      } else if (acquired && acquired !== lock) {
        acquired.release();
      }
      throw error;
    } finally {
      if (isCurrent()) attempt = null;
    }
  }

  function getDb(): Promise<SerialConnection> {
    if (opened && connection) return Promise.resolve(connection);
    attempt ??= attemptOpen(generation);
    return attempt;
  }

  function resetDbState(): void {
    generation += 1;
    const held = lock;
    lock = null;
    if (opened) {
      // The lock goes only after the engine has let go of its files, so the
      // next holder never finds them still in use.
      void opened.close().finally(() => held?.release());
    } else if (!attempt) {
      held?.release();
    }
    // An attempt still under way releases its own lock once it has closed
    // what it opened; a new attempt queues behind it for the lock.
    opened = null;
    connection = null;
    attempt = null;
  }

  async function wipeLocalDb(): Promise<void> {
    const db = await getDb();
    await db.transaction(async (tx) => {
      for (const table of WIPED_TABLES) await tx.execAsync(`DELETE FROM ${table};`);
    });
  }

  return { getDb, resetDbState, wipeLocalDb };
}

let programStore: DatabaseStore | null = null;

function theStore(): DatabaseStore {
  programStore ??= createDatabaseStore(isNativeHost ? desktopBackend() : browserBackend(), { prepare: loadCipher });
  return programStore;
}

/**
 * The program's database connection, opened and migrated on first use.
 * Resolves only once the entry cipher is loaded too, so callers may seal and
 * open entries synchronously. Concurrent first callers share one attempt.
 */
export function getDb(): Promise<SerialConnection> {
  return theStore().getDb();
}

/** Forgets the open connection and releases the single-tab lock (sign-out). */
export function resetDbState(): void {
  theStore().resetDbState();
}

/** Empties every data table of the local database, keeping the migration bookkeeping (sign-out). */
export function wipeLocalDb(): Promise<void> {
  return theStore().wipeLocalDb();
}
