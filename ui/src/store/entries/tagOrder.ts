import { entryDb } from './entryDb';
import { inTransaction } from './entryDb';
import { nowIso } from './entryRow';

/** The custom tag order: each parent path ("" at the top) to its child names in position order. */
export async function getTagOrderMap(): Promise<Map<string, string[]>> {
  const db = await entryDb();
  const rows = await db.getAllAsync<{ parent_path: string; name: string }>(
    'SELECT parent_path, name FROM tag_order ORDER BY parent_path, position',
  );
  const map = new Map<string, string[]>();
  for (const row of rows) {
    const names = map.get(row.parent_path);
    if (names) names.push(row.name);
    else map.set(row.parent_path, [row.name]);
  }
  return map;
}

/**
 * Replaces the custom order of one parent's children with the given names at
 * positions 0, 1, 2 …, each stamped now and "dirty" for sync. One
 * transaction: the parent never ends up with half of its old and half of its
 * new order.
 */
export async function setTagOrder(parentPath: string, names: readonly string[]): Promise<void> {
  const db = await entryDb();
  const now = nowIso();
  await inTransaction(db, async (tx) => {
    await tx.runAsync('DELETE FROM tag_order WHERE parent_path = ?', [parentPath]);
    for (const [position, name] of names.entries()) {
      await tx.runAsync("INSERT INTO tag_order (parent_path, name, position, updated_at, sync_status) VALUES (?, ?, ?, ?, 'dirty')", [
        parentPath,
        name,
        position,
        now,
      ]);
    }
  });
}
