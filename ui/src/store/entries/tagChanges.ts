import { encrypt, readEntryContent } from '../cipher';
import { extractTags, validateTagName } from '../tags/tagSyntax';
import { removeTagFromContent, rewriteTagInContent, tidyAfterRemoval } from '../tags/tagRewrites';
import { entryDb, inTransaction } from './entryDb';
import { nowIso, type EntryRow } from './entryRow';
import { replaceIndexRows } from './tagIndex';
import { deleteTagOrderSubtree, renameTagOrderPath } from './tagOrderPaths';
import { carriesTagCondition, subtreeCondition, subtreeValues } from './tagSubtree';

/** How many entries a tag rename or delete changed. */
export interface TagChangeResult {
  affectedCount: number;
}

// More entries than any journal holds; the rewrite loads them in one read.
const MAX_TAGGED_ENTRIES = 100_000;

/**
 * Rewrites the text of every live entry that carries the tag or a tag below
 * it, in one transaction: each changed text is sealed again, stamped now and
 * "dirty", and re-indexed; every other index row of the tag's subtree goes.
 * The entries are read inside the transaction, which holds the connection, so
 * no save can land between the read and the write; each write is still guarded
 * by the `updated_at` it read, and a row that changed anyway fails the whole
 * change rather than being overwritten. If any entry cannot be opened or any
 * statement fails, nothing changes.
 */
async function rewriteTaggedEntries(path: string, masterKey: Uint8Array, rewrite: (text: string) => string): Promise<number> {
  const db = await entryDb();
  return inTransaction(db, async (tx) => {
    const tagged = await tx.getAllAsync<EntryRow>(
      `SELECT * FROM entries WHERE deleted_at IS NULL AND ${carriesTagCondition('id')} LIMIT ?`,
      [...subtreeValues(path), MAX_TAGGED_ENTRIES],
    );
    const now = nowIso();
    // The subtree's rows go first, so that rows the rewrite writes for a new
    // path inside the old subtree (work -> work/archive) are kept.
    await tx.runAsync(`DELETE FROM entry_tags WHERE ${subtreeCondition('tag')}`, subtreeValues(path));
    let changed = 0;
    for (const row of tagged) {
      const text = readEntryContent(row, masterKey);
      const next = rewrite(text);
      if (next === text) continue;
      const sealed = encrypt(next, masterKey);
      const written = await tx.runAsync(
        "UPDATE entries SET encrypted_blob = ?, nonce = ?, updated_at = ?, sync_status = 'dirty', tags_indexed_at = ? WHERE id = ? AND updated_at = ?",
        [sealed.ciphertext, sealed.nonce, now, now, row.id, row.updated_at],
      );
      if (written.changes !== 1) throw new Error(`Entry ${row.id} changed while its tags were being rewritten`);
      await replaceIndexRows(tx, row.id, extractTags(next));
      changed += 1;
    }
    return changed;
  });
}

/**
 * Renames a tag and its subtree in every entry's text ("#work/alpha" becomes
 * "#job/alpha"), then moves its custom order. Renaming to the same path, or
 * renaming the empty path, changes nothing and reports 0; an invalid new path
 * throws the validator's reason. A failure to move the custom order is
 * logged, not thrown.
 */
export async function renameTag(oldPath: string, newPath: string, masterKey: Uint8Array): Promise<TagChangeResult> {
  if (oldPath === newPath || oldPath === '') return { affectedCount: 0 };
  const check = validateTagName(newPath);
  if (!check.ok) throw new Error(check.reason);
  const target = check.name;
  if (target === oldPath) return { affectedCount: 0 };
  const affectedCount = await rewriteTaggedEntries(oldPath, masterKey, (text) => rewriteTagInContent(text, oldPath, target));
  try {
    await renameTagOrderPath(oldPath, target);
  } catch (error) {
    console.error('renameTagOrderPath failed:', error);
  }
  return { affectedCount };
}

/**
 * Removes a tag from every entry's text (its children move up one level) and
 * tidies the blanks it leaves on those lines, then drops its custom order.
 * A failure to drop the custom order is logged, not thrown.
 */
export async function deleteTag(path: string, masterKey: Uint8Array): Promise<TagChangeResult> {
  // No tag has the empty path, and its "subtree" in the custom order would be every top-level row.
  if (path === '') return { affectedCount: 0 };
  const affectedCount = await rewriteTaggedEntries(path, masterKey, (text) => tidyAfterRemoval(text, removeTagFromContent(text, path)));
  try {
    await deleteTagOrderSubtree(path);
  } catch (error) {
    console.error('deleteTagOrderSubtree failed:', error);
  }
  return { affectedCount };
}
