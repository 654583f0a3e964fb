import type { DbConnection } from '../connection';
import { serializeConnection } from '../serialConnection';
import type { MigrationStep } from './migrationStep';
import { restoreInterruptedRebuild } from './01-restore-interrupted-rebuild';
import { createEntries } from './02-create-entries';
import { textToBlob } from './03-text-to-blob';
import { entryTypes } from './04-entry-types';
import { isoDates } from './05-iso-dates';
import { trashAndTagIndex } from './06-trash-and-tag-index';
import { icons } from './07-icons';
import { syncBaseAndConflictStash } from './08-sync-base-and-conflict-stash';
import { tagIndexStamp } from './09-tag-index-stamp';
import { deletionQueue } from './10-deletion-queue';
import { pins } from './11-pins';
import { tagOrderAndSettings } from './12-tag-order-and-settings';
import { deletionSeenVersion } from './13-deletion-seen-version';
import { listOrderIndexes } from './14-list-order-indexes';
import { unsyncedEntriesIndex } from './15-unsynced-entries-index';
import { getMeta, setMeta, withSchemaFacts } from './schemaChecks';
import { openChangesNothing } from './alreadyCurrent';

export type { MigrationStep } from './migrationStep';

/** The schema version every open leaves in `_meta`. */
export const SCHEMA_VERSION = '11';

/** The ladder's rungs, oldest first. */
export const MIGRATION_STEPS: readonly MigrationStep[] = [
  restoreInterruptedRebuild,
  createEntries,
  textToBlob,
  entryTypes,
  isoDates,
  trashAndTagIndex,
  icons,
  syncBaseAndConflictStash,
  tagIndexStamp,
  deletionQueue,
  pins,
  tagOrderAndSettings,
  deletionSeenVersion,
  listOrderIndexes,
  unsyncedEntriesIndex,
];

export interface MigrateOptions {
  /** Switch the database to write-ahead logging first (the desktop file only). */
  writeAheadLog?: boolean;
}

/**
 * Brings any older database up to the current schema and stamps
 * "schema_version" = "11". Every step tests the schema before it changes
 * anything, so a current database passes through unchanged. The whole ladder
 * and the stamp are one transaction (SQLite's schema changes are
 * transactional): a stop at any statement leaves either the old database or
 * the new one, with every row, and the next open simply runs the ladder again.
 * The steps' schema tests share one read of the schema between writes.
 * A current database (every step would change nothing, the stamp is "11")
 * is recognised from that one read alone and left untouched: one round trip,
 * no transaction; anything less than current takes the full ladder.
 */
export async function migrateDatabase(db: DbConnection, options: MigrateOptions = {}): Promise<void> {
  const current = { steps: MIGRATION_STEPS, version: SCHEMA_VERSION, writeAheadLog: options.writeAheadLog ?? false };
  if (await openChangesNothing(db, current)) return;
  // The journal mode cannot change inside a transaction.
  await db.execAsync(
    (options.writeAheadLog ? 'PRAGMA journal_mode = WAL;\n' : '') +
      'CREATE TABLE IF NOT EXISTS _meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);',
  );
  await serializeConnection(db).transaction(async (tx) => {
    const steps = withSchemaFacts(tx);
    for (const step of MIGRATION_STEPS) await step.run(steps);
    if ((await getMeta(steps, 'schema_version')) !== SCHEMA_VERSION) await setMeta(steps, 'schema_version', SCHEMA_VERSION);
  });
}
