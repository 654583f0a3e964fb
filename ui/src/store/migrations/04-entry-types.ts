import type { MigrationStep } from './migrationStep';
import { ENTRIES_V3_COLUMNS, entriesHasColumn } from './schemaChecks';

/** Rebuilds `entries` with `entry_type` (every old row is a journal entry); dropping the old table drops its unique date index too. */
export const entryTypes: MigrationStep = {
  name: 'add entry types',
  async run(db) {
    if (await entriesHasColumn(db, 'entry_type')) return;
    await db.execAsync(
      `DROP TABLE IF EXISTS entries_v3;
CREATE TABLE entries_v3 (${ENTRIES_V3_COLUMNS});
INSERT INTO entries_v3 (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status) SELECT id, date, 'journal', encrypted_blob, nonce, created_at, updated_at, sync_status FROM entries;
DROP TABLE entries;
ALTER TABLE entries_v3 RENAME TO entries;
CREATE INDEX IF NOT EXISTS idx_entries_date_type ON entries(date, entry_type);`,
    );
  },
};
