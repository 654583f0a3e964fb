import type { MigrationStep } from './migrationStep';
import { addColumnIfMissing, getMeta, setMeta } from './schemaChecks';

/** The trash column and the tag index, once ("migrated_v5"). */
export const trashAndTagIndex: MigrationStep = {
  name: 'add the trash and the tag index',
  async run(db) {
    if ((await getMeta(db, 'migrated_v5')) === '1') return;
    await addColumnIfMissing(db, 'deleted_at');
    await db.execAsync(
      'CREATE TABLE IF NOT EXISTS entry_tags (entry_id TEXT NOT NULL, tag TEXT NOT NULL, PRIMARY KEY (entry_id, tag));\n' +
        'CREATE INDEX IF NOT EXISTS idx_entry_tags_tag ON entry_tags(tag);',
    );
    await setMeta(db, 'migrated_v5', '1');
  },
};
