import type { MigrationStep } from './migrationStep';

/** The queue of remote deletions still to send. */
export const deletionQueue: MigrationStep = {
  name: 'create the deletion queue',
  async run(db) {
    await db.execAsync('CREATE TABLE IF NOT EXISTS pending_deletions (id TEXT PRIMARY KEY, queued_at TEXT NOT NULL);');
  },
};
