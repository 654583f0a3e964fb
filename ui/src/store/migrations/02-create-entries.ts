import type { MigrationStep } from './migrationStep';
import { ENTRIES_V3_COLUMNS, tableExists } from './schemaChecks';

/** A new database starts with `entries` in its version-3 form; later steps add the newer columns. */
export const createEntries: MigrationStep = {
  name: 'create entries',
  async run(db) {
    if (await tableExists(db, 'entries')) return;
    await db.execAsync(
      `CREATE TABLE IF NOT EXISTS entries (${ENTRIES_V3_COLUMNS});\n` +
        'CREATE INDEX IF NOT EXISTS idx_entries_date_type ON entries(date, entry_type);',
    );
  },
};
