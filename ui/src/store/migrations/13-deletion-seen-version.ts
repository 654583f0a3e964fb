import type { MigrationStep } from './migrationStep';
import { pendingDeletionsHasColumn } from './schemaChecks';

/**
 * The remote version each queued deletion was decided on, so that the remote
 * row is deleted only while it is still that version. Rows queued before this
 * column existed keep NULL and are deleted whatever their version.
 */
export const deletionSeenVersion: MigrationStep = {
  name: 'remember the version a deletion saw',
  async run(db) {
    if (await pendingDeletionsHasColumn(db, 'seen_updated_at')) return;
    await db.execAsync('ALTER TABLE pending_deletions ADD COLUMN seen_updated_at TEXT;');
  },
};
