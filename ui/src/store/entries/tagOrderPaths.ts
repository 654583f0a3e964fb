import { entryDb, inTransaction } from './entryDb';
import { nowIso } from './entryRow';
import { subtreeCondition, subtreeValues } from './tagSubtree';

interface TagOrderRow {
  parent_path: string;
  name: string;
  position: number;
}

/** A tag path split at its last "/" into parent path ("" at the top level) and name. */
function splitPath(path: string): [parent: string, name: string] {
  const cut = path.lastIndexOf('/');
  return cut === -1 ? ['', path] : [path.slice(0, cut), path.slice(cut + 1)];
}

const STORE_ROW = "INSERT OR REPLACE INTO tag_order (parent_path, name, position, updated_at, sync_status) VALUES (?, ?, ?, ?, 'dirty')";

/**
 * Moves a tag's place in the custom order, and the custom order of its whole
 * subtree, from the old path to the new one, in one transaction; every moved
 * row is stamped now and "dirty". Nothing happens when the paths are equal. Subtree rows are
 * matched exactly (no case folding, "_" is no wildcard).
 */
export async function renameTagOrderPath(oldPath: string, newPath: string): Promise<void> {
  if (oldPath === newPath) return;
  const db = await entryDb();
  const now = nowIso();
  const [oldParent, oldName] = splitPath(oldPath);
  const [newParent, newName] = splitPath(newPath);
  await inTransaction(db, async (tx) => {
    // Read both sets before changing anything, so a new path inside the old
    // subtree never has its freshly written rows moved a second time.
    const own = await tx.getFirstAsync<TagOrderRow>('SELECT * FROM tag_order WHERE parent_path = ? AND name = ?', [oldParent, oldName]);
    const below = await tx.getAllAsync<TagOrderRow>(
      `SELECT * FROM tag_order WHERE ${subtreeCondition('parent_path')}`,
      subtreeValues(oldPath),
    );
    for (const row of below) await tx.runAsync('DELETE FROM tag_order WHERE parent_path = ? AND name = ?', [row.parent_path, row.name]);
    if (own) {
      await tx.runAsync('DELETE FROM tag_order WHERE parent_path = ? AND name = ?', [oldParent, oldName]);
      await tx.runAsync(STORE_ROW, [newParent, newName, own.position, now]);
    }
    for (const row of below) {
      await tx.runAsync(STORE_ROW, [newPath + row.parent_path.slice(oldPath.length), row.name, row.position, now]);
    }
  });
}

/** Deletes a tag's own place in the custom order and the custom order of everything below it, as one unit. */
export async function deleteTagOrderSubtree(path: string): Promise<void> {
  const db = await entryDb();
  const [parent, name] = splitPath(path);
  await db.batchAsync([
    { sql: 'DELETE FROM tag_order WHERE parent_path = ? AND name = ?', values: [parent, name] },
    { sql: `DELETE FROM tag_order WHERE ${subtreeCondition('parent_path')}`, values: subtreeValues(path) },
  ]);
}
