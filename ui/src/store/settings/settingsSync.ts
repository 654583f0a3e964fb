// Store operations of the settings and tag-order exchange: the dirty rows to
// send, guarded marks after a send, last-writer-wins adoption of pulled rows,
// and the local-only watermark values the pulls keep in `app_settings`.
import { entryDb, inTransaction } from '../entries/entryDb';
import { afterFirstListPage } from '../firstPageFirst';
import { nowIso } from '../entries/entryRow';

/** One `app_settings` row. */
export interface SettingRow {
  key: string;
  value: string;
  updated_at: string;
  sync_status: string;
}

/** One `tag_order` row. */
export interface TagOrderRow {
  parent_path: string;
  name: string;
  position: number;
  updated_at: string;
  sync_status: string;
}

/** The value of a local-only value such as a watermark, or null. */
export async function getSyncMark(key: string): Promise<string | null> {
  const db = await entryDb();
  const row = await db.getFirstAsync<{ value: string }>('SELECT value FROM app_settings WHERE key = ?', key);
  return row ? row.value : null;
}

/** Stores a local-only value as "synced", so it is never sent. */
export async function setSyncMark(key: string, value: string): Promise<void> {
  const db = await entryDb();
  await db.runAsync(
    "INSERT INTO app_settings (key, value, updated_at, sync_status) VALUES (?, ?, ?, 'synced') ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at, sync_status = 'synced'",
    [key, value, nowIso()],
  );
}

/** Settings changed here and not yet sent, by key. */
export async function getDirtySettings(): Promise<SettingRow[]> {
  const db = await entryDb();
  return db.getAllAsync<SettingRow>("SELECT * FROM app_settings WHERE sync_status = 'dirty' ORDER BY key ASC");
}

/** Marks a setting sent, only while it still holds the version stamped `updatedAt`. */
export async function markSettingSynced(key: string, updatedAt: string): Promise<void> {
  const db = await entryDb();
  await db.runAsync("UPDATE app_settings SET sync_status = 'synced' WHERE key = ? AND updated_at = ?", [key, updatedAt]);
}

/**
 * Adopts pulled settings: a remote row replaces the local one (as "synced")
 * only when it is strictly newer; a local row of the same or a later stamp
 * stays. Returns how many rows were taken over.
 */
export async function applyRemoteSettings(rows: readonly { key: string; value: string; updated_at: string }[]): Promise<number> {
  const db = await entryDb();
  return inTransaction(db, async (tx) => {
    let taken = 0;
    for (const row of rows) {
      const result = await tx.runAsync(
        `INSERT INTO app_settings (key, value, updated_at, sync_status) VALUES (?, ?, ?, 'synced')
         ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at, sync_status = 'synced'
         WHERE excluded.updated_at > app_settings.updated_at`,
        [row.key, row.value, row.updated_at],
      );
      if (result.changes > 0) taken += 1;
    }
    return taken;
  });
}

/** Tag-order rows changed here and not yet sent, by parent then position. */
export async function getDirtyTagOrder(): Promise<TagOrderRow[]> {
  const db = await entryDb();
  return db.getAllAsync<TagOrderRow>("SELECT * FROM tag_order WHERE sync_status = 'dirty' ORDER BY parent_path ASC, position ASC");
}

/** Marks a tag-order row sent, only while it still holds the version stamped `updatedAt`. */
export async function markTagOrderSynced(parentPath: string, name: string, updatedAt: string): Promise<void> {
  const db = await entryDb();
  await db.runAsync("UPDATE tag_order SET sync_status = 'synced' WHERE parent_path = ? AND name = ? AND updated_at = ?", [
    parentPath,
    name,
    updatedAt,
  ]);
}

/** Adopts pulled tag-order rows with the same rule as settings. Returns how many were taken over. */
export async function applyRemoteTagOrder(
  rows: readonly { parent_path: string; name: string; position: number; updated_at: string }[],
): Promise<number> {
  const db = await entryDb();
  return inTransaction(db, async (tx) => {
    let taken = 0;
    for (const row of rows) {
      const result = await tx.runAsync(
        `INSERT INTO tag_order (parent_path, name, position, updated_at, sync_status) VALUES (?, ?, ?, ?, 'synced')
         ON CONFLICT(parent_path, name) DO UPDATE SET position = excluded.position, updated_at = excluded.updated_at, sync_status = 'synced'
         WHERE excluded.updated_at > tag_order.updated_at`,
        [row.parent_path, row.name, Number(row.position), row.updated_at],
      );
      if (result.changes > 0) taken += 1;
    }
    return taken;
  });
}

/** The custom order: parent path → child names in position order. */
export async function getTagOrderMap(): Promise<Map<string, string[]>> {
  await afterFirstListPage();
  const db = await entryDb();
  const rows = await db.getAllAsync<TagOrderRow>('SELECT * FROM tag_order ORDER BY parent_path ASC, position ASC');
  const map = new Map<string, string[]>();
  for (const row of rows) {
    const list = map.get(row.parent_path) ?? [];
    list.push(row.name);
    map.set(row.parent_path, list);
  }
  return map;
}

/** Replaces the order of one parent's children; every row gets one common stamp and is "dirty". */
export async function setTagOrder(parentPath: string, names: readonly string[]): Promise<void> {
  const db = await entryDb();
  const now = nowIso();
  await inTransaction(db, async (tx) => {
    await tx.runAsync('DELETE FROM tag_order WHERE parent_path = ?', parentPath);
    for (let i = 0; i < names.length; i++) {
      await tx.runAsync("INSERT INTO tag_order (parent_path, name, position, updated_at, sync_status) VALUES (?, ?, ?, ?, 'dirty')", [
        parentPath,
        names[i],
        i,
        now,
      ]);
    }
  });
}
