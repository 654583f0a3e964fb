import type { MigrationStep } from './migrationStep';
import { entriesHasColumn } from './schemaChecks';

/** The oldest schema kept clear text in `content`; keep it in `encrypted_blob`, marked "PLAINTEXT". */
export const textToBlob: MigrationStep = {
  name: 'move clear text into encrypted_blob',
  async run(db) {
    if (!(await entriesHasColumn(db, 'content'))) return;
    if (!(await entriesHasColumn(db, 'encrypted_blob'))) await db.execAsync('ALTER TABLE entries ADD COLUMN encrypted_blob TEXT;');
    if (!(await entriesHasColumn(db, 'nonce'))) await db.execAsync('ALTER TABLE entries ADD COLUMN nonce TEXT;');
    await db.execAsync(
      `UPDATE entries SET encrypted_blob = content, nonce = 'PLAINTEXT' WHERE encrypted_blob IS NULL;
DROP TABLE IF EXISTS entries_v2;
CREATE TABLE entries_v2 (id TEXT PRIMARY KEY, date TEXT NOT NULL, encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
INSERT INTO entries_v2 (id, date, encrypted_blob, nonce, created_at, updated_at, sync_status) SELECT id, date, encrypted_blob, nonce, created_at, updated_at, sync_status FROM entries;
DROP TABLE entries;
ALTER TABLE entries_v2 RENAME TO entries;
CREATE UNIQUE INDEX IF NOT EXISTS idx_entries_date ON entries(date);`,
    );
  },
};
