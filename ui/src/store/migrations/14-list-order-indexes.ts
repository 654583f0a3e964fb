import type { MigrationStep } from './migrationStep';

/**
 * Indexes in the lists' own orders, over live entries only (partial), so a
 * page of the journal, of the notes in edit order, of the pins or of the
 * trash is read by walking an index from its start instead of sorting every
 * row, and a list's count never touches the rows themselves. Without them
 * each page read and each count visits every row, sealed text and all: at
 * ten thousand entries that is tens of megabytes per list opened. The last
 * one holds just the few live entries whose tag index is behind their text,
 * which every start and every save looks for.
 * The expressions match the lists' ORDER BY clauses exactly; SQLite uses an
 * index for an ordering only when they do.
 */
export const listOrderIndexes: MigrationStep = {
  name: 'index the list orders and the stale tag indexes',
  async run(db) {
    await db.execAsync(
      `CREATE INDEX IF NOT EXISTS idx_entries_live_journal_order ON entries(entry_type, pinned_at DESC, (date IS NULL), date DESC, updated_at DESC, id) WHERE deleted_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_entries_live_edit_order ON entries(entry_type, pinned_at DESC, updated_at DESC, id) WHERE deleted_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_entries_live_pins ON entries(pinned_at DESC, id) WHERE deleted_at IS NULL AND pinned_at IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_entries_trash_order ON entries(deleted_at DESC, id) WHERE deleted_at IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_entries_tags_stale ON entries(id) WHERE deleted_at IS NULL AND (tags_indexed_at IS NULL OR tags_indexed_at != updated_at);`,
    );
  },
};
