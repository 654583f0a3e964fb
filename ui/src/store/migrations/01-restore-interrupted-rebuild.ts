import type { MigrationStep } from './migrationStep';
import { tableExists } from './schemaChecks';

/**
 * Earlier builds rebuilt `entries` without a transaction; a stop between
 * dropping the old table and renaming the rebuilt one left every row in
 * `entries_v3` (or `entries_v2`) and no `entries`. Put that table back in
 * place so the later steps carry its rows on instead of starting empty.
 */
export const restoreInterruptedRebuild: MigrationStep = {
  name: 'restore an interrupted rebuild of entries',
  async run(db) {
    if (await tableExists(db, 'entries')) return;
    if (await tableExists(db, 'entries_v3')) {
      await db.execAsync(
        'ALTER TABLE entries_v3 RENAME TO entries;\nCREATE INDEX IF NOT EXISTS idx_entries_date_type ON entries(date, entry_type);',
      );
    } else if (await tableExists(db, 'entries_v2')) {
      await db.execAsync('ALTER TABLE entries_v2 RENAME TO entries;');
    }
  },
};
