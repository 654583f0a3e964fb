/** "journal" (a dated entry of the journal) or "note". */
export type EntryType = 'journal' | 'note';

/** "dirty" (a local change not yet on the server), "synced" or "conflict". */
export type SyncStatus = 'dirty' | 'synced' | 'conflict';

/** One row of `entries`, exactly as the store returns it. */
export interface EntryRow {
  id: string;
  date: string | null;
  entry_type: EntryType;
  encrypted_blob: string;
  nonce: string;
  created_at: string;
  updated_at: string;
  sync_status: SyncStatus | null;
  deleted_at: string | null;
  icon: string | null;
  base_updated_at: string | null;
  conflict_remote_blob: string | null;
  conflict_remote_nonce: string | null;
  conflict_remote_updated_at: string | null;
  tags_indexed_at: string | null;
  pinned_at: string | null;
}

/**
 * How a list is ordered: `key` "editTime", "createTime" or anything else (the
 * journal order); `dir` "asc", anything else meaning descending.
 */
export interface SortDescriptor {
  key?: string | null;
  dir?: string | null;
}

/** Which pinned entries a pin move is ranked among: one entry type, or one tag and the tags below it. */
export type PinScope = { entryType: EntryType; tag?: undefined } | { tag: string; entryType?: undefined } | null | undefined;

/** The number of days the trash messages promise to keep an entry. */
export const TRASH_RETENTION_DAYS = 30;

// The latest stamp seen from another device or issued here: every new local stamp comes after it.
let clockFloor = 0;

/**
 * Keeps every later local stamp after `stamp` (a remote change this device has
 * seen): a device whose clock runs behind still stamps its edits after the
 * versions it pulled, so other devices' pulls, which ask for stamps after
 * their watermark, never pass over them.
 */
export function raiseClockFloor(stamp: string): void {
  const ms = Date.parse(stamp);
  if (Number.isFinite(ms) && ms > clockFloor) clockFloor = ms;
}

/** The floor in epoch milliseconds, and setting it back (for tests that simulate several devices in one process). */
export function clockFloorMs(): number {
  return clockFloor;
}
export function setClockFloorMs(ms: number): void {
  clockFloor = ms;
}

/**
 * The current time as the store's timestamp text: ISO 8601 UTC with
 * milliseconds, 24 characters; never earlier than 1 ms after the clock floor,
 * and each one later than the one before. A push marks a row synced only while
 * it still carries the pushed stamp, so an edit stamped within the same
 * millisecond as the version being pushed would be taken for that version and
 * never sent. Stamps run ahead of the clock only while more than one is taken
 * per millisecond.
 */
export function nowIso(): string {
  const now = Date.now();
  const stamp = now > clockFloor ? now : clockFloor + 1;
  clockFloor = stamp;
  return new Date(stamp).toISOString();
}
