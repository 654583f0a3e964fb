import type { MigrationStep } from './migrationStep';

/** The custom tag order and the synced settings. */
export const tagOrderAndSettings: MigrationStep = {
  name: 'create the tag order and the settings',
  async run(db) {
    await db.execAsync(
      `CREATE TABLE IF NOT EXISTS tag_order (parent_path TEXT NOT NULL, name TEXT NOT NULL, position INTEGER NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT NOT NULL DEFAULT 'dirty', PRIMARY KEY (parent_path, name));
CREATE INDEX IF NOT EXISTS idx_tag_order_parent ON tag_order(parent_path);
CREATE INDEX IF NOT EXISTS idx_tag_order_dirty ON tag_order(sync_status);
CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT NOT NULL DEFAULT 'dirty');`,
    );
  },
};
