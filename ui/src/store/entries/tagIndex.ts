import { readEntryContent } from '../cipher';
import type { DbConnection } from '../connection';
import { chunkForInList, inPlaceholders } from '../inList';
import { extractTags } from '../tags/tagSyntax';
import { entryDb } from './entryDb';
import type { EntryRow, SortDescriptor } from './entryRow';
import { pagedListQuery } from './listOrder';
import { carriesTagCondition, subtreeValues } from './tagSubtree';

// Two values per row: at most 250 rows keeps a statement within 500 parameters.
const TAG_ROWS_PER_INSERT = 250;

/** Replaces the entry's index rows with the given tags (duplicates ignored), as one delete and batched inserts. */
export async function replaceIndexRows(db: DbConnection, id: string, tags: readonly string[]): Promise<void> {
  await db.runAsync('DELETE FROM entry_tags WHERE entry_id = ?', id);
  for (const slice of chunkForInList([...new Set(tags)], TAG_ROWS_PER_INSERT)) {
    await db.runAsync(
      `INSERT OR IGNORE INTO entry_tags (entry_id, tag) VALUES ${slice.map(() => '(?, ?)').join(', ')}`,
      slice.flatMap((tag) => [id, tag]),
    );
  }
}

/**
 * Replaces the entry's rows in `entry_tags` with the given tags and stamps
 * `tags_indexed_at` with the entry's current `updated_at`, marking its index
 * as matching the stored text.
 */
export async function updateEntryTags(id: string, tags: readonly string[]): Promise<void> {
  const db = await entryDb();
  await replaceIndexRows(db, id, tags);
  await db.runAsync('UPDATE entries SET tags_indexed_at = updated_at WHERE id = ?', id);
}

/**
 * Re-extracts the tags of every live entry whose index is stale (never
 * indexed, or indexed for another `updated_at`). An entry that cannot be read
 * (for instance sealed under another key) is skipped silently and stays stale
 * for the next run. Trashed entries are left alone. Returns how many entries
 * were re-indexed.
 */
export async function indexDirtyEntryTags(masterKey: Uint8Array): Promise<number> {
  const db = await entryDb();
  const stale = await db.getAllAsync<EntryRow>(
    'SELECT * FROM entries WHERE deleted_at IS NULL AND (tags_indexed_at IS NULL OR tags_indexed_at != updated_at)',
  );
  let indexed = 0;
  for (const row of stale) {
    try {
      const tags = extractTags(readEntryContent(row, masterKey));
      await replaceIndexRows(db, row.id, tags);
      await db.runAsync('UPDATE entries SET tags_indexed_at = ? WHERE id = ?', [row.updated_at, row.id]);
      indexed += 1;
    } catch {
      // Left stale on purpose: the next run tries this entry again.
    }
  }
  return indexed;
}

/** Every distinct tag carried by a live entry, in ascending (byte) order. */
export async function getAllTags(): Promise<string[]> {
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
