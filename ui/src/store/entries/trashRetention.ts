import { afterFirstListPage } from '../firstPageFirst';
import { entryDb } from './entryDb';
import { TRASH_RETENTION_DAYS } from './entryRow';
import { permanentlyDeleteEntry } from './entryWrites';

const DAY_MS = 86_400_000;

/** The ids of entries that have been in the trash longer than the retention period at `now`. */
export async function getExpiredTrashIds(now: Date = new Date()): Promise<string[]> {
  const cutoff = new Date(now.getTime() - TRASH_RETENTION_DAYS * DAY_MS).toISOString();
  const db = await entryDb();
  // Timestamps are fixed-width UTC text, so text order is time order.
  const rows = await db.getAllAsync<{ id: string }>(
    'SELECT id FROM entries WHERE deleted_at IS NOT NULL AND deleted_at < ? ORDER BY deleted_at',
    [cutoff],
  );
  return rows.map((r) => r.id);
}

/**
 * Deletes for good every entry trashed longer than the retention period, one
 * by one through `permanentlyDeleteEntry` so that the server's copy is queued
 * for deletion too. One entry that fails is logged and the rest still go;
 * resolves with how many were deleted.
 */
export async function purgeExpiredTrash(now: Date = new Date()): Promise<number> {
  await afterFirstListPage();
  let deleted = 0;
  for (const id of await getExpiredTrashIds(now)) {
    try {
      await permanentlyDeleteEntry(id);
      deleted += 1;
    } catch (error) {
      console.error('Trash purge failed:', id, error);
    }
  }
  return deleted;
}
