import type { SqlValue } from '../connection';
import { entryDb } from './entryDb';
import type { EntryRow, EntryType, SortDescriptor } from './entryRow';
import { pagedListQuery } from './listOrder';
import { isoHoursFrom, localMidnight, toLocalDateKey } from './localDates';

const LIVE = 'deleted_at IS NULL';

function typeFilter(entryType?: EntryType | null): { sql: string; values: SqlValue[] } {
  return entryType ? { sql: ' AND entry_type = ?', values: [entryType] } : { sql: '', values: [] };
}

/** The row with that id, trashed or not, or null. */
export async function getEntryById(id: string): Promise<EntryRow | null> {
  const db = await entryDb();
  return db.getFirstAsync<EntryRow>('SELECT * FROM entries WHERE id = ?', id);
}

/** What tells one stored version of an entry from the next, without its sealed text. */
export type EntryStamp = Pick<EntryRow, 'updated_at' | 'sync_status'>;

/**
 * The entry's version stamp, or null when there is no such row: a read that
 * carries no sealed text, so checking a large entry for changes costs no
 * more than checking a small one.
 */
export async function getEntryStamp(id: string): Promise<EntryStamp | null> {
  const db = await entryDb();
  return db.getFirstAsync<EntryStamp>('SELECT updated_at, sync_status FROM entries WHERE id = ?', id);
}

/** The stored sealed form of an entry's text, as a caller already holds it. */
export type SealedText = Pick<EntryRow, 'encrypted_blob' | 'nonce'>;

/**
 * The row with that id, or null, for a caller that already holds a sealed
 * text of it: when the stored blob and nonce are exactly the held ones, the
 * row comes back with the held strings (so the caller's own comparison is
 * immediate and the copy just read can be let go). The whole row is read and
 * compared here: handing a large held blob to the database for comparison
 * cost more than bringing the stored one back, in the browser's database
 * worker (binding a 1.3 MB argument) as on the desktop's bridge.
 */
export async function getEntryKnowingSealedText(id: string, known: SealedText): Promise<EntryRow | null> {
  const row = await getEntryById(id);
  if (!row || row.encrypted_blob !== known.encrypted_blob || row.nonce !== known.nonce) return row;
  return { ...row, encrypted_blob: known.encrypted_blob, nonce: known.nonce };
}

/** One page of live entries (of one type when given) in list order. */
export async function getEntries(limit = 50, offset = 0, entryType?: EntryType | null, sort?: SortDescriptor | null): Promise<EntryRow[]> {
  const db = await entryDb();
  const type = typeFilter(entryType);
  return db.getAllAsync<EntryRow>(pagedListQuery(`${LIVE}${type.sql}`, sort), [...type.values, limit, offset]);
}

/** Every live entry (of one type when given), in no particular order. */
export async function getAllEntries(entryType?: EntryType | null): Promise<EntryRow[]> {
  const db = await entryDb();
  const type = typeFilter(entryType);
  return db.getAllAsync<EntryRow>(`SELECT * FROM entries WHERE ${LIVE}${type.sql}`, type.values);
}

/** The number of live entries (of one type when given). */
export async function getEntryCount(entryType?: EntryType | null): Promise<number> {
  const db = await entryDb();
  const type = typeFilter(entryType);
  const row = await db.getFirstAsync<{ n: number }>(`SELECT COUNT(*) AS n FROM entries WHERE ${LIVE}${type.sql}`, type.values);
  return row?.n ?? 0;
}

/** One page of live pinned entries, most recently pinned first, ties by id. */
export async function getPinnedEntries(limit = 50, offset = 0): Promise<EntryRow[]> {
  const db = await entryDb();
  return db.getAllAsync<EntryRow>(
    `SELECT * FROM entries WHERE ${LIVE} AND pinned_at IS NOT NULL ORDER BY pinned_at DESC, id ASC LIMIT ? OFFSET ?`,
    [limit, offset],
  );
}

/** The number of live pinned entries. */
export async function getPinnedEntryCount(): Promise<number> {
  const db = await entryDb();
  const row = await db.getFirstAsync<{ n: number }>(`SELECT COUNT(*) AS n FROM entries WHERE ${LIVE} AND pinned_at IS NOT NULL`);
  return row?.n ?? 0;
}

/** One page of trashed entries, most recently trashed first. */
export async function getDeletedEntries(limit = 50, offset = 0): Promise<EntryRow[]> {
  const db = await entryDb();
  return db.getAllAsync<EntryRow>('SELECT * FROM entries WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC, id ASC LIMIT ? OFFSET ?', [
    limit,
    offset,
  ]);
}

/** The number of trashed entries. */
export async function getDeletedEntryCount(): Promise<number> {
  const db = await entryDb();
  const row = await db.getFirstAsync<{ n: number }>('SELECT COUNT(*) AS n FROM entries WHERE deleted_at IS NOT NULL');
  return row?.n ?? 0;
}

/**
 * The most recently updated live dated entry (any type) whose date falls on
 * the given local day, or null. Candidates are read from 36 hours either side
 * of local midnight, wide enough for every time zone, then kept only when
 * their own local day is the one asked for.
 */
export async function getEntryByDate(dateKey: string): Promise<EntryRow | null> {
  const midnight = localMidnight(dateKey);
  if (!midnight) return null;
  const db = await entryDb();
  const rows = await db.getAllAsync<EntryRow>(
    `SELECT * FROM entries WHERE ${LIVE} AND date IS NOT NULL AND date >= ? AND date <= ? ORDER BY updated_at DESC`,
    [isoHoursFrom(midnight, -36), isoHoursFrom(midnight, 36)],
  );
  return rows.find((row) => toLocalDateKey(row.date) === dateKey) ?? null;
}

/**
 * The local days from `firstKey` to `lastKey` (inclusive) that have at least
 * one live journal entry, ascending and without repeats; empty when either
 * key is not a calendar day.
 */
export async function getJournalDatesInRange(firstKey: string, lastKey: string): Promise<string[]> {
  const first = localMidnight(firstKey);
  const last = localMidnight(lastKey);
  if (!first || !last) return [];
  const db = await entryDb();
  const rows = await db.getAllAsync<{ date: string }>(
    `SELECT date FROM entries WHERE ${LIVE} AND entry_type = 'journal' AND date IS NOT NULL AND date >= ? AND date <= ?`,
    [isoHoursFrom(first, -24), isoHoursFrom(last, 48)],
  );
  const days = new Set<string>();
  for (const { date } of rows) {
    const key = toLocalDateKey(date);
    if (key && key >= firstKey && key <= lastKey) days.add(key);
  }
  return [...days].sort();
}
