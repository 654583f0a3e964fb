import { describe, expect, it } from 'vitest';
import { openMemoryConnection } from '../testing/memoryConnection';
import { MIGRATION_STEPS, type MigrationStep } from '.';
import { restoreInterruptedRebuild } from './01-restore-interrupted-rebuild';
import { createEntries } from './02-create-entries';
import { textToBlob } from './03-text-to-blob';
import { entryTypes } from './04-entry-types';
import { isoDates } from './05-iso-dates';
import { trashAndTagIndex } from './06-trash-and-tag-index';
import { icons } from './07-icons';
import { syncBaseAndConflictStash } from './08-sync-base-and-conflict-stash';
import { tagIndexStamp } from './09-tag-index-stamp';
import { deletionQueue } from './10-deletion-queue';
import { deletionSeenVersion } from './13-deletion-seen-version';
import { pins } from './11-pins';
import { tagOrderAndSettings } from './12-tag-order-and-settings';
import { listOrderIndexes } from './14-list-order-indexes';
import { unsyncedEntriesIndex } from './15-unsynced-entries-index';

const T = '2024-01-05T10:00:00.000Z';
const META = 'CREATE TABLE _meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);';
const V3 = `${META}
  CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT, entry_type TEXT NOT NULL DEFAULT 'journal', encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
  INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at, sync_status) VALUES
    ('a', '2024-01-05', 'blobA', 'nonceA', '${T}', '${T}', 'synced'), ('b', NULL, 'blobB', 'nonceB', '${T}', '${T}', 'dirty');`;
const V5 = `${V3}
  ALTER TABLE entries ADD COLUMN deleted_at TEXT;
  CREATE TABLE entry_tags (entry_id TEXT NOT NULL, tag TEXT NOT NULL, PRIMARY KEY (entry_id, tag));
  INSERT INTO entry_tags VALUES ('a', 'work');`;

const columns = "SELECT group_concat(name, ',') AS c FROM (SELECT name FROM pragma_table_info('entries') ORDER BY cid)";
const tables = "SELECT group_concat(name, ',') AS t FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)";

// Each step on the smallest database that needs it, and what it must leave.
const CASES: [MigrationStep, string, string, unknown][] = [
  [
    restoreInterruptedRebuild,
    `${META} CREATE TABLE entries_v3 (id TEXT PRIMARY KEY, date TEXT, entry_type TEXT); INSERT INTO entries_v3 VALUES ('a', NULL, 'note');`,
    `SELECT (${tables}) AS t, (SELECT count(*) FROM entries) AS n`,
    { t: '_meta,entries', n: 1 },
  ],
  [createEntries, META, columns, { c: 'id,date,entry_type,encrypted_blob,nonce,created_at,updated_at,sync_status' }],
  [
    textToBlob,
    `CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT NOT NULL UNIQUE, content TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
     INSERT INTO entries VALUES ('a', '2024-01-05', '# Day', '${T}', '${T}', 'synced');`,
    "SELECT encrypted_blob, nonce, (SELECT count(*) FROM pragma_table_info('entries') WHERE name = 'content') AS content FROM entries",
    { encrypted_blob: '# Day', nonce: 'PLAINTEXT', content: 0 },
  ],
  [
    entryTypes,
    `CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT NOT NULL, encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');
     CREATE UNIQUE INDEX idx_entries_date ON entries(date);
     INSERT INTO entries VALUES ('a', '2024-01-05', 'blob', 'nonce', '${T}', '${T}', 'synced');`,
    "SELECT entry_type, encrypted_blob, (SELECT group_concat(name) FROM pragma_index_list('entries') WHERE origin = 'c') AS indexes FROM entries",
    { entry_type: 'journal', encrypted_blob: 'blob', indexes: 'idx_entries_date_type' },
  ],
  [
    isoDates,
    V3,
    "SELECT group_concat(coalesce(date, '-'), ' ') AS dates, (SELECT value FROM _meta WHERE key = 'dates_iso_v4') AS flag FROM entries",
    { dates: '2024-01-05T00:00:00.000Z -', flag: '1' },
  ],
  [
    trashAndTagIndex,
    V3,
    `SELECT (${tables}) AS t, (SELECT count(*) FROM pragma_table_info('entries') WHERE name = 'deleted_at') AS trash`,
    { t: '_meta,entries,entry_tags', trash: 1 },
  ],
  [icons, V3, `SELECT (${columns}) LIKE '%,icon' AS ok`, { ok: 1 }],
  [
    syncBaseAndConflictStash,
    V3,
    "SELECT group_concat(coalesce(base_updated_at, '-'), ' ') AS bases, count(conflict_remote_updated_at) AS stashed FROM entries",
    { bases: `${T} -`, stashed: 0 },
  ],
  [tagIndexStamp, V5, "SELECT group_concat(coalesce(tags_indexed_at, '-'), ' ') AS stamps FROM entries", { stamps: `${T} -` }],
  [deletionQueue, V3, `SELECT (${tables}) AS t`, { t: '_meta,entries,pending_deletions' }],
  [pins, V3, `SELECT (${columns}) LIKE '%,pinned_at' AS ok`, { ok: 1 }],
  [tagOrderAndSettings, V3, `SELECT (${tables}) AS t`, { t: '_meta,app_settings,entries,tag_order' }],
  [
    deletionSeenVersion,
    `CREATE TABLE pending_deletions (id TEXT PRIMARY KEY, queued_at TEXT NOT NULL);
     INSERT INTO pending_deletions VALUES ('a', '${T}');`,
    'SELECT id, seen_updated_at FROM pending_deletions',
    { id: 'a', seen_updated_at: null },
  ],
  [
    listOrderIndexes,
    `${V5} ALTER TABLE entries ADD COLUMN pinned_at TEXT; ALTER TABLE entries ADD COLUMN tags_indexed_at TEXT;`,
    "SELECT group_concat(name, ',') AS partial FROM (SELECT name FROM pragma_index_list('entries') WHERE partial = 1 ORDER BY name)",
    {
      partial:
        'idx_entries_live_edit_order,idx_entries_live_journal_order,idx_entries_live_pins,idx_entries_tags_stale,idx_entries_trash_order',
    },
  ],
  [
    unsyncedEntriesIndex,
    V5,
    "SELECT group_concat(name, ',') AS names FROM pragma_index_info('idx_entries_sync_status')",
    { names: 'sync_status' },
  ],
];

describe('migration steps', () => {
  it('every step of the ladder has a fixture here', () => {
    expect(CASES.map(([step]) => step)).toEqual([...MIGRATION_STEPS]);
  });

  it.each(CASES.map(([step, ...rest]) => [step.name, step, ...rest] as const))(
    '%s, and running it again changes nothing',
    async (_name, step, sql, query, expected) => {
      const db = await openMemoryConnection();
      await db.execAsync(sql);
      await step.run(db);
      expect(await db.getFirstAsync(query)).toEqual(expected);
      const schema = await db.getAllAsync('SELECT sql FROM sqlite_master ORDER BY name');
      await step.run(db);
      expect(await db.getFirstAsync(query)).toEqual(expected);
      expect(await db.getAllAsync('SELECT sql FROM sqlite_master ORDER BY name')).toEqual(schema);
      db.close();
    },
  );
});
