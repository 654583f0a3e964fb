// The editor benches' journal: `count - 1` copies of one small entry, saved
// through the store so their tag index is current (an unindexed copy would
// have the page re-index all of them), then one long entry saved the same way.
import { createEntry, sql } from '../tests/browser/entryPage.mjs';

/** Saves an entry's text through the session's store call. */
export function saveThroughStore(page, id, text) {
  return page.evaluate(([i, t]) => window.__velliqTest.entries.save(i, t), [id, text]);
}

/**
 * Seeds the page's database with `count` entries: copies of `smallText`
 * (tag rows copied too when `copyTags`), then one entry holding `bigText`.
 * Resolves with the ids of the small original and of the long entry.
 */
export async function seedEditorEntries(page, { count, smallText, bigText, copyTags = false }) {
  const small = await createEntry(page, 'note');
  await saveThroughStore(page, small, smallText);
  await sql(
    page,
    'runAsync',
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
     INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status, tags_indexed_at)
     SELECT 'bench-' || i, NULL, 'note', e.encrypted_blob, e.nonce, e.created_at, e.updated_at, 'synced', e.updated_at FROM n, entries e WHERE e.id = ?`,
    [count - 1, small],
  );
  if (copyTags) {
    await sql(
      page,
      'runAsync',
      `INSERT INTO entry_tags (entry_id, tag) SELECT e.id, t.tag FROM entries e, entry_tags t WHERE e.id LIKE 'bench-%' AND t.entry_id = ?`,
      [small],
    );
  }
  const big = await createEntry(page, 'note');
  await saveThroughStore(page, big, bigText);
  return { small, big };
}
