import type { MigrationStep } from './migrationStep';
import { addColumnIfMissing, entriesHasColumn } from './schemaChecks';

/**
 * The sync base and the conflict stash. Rows already on the server agree
 * with it at their own `updated_at`; dirty rows keep a NULL base and are
 * therefore pushed as new rows.
 */
export const syncBaseAndConflictStash: MigrationStep = {
  name: 'add the sync base and the conflict stash',
  async run(db) {
    if (await addColumnIfMissing(db, 'base_updated_at')) {
      await db.runAsync("UPDATE entries SET base_updated_at = updated_at WHERE base_updated_at IS NULL AND sync_status = 'synced'");
    }
    if (!(await entriesHasColumn(db, 'conflict_remote_blob'))) {
      await db.execAsync(
        'ALTER TABLE entries ADD COLUMN conflict_remote_blob TEXT;\n' +
          'ALTER TABLE entries ADD COLUMN conflict_remote_nonce TEXT;\n' +
          'ALTER TABLE entries ADD COLUMN conflict_remote_updated_at TEXT;',
      );
    }
  },
};
