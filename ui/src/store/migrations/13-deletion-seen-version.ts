import type { MigrationStep } from './migrationStep';

/**
 * The remote version each queued deletion was decided on, so that the remote
 * row is deleted only while it is still that version. Rows queued before this
 * column existed keep NULL and are deleted whatever their version.
 */
export const deletionSeenVersion: MigrationStep = {
  name: 'remember the version a deletion saw',
  async run(db) {
    if ((await db.getFirstAsync("SELECT name FROM pragma_table_info('pending_deletions') WHERE name = 'seen_updated_at'")) !== null) return;
    await db.execAsync('ALTER TABLE pending_deletions ADD COLUMN seen_updated_at TEXT;');
  },
};
