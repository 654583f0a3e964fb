import type { DbConnection, SqlValue } from '../connection';
import { entryDb, inTransaction } from './entryDb';
import { nowIso, type EntryRow, type PinScope } from './entryRow';
import { carriesTagCondition, subtreeValues } from './tagSubtree';

/** Pins the entry now: `pinned_at` = `updated_at` = now, "dirty"; it goes to the top of the pin order. */
export async function pinEntry(id: string): Promise<void> {
  const now = nowIso();
  const db = await entryDb();
  await db.runAsync("UPDATE entries SET pinned_at = ?, updated_at = ?, sync_status = 'dirty' WHERE id = ?", [now, now, id]);
}

/** Unpins the entry; "dirty", `updated_at` = now. */
export async function unpinEntry(id: string): Promise<void> {
  const db = await entryDb();
  await db.runAsync("UPDATE entries SET pinned_at = NULL, updated_at = ?, sync_status = 'dirty' WHERE id = ?", [nowIso(), id]);
}

function scopeFilter(scope: PinScope): { sql: string; values: SqlValue[] } {
  if (scope?.entryType) return { sql: ' AND entry_type = ?', values: [scope.entryType] };
  if (scope?.tag) return { sql: ` AND ${carriesTagCondition('id')}`, values: subtreeValues(scope.tag) };
  return { sql: '', values: [] };
}

/**
 * The live pinned entry next to this one in pin order (`pinned_at`
 * descending, ties by id ascending), looking only inside the scope. "up" is
 * the one shown just above, "down" the one just below. Null when the entry is
 * missing, not pinned, or at that end of the list.
 */
export async function getPinnedNeighbor(id: string, direction: 'up' | 'down', scope?: PinScope): Promise<EntryRow | null> {
  const db = await entryDb();
  const entry = await db.getFirstAsync<EntryRow>('SELECT * FROM entries WHERE id = ?', id);
  if (!entry || entry.pinned_at === null) return null;
  return neighbourOn(db, entry, direction, scope);
}

function addMillisecond(iso: string): string {
  return new Date(new Date(iso).getTime() + 1).toISOString();
}

// The neighbour search of `getPinnedNeighbor` on a given connection.
async function neighbourOn(db: DbConnection, entry: EntryRow, direction: 'up' | 'down', scope?: PinScope): Promise<EntryRow | null> {
  const filter = scopeFilter(scope);
  const [beyond, order] =
    direction === 'up'
      ? ['(pinned_at > ? OR (pinned_at = ? AND id < ?))', 'ORDER BY pinned_at ASC, id DESC']
      : ['(pinned_at < ? OR (pinned_at = ? AND id > ?))', 'ORDER BY pinned_at DESC, id ASC'];
  return db.getFirstAsync<EntryRow>(
    `SELECT * FROM entries WHERE deleted_at IS NULL AND pinned_at IS NOT NULL AND ${beyond}${filter.sql} ${order} LIMIT 1`,
    [entry.pinned_at, entry.pinned_at, entry.id, ...filter.values],
  );
}

async function pinMove(id: string, direction: 'up' | 'down', scope: PinScope): Promise<boolean> {
  const db = await entryDb();
  // Both ranks are read inside the transaction, so a pin change landing
  // meanwhile is never overwritten with the ranks read before it.
  return inTransaction(db, async (tx) => {
    const entry = await tx.getFirstAsync<EntryRow>('SELECT * FROM entries WHERE id = ?', id);
    if (!entry || entry.pinned_at === null) return false;
    const neighbour = await neighbourOn(tx, entry, direction, scope);
    if (!neighbour || neighbour.pinned_at === null) return false;
    const now = nowIso();
    let mine: string;
    let theirs: string;
    if (entry.pinned_at === neighbour.pinned_at) {
      // Equal ranks cannot be exchanged: the one that ends up higher gets a
      // millisecond more than the shared rank. Staying at that rank (rather
      // than restamping both with now) keeps the pair where it was among the
      // other pins instead of lifting both to the top.
      const tied = entry.pinned_at;
      [mine, theirs] = direction === 'up' ? [addMillisecond(tied), tied] : [tied, addMillisecond(tied)];
    } else {
      [mine, theirs] = [neighbour.pinned_at, entry.pinned_at];
    }
    const update = "UPDATE entries SET pinned_at = ?, updated_at = ?, sync_status = 'dirty' WHERE id = ?";
    await tx.runAsync(update, [mine, now, entry.id]);
    await tx.runAsync(update, [theirs, now, neighbour.id]);
    return true;
  });
}

/** Swaps the entry's pin rank with the neighbour above it, in one transaction; false (and no change) when there is none. */
export function pinMoveUp(id: string, scope?: PinScope): Promise<boolean> {
  return pinMove(id, 'up', scope);
}

/** Swaps the entry's pin rank with the neighbour below it, in one transaction; false (and no change) when there is none. */
export function pinMoveDown(id: string, scope?: PinScope): Promise<boolean> {
  return pinMove(id, 'down', scope);
}
