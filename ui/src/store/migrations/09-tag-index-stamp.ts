import type { MigrationStep } from './migrationStep';
import { addColumnIfMissing } from './schemaChecks';

/** The tag-index stamp: entries that already have tag rows were indexed at their current text. */
export const tagIndexStamp: MigrationStep = {
  name: 'add the tag-index stamp',
  async run(db) {
    if (await addColumnIfMissing(db, 'tags_indexed_at')) {
      await db.runAsync(
        'UPDATE entries SET tags_indexed_at = updated_at WHERE EXISTS (SELECT 1 FROM entry_tags WHERE entry_tags.entry_id = entries.id)',
      );
    }
  },
};
