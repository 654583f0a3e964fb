import type { DbConnection } from '../connection';

/**
 * Rows of `app_settings`: one text value per key, with the time it last
 * changed and whether the sync engine still has to send it.
 */

/** The stored text of one setting, or null when it has never been written. */
export async function getSetting(db: DbConnection, key: string): Promise<string | null> {
  const row = await db.getFirstAsync<{ value: string }>('SELECT value FROM app_settings WHERE key = ?', key);
  return row ? row.value : null;
}

/** The stored texts of the given keys that exist, in one read. */
export async function getSettings(db: DbConnection, keys: readonly string[]): Promise<Map<string, string>> {
  if (keys.length === 0) return new Map();
  const rows = await db.getAllAsync<{ key: string; value: string }>(
    `SELECT key, value FROM app_settings WHERE key IN (${keys.map(() => '?').join(', ')})`,
    [...keys],
  );
  return new Map(rows.map((row) => [row.key, row.value]));
}

/**
 * Writes a setting the user changed: upserts the value with `updated_at` now
 * and status "dirty", so the next sync sends it to the user's other devices.
 */
export async function setSetting(db: DbConnection, key: string, value: string, now: string = new Date().toISOString()): Promise<void> {
  await db.runAsync(
    `INSERT INTO app_settings (key, value, updated_at, sync_status) VALUES (?, ?, ?, 'dirty')
     ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at, sync_status = 'dirty'`,
    key,
    value,
    now,
  );
}
