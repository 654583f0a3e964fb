import type { MigrationStep } from './migrationStep';

/**
 * Indexes for the reads every start makes at journal scale. A row's sealed
 * text (several KB) spills onto overflow pages, and the columns stored after
 * it (deleted_at, pinned_at, updated_at, tags_indexed_at) can only be read by
 * walking them: without these, each list page, count, trash read and the tag
 * index check reads the whole database. With them those reads touch only the
 * index (10,000 entries: nine start-up reads 1.7 s → 35 ms on one machine).
 *  - list: live entries of a type in every list order, and their counts;
 *  - trash: trashed entries newest first, their count and the purge of old ones;
 *  - stale tags: the few live entries whose tag index is behind their text.
 */
export const listAndTrashIndexes: MigrationStep = {
  name: 'index the entry lists, the trash and stale tag indexes',
  async run(db) {
    await db.execAsync(
      `CREATE INDEX IF NOT EXISTS idx_entries_list ON entries(entry_type, deleted_at, pinned_at, date, updated_at, created_at, id);
CREATE INDEX IF NOT EXISTS idx_entries_trash ON entries(deleted_at, id) WHERE deleted_at IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_entries_tags_stale ON entries(id) WHERE deleted_at IS NULL AND (tags_indexed_at IS NULL OR tags_indexed_at != updated_at);`,
    );
  },
};
