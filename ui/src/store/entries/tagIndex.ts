import { readEntryContent } from '../cipher';
import type { DbConnection, SqlStatement } from '../connection';
import { chunkForInList, inPlaceholders } from '../inList';
import { extractTags } from '../tags/tagSyntax';
import { afterFirstListPage } from '../firstPageFirst';
import { entryDb, inTransaction } from './entryDb';
import type { EntryRow, SortDescriptor } from './entryRow';
import { pagedListQuery } from './listOrder';
import { carriesTagCondition, subtreeValues } from './tagSubtree';

// Two values per row: at most 250 rows keeps a statement within 500 parameters.
const TAG_ROWS_PER_INSERT = 250;

/**
 * The statements that replace the entry's index rows with the given tags
 * (duplicates ignored): one delete and batched inserts.
 */
export function indexRowStatements(id: string, tags: readonly string[]): SqlStatement[] {
  const statements: SqlStatement[] = [{ sql: 'DELETE FROM entry_tags WHERE entry_id = ?', values: [id] }];
  for (const slice of chunkForInList([...new Set(tags)], TAG_ROWS_PER_INSERT)) {
    statements.push({
      sql: `INSERT OR IGNORE INTO entry_tags (entry_id, tag) VALUES ${slice.map(() => '(?, ?)').join(', ')}`,
      values: slice.flatMap((tag) => [id, tag]),
    });
  }
  return statements;
}

/** Replaces the entry's index rows with the given tags (duplicates ignored); the caller holds a transaction. */
export async function replaceIndexRows(db: DbConnection, id: string, tags: readonly string[]): Promise<void> {
  for (const { sql, values } of indexRowStatements(id, tags)) await db.runAsync(sql, values ?? []);
}

/**
 * Replaces the entry's rows in `entry_tags` with the given tags and stamps
 * `tags_indexed_at` with the entry's current `updated_at`, marking its index
 * as matching the stored text. All of it is one unit sent as one batch.
 */
export async function updateEntryTags(id: string, tags: readonly string[]): Promise<void> {
  const db = await entryDb();
  await db.batchAsync([
    ...indexRowStatements(id, tags),
    { sql: 'UPDATE entries SET tags_indexed_at = updated_at WHERE id = ?', values: [id] },
  ]);
}

/**
 * Re-extracts the tags of every live entry whose index is stale (never
 * indexed, or indexed for another `updated_at`). An entry whose text cannot
 * be read (for instance sealed under another key) is skipped and stays stale
 * for the next run; a database failure is thrown. Each entry is re-indexed in
 * its own unit, and only while its `updated_at` is still the one read, so a
 * save landing meanwhile is never indexed with the older text. Trashed
 * entries are left alone. Returns how many entries were re-indexed.
 */
export async function indexDirtyEntryTags(masterKey: Uint8Array): Promise<number> {
  await afterFirstListPage();
  const db = await entryDb();
  const stale = await db.getAllAsync<EntryRow>(
    'SELECT * FROM entries WHERE deleted_at IS NULL AND (tags_indexed_at IS NULL OR tags_indexed_at != updated_at)',
  );
  let indexed = 0;
  for (const row of stale) {
    let text: string;
    try {
      text = readEntryContent(row, masterKey);
    } catch {
      // Unreadable with this key: left stale on purpose, the next run tries again.
      continue;
    }
    const tags = extractTags(text);
    const done = await inTransaction(db, async (tx) => {
      const current = await tx.getFirstAsync<{ updated_at: string }>('SELECT updated_at FROM entries WHERE id = ?', row.id);
      if (current?.updated_at !== row.updated_at) return false;
      await replaceIndexRows(tx, row.id, tags);
      await tx.runAsync('UPDATE entries SET tags_indexed_at = ? WHERE id = ?', [row.updated_at, row.id]);
      return true;
    });
    if (done) indexed += 1;
  }
  return indexed;
}

/** Every distinct tag carried by a live entry, in ascending (byte) order. */
export async function getAllTags(): Promise<string[]> {
  await afterFirstListPage();
  const db = await entryDb();
  const rows = await db.getAllAsync<{ tag: string }>(
    'SELECT DISTINCT tag FROM entry_tags WHERE entry_id IN (SELECT id FROM entries WHERE deleted_at IS NULL) ORDER BY tag ASC',
  );
  return rows.map((r) => r.tag);
}

/**
 * A map from entry id to its indexed tags in ascending order. Looks ids up in
 * slices of at most 500 per query; an empty list sends no query at all. Ids
 * without tags are absent from the map.
 */
export async function getTagsByEntry(ids: readonly string[]): Promise<Map<string, string[]>> {
  const tagsById = new Map<string, string[]>();
  if (ids.length === 0) return tagsById;
  const db = await entryDb();
  for (const slice of chunkForInList(ids)) {
    const rows = await db.getAllAsync<{ entry_id: string; tag: string }>(
      `SELECT entry_id, tag FROM entry_tags WHERE entry_id IN (${inPlaceholders(slice.length)}) ORDER BY tag`,
      slice,
    );
    for (const { entry_id, tag } of rows) {
      const list = tagsById.get(entry_id);
      if (list) list.push(tag);
      else tagsById.set(entry_id, [tag]);
    }
  }
  return tagsById;
}

/** One page of live entries that carry the tag or a tag below it (each once), in list order. */
export async function getEntriesForTag(tag: string, limit = 50, offset = 0, sort?: SortDescriptor | null): Promise<EntryRow[]> {
  const db = await entryDb();
  return db.getAllAsync<EntryRow>(pagedListQuery(`deleted_at IS NULL AND ${carriesTagCondition('id')}`, sort), [
    ...subtreeValues(tag),
    limit,
    offset,
  ]);
}

/** Every live entry that carries the tag or a tag below it, unordered. */
export async function getAllEntriesForTag(tag: string): Promise<EntryRow[]> {
  const db = await entryDb();
  return db.getAllAsync<EntryRow>(`SELECT * FROM entries WHERE deleted_at IS NULL AND ${carriesTagCondition('id')}`, subtreeValues(tag));
}

/** The number of distinct live entries that carry the tag or a tag below it. */
export async function getEntryCountForTag(tag: string): Promise<number> {
  const db = await entryDb();
  const row = await db.getFirstAsync<{ n: number }>(
    `SELECT COUNT(*) AS n FROM entries WHERE deleted_at IS NULL AND ${carriesTagCondition('id')}`,
    subtreeValues(tag),
  );
  return row?.n ?? 0;
}
