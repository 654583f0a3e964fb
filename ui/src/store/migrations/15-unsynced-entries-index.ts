import type { MigrationStep } from './migrationStep';

/**
 * An index on each entry's sync state, so the sync's questions (which rows
 * are dirty, which hold a conflict, how many are unsynced) are answered from
 * the few rows concerned. Without it every sync run, and every count of the
 * sync indicator, reads the whole table, sealed texts and all: at ten
 * thousand entries several scans of tens of megabytes per run, run again
 * after each save while someone types. Nearly every row is "synced", so an
 * equality on "dirty" or "conflict" is a short walk of this index.
 */
export const unsyncedEntriesIndex: MigrationStep = {
  name: 'index the entries by sync state',
  async run(db) {
    await db.execAsync('CREATE INDEX IF NOT EXISTS idx_entries_sync_status ON entries(sync_status);');
  },
};
