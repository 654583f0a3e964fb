// Requests on the remote `encrypted_entries` table. Every read, update and
// delete names the signed-in user's id; payloads carry only sealed text and
// clear metadata. Tables that lack one of the newer optional columns are
// handled by dropping that column and asking again (the column-aware cache).
import type { SupabaseClient } from '@supabase/supabase-js';
import type { EntryRow, EntryType } from '../store/entries/entryRow';
import type { RemoteEntry } from '../store/entries/syncRows';
import { engineMemory } from './syncContext';

/** The column list every read of the table selects. */
export const ENTRY_COLUMNS = 'id, user_id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, deleted_at, icon, pinned_at';
const LEGACY_COLUMNS = 'id, user_id, date, encrypted_blob, nonce, created_at, updated_at';

/** The optional columns, in the order they are dropped. */
export const OPTIONAL_COLUMNS = ['entry_type', 'deleted_at', 'icon', 'pinned_at'] as const;
type OptionalColumn = (typeof OPTIONAL_COLUMNS)[number];

const knownMissing = {
  has: (column: string) => engineMemory().missingColumns.has(column),
  add: (column: string) => void engineMemory().missingColumns.add(column),
  [Symbol.iterator]: () => engineMemory().missingColumns[Symbol.iterator](),
};

/** Forgets which optional columns were found missing, so each is tried again. */
export function resetColumnAwareCache(): void {
  engineMemory().missingColumns.clear();
}

/** True when the column is known to be missing remotely. */
export function isColumnKnownMissing(column: OptionalColumn): boolean {
  return knownMissing.has(column);
}

/** A row as the server returns it: optional columns may be absent. */
export type RawRemoteEntry = Partial<Omit<RemoteEntry, 'id' | 'encrypted_blob' | 'nonce' | 'updated_at'>> &
  Pick<RemoteEntry, 'id' | 'encrypted_blob' | 'nonce' | 'updated_at'> & { user_id?: string };

/** An error as the client reports it: a message at least. */
export interface RemoteError {
  message: string;
  code?: string;
}

/** The answer of one request. */
export interface RemoteResult<T> {
  data: T | null;
  error: RemoteError | null;
}

/** The payload of one push, keyed by column. */
export type PushPayload = Record<string, string | null>;

/** The push payload of a local row for the user, without the optional columns known missing. */
export function pushPayloadOf(row: EntryRow, userId: string): PushPayload {
  const payload: PushPayload = {
    id: row.id,
    user_id: userId,
    date: row.date,
    encrypted_blob: row.encrypted_blob,
    nonce: row.nonce,
    created_at: row.created_at,
    updated_at: row.updated_at,
  };
  for (const column of OPTIONAL_COLUMNS) if (!knownMissing.has(column)) payload[column] = row[column];
  return payload;
}

function withoutKnownMissing(payload: PushPayload): PushPayload {
  const copy = { ...payload };
  for (const column of [...knownMissing]) delete copy[column];
  return copy;
}

/**
 * Sends a write and, while the latest answer is an error naming an optional
 * column still in the payloads, marks that column missing, drops it from every
 * payload and sends again. Whatever order the server names them in, each
 * column is dropped at most once, so at most five requests go out. Returns the
 * last answer.
 */
async function withColumnFallbackAll<T>(
  payloads: readonly PushPayload[],
  send: (payloads: PushPayload[]) => PromiseLike<RemoteResult<T>>,
): Promise<RemoteResult<T>> {
  let current = payloads.map(withoutKnownMissing);
  let result = await send(current);
  for (;;) {
    const message = String(result.error?.message ?? '');
    const named = result.error ? OPTIONAL_COLUMNS.find((column) => column in current[0] && message.includes(column)) : undefined;
    if (!named) return result;
    knownMissing.add(named);
    current = current.map(withoutKnownMissing);
    result = await send(current);
  }
}

/** `withColumnFallbackAll` for a single payload. */
export function withColumnFallback<T>(
  payload: PushPayload,
  send: (payload: PushPayload) => PromiseLike<RemoteResult<T>>,
): Promise<RemoteResult<T>> {
  return withColumnFallbackAll([payload], ([one]) => send(one));
}

/** Fills the optional columns a row may lack: journal type, created = updated, and NULLs. */
export function normaliseRemote(raw: RawRemoteEntry): RemoteEntry {
  return {
    id: raw.id,
    date: raw.date ?? null,
    entry_type: (raw.entry_type || 'journal') as EntryType,
    encrypted_blob: raw.encrypted_blob,
    nonce: raw.nonce,
    created_at: raw.created_at || raw.updated_at,
    updated_at: raw.updated_at,
    deleted_at: raw.deleted_at ?? null,
    icon: raw.icon ?? null,
    pinned_at: raw.pinned_at ?? null,
  };
}

function selectedColumns(): string {
  // Reads name the optional columns too; a table without them answers with an
  // error naming the column, and the read is asked again without them.
  return OPTIONAL_COLUMNS.some((c) => knownMissing.has(c)) ? LEGACY_COLUMNS : ENTRY_COLUMNS;
}

async function read<T>(ask: (columns: string) => PromiseLike<RemoteResult<T>>): Promise<RemoteResult<T>> {
  const result = await ask(selectedColumns());
  if (result.error && selectedColumns() === ENTRY_COLUMNS) {
    const named = OPTIONAL_COLUMNS.filter((c) => String(result.error!.message ?? '').includes(c));
    if (named.length > 0) {
      for (const column of OPTIONAL_COLUMNS) knownMissing.add(column);
      return ask(LEGACY_COLUMNS);
    }
  }
  return result;
}

/** Inserts one row, returning its id. */
export function insertRemote(client: SupabaseClient, payload: PushPayload): Promise<RemoteResult<unknown[]>> {
  return insertRemoteBatch(client, [payload]);
}

/**
 * Inserts rows in one request, returning their ids. The server writes all of
 * them or none: one row whose id already exists fails the whole request with
 * the duplicate error.
 */
export function insertRemoteBatch(client: SupabaseClient, payloads: readonly PushPayload[]): Promise<RemoteResult<unknown[]>> {
  return withColumnFallbackAll(
    payloads,
    (p) =>
      client
        .from('encrypted_entries')
        .insert((p.length === 1 ? p[0] : p) as never)
        .select('id') as PromiseLike<RemoteResult<unknown[]>>,
  );
}

/** Updates the row only while its `updated_at` equals `expected`; the answer lists the rows updated. */
export function updateRemoteIf(
  client: SupabaseClient,
  userId: string,
  id: string,
  expected: string,
  payload: PushPayload,
): Promise<RemoteResult<unknown[]>> {
  return withColumnFallback(
    payload,
    (p) =>
      client
        .from('encrypted_entries')
        .update(p as never)
        .eq('id', id)
        .eq('user_id', userId)
        .eq('updated_at', expected)
        .select('id') as PromiseLike<RemoteResult<unknown[]>>,
  );
}

/** The user's row with that id, or null data when there is none. */
export async function fetchRemote(client: SupabaseClient, userId: string, id: string): Promise<RemoteResult<RemoteEntry>> {
  const result = await read(
    (columns) =>
      client.from('encrypted_entries').select(columns).eq('id', id).eq('user_id', userId).maybeSingle() as PromiseLike<
        RemoteResult<RawRemoteEntry>
      >,
  );
  return { data: result.data ? normaliseRemote(result.data) : null, error: result.error };
}

/**
 * Where a paged pull stands: the last stamp and id received. Without an id the
 * next page starts past the stamp; with one it starts at the stamp (the rows
 * already received come again and are skipped), or, for `tie`, it reads only
 * the rest of the rows sharing that stamp.
 */
export interface PullCursor {
  after: string | null;
  id: string | null;
  tie?: boolean;
}

/**
 * One page of the user's rows in (`updated_at`, `id`) order from the cursor
 * (see `PullCursor`). A capped server shortens a page but never skips a row.
 */
export async function pullPage(
  client: SupabaseClient,
  userId: string,
  cursor: PullCursor,
  pageSize: number,
): Promise<RemoteResult<RemoteEntry[]>> {
  const result = await read((columns) => {
    let query = client.from('encrypted_entries').select(columns).eq('user_id', userId);
    if (cursor.after !== null && cursor.id !== null && cursor.tie) query = query.eq('updated_at', cursor.after).gt('id', cursor.id);
    else if (cursor.after !== null && cursor.id !== null) query = query.gte('updated_at', cursor.after);
    else if (cursor.after !== null) query = query.gt('updated_at', cursor.after);
    return query.order('updated_at', { ascending: true }).order('id', { ascending: true }).limit(pageSize) as unknown as PromiseLike<
      RemoteResult<RawRemoteEntry[]>
    >;
  });
  return { data: result.data ? result.data.map(normaliseRemote) : null, error: result.error };
}

/**
 * Reads every row after the watermark page by page and hands each page of
 * rows not yet handed to `take`, in (`updated_at`, `id`) order. After a page
 * the next one starts at its last stamp, so one request per page suffices and
 * rows sharing a stamp across a page boundary are never skipped; when a whole
 * page holds only rows already received at that stamp, the rest of the stamp
 * is read by id before moving past it. Returns the first request error, or
 * null once the end is reached.
 */
export async function walkPullPages(
  client: SupabaseClient,
  userId: string,
  after: string | null,
  pageSize: number,
  take: (rows: RemoteEntry[]) => Promise<void>,
): Promise<RemoteError | null> {
  let cursor: PullCursor = { after, id: null };
  for (;;) {
    const { data, error } = await pullPage(client, userId, cursor, pageSize);
    if (error) return error;
    const received = data ?? [];
    const at = cursor;
    const rows = at.id === null || at.tie ? received : received.filter((r) => !(r.updated_at === at.after && r.id <= (at.id as string)));
    if (rows.length > 0) {
      await take(rows);
      const last = rows[rows.length - 1];
      cursor = { after: last.updated_at, id: last.id, tie: at.tie === true && last.updated_at === at.after };
      continue;
    }
    if (received.length > 0)
      cursor = { ...at, tie: true }; // a page full of rows already seen: read the rest of the stamp by id
    else if (at.tie)
      cursor = { after: at.after, id: null }; // that stamp is done: go past it
    else return null;
  }
}

/**
 * Every id the user has on the server, read in id order page by page to the
 * end. Null when any request fails: a partial set is never returned.
 */
export async function fetchAllRemoteIds(client: SupabaseClient, userId: string, pageSize: number): Promise<Set<string> | null> {
  const ids = new Set<string>();
  let after: string | null = null;
  for (;;) {
    let query = client.from('encrypted_entries').select('id').eq('user_id', userId);
    if (after !== null) query = query.gt('id', after);
    const { data, error } = (await query.order('id', { ascending: true }).limit(pageSize)) as RemoteResult<{ id: string }[]>;
    if (error || !data) return null;
    if (data.length === 0) return ids;
    for (const row of data) ids.add(row.id);
    after = data[data.length - 1].id;
  }
}

/**
 * Deletes the user's row with that id, and when `seen` is given only while
 * its `updated_at` is still that version. The answer lists the rows deleted
 * (none: the row is gone, or, with `seen`, it has moved on).
 */
export function deleteRemote(
  client: SupabaseClient,
  userId: string,
  id: string,
  seen: string | null = null,
): PromiseLike<RemoteResult<unknown[]>> {
  let query = client.from('encrypted_entries').delete().eq('id', id).eq('user_id', userId);
  if (seen !== null) query = query.eq('updated_at', seen);
  return query.select('id') as PromiseLike<RemoteResult<unknown[]>>;
}
