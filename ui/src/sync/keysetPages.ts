// Reading every row of a user's table changed after a watermark, page by page
// in the order of a column tuple (the stamp first, then the columns that make
// a row unique). Each request asks for the rows after the last one received,
// never by offset, so a server that caps its answers, or rows changing during
// the read, cannot make a row be skipped.
import type { SupabaseClient } from '@supabase/supabase-js';
import type { RemoteError } from './remoteEntries';

/** Where the read stands: the values of the ordering columns of the last row received. */
type Cursor = readonly (string | number)[];

/** One page of rows, or the error that ended the read. */
export interface KeysetPage<T> {
  rows: T[];
  error: RemoteError | null;
}

/**
 * Reads the user's rows of `table` whose first ordering column is later than
 * `after` (all rows when null), ordered by `columns`, and hands each non-empty
 * page to `take` before asking for the next. Returns the first error, or null
 * once every row was read.
 *
 * The rows after a cursor tuple (v1 … vk) are, for j = k down to 1, those
 * equal to it in the first j−1 columns and later in column j; each of those
 * slices is read to its end before the next, shorter one.
 */
export async function readKeysetPages<T extends Record<string, unknown>>(
  client: SupabaseClient,
  table: string,
  userId: string,
  columns: readonly string[],
  after: string | null,
  pageSize: number,
  take: (rows: T[]) => Promise<void>,
): Promise<RemoteError | null> {
  let cursor: Cursor | null = null;
  // Depth of the slice being read: how many leading cursor columns are held equal, plus one.
  let depth = columns.length;
  for (;;) {
    let query = client.from(table).select('*').eq('user_id', userId);
    if (cursor === null) {
      if (after !== null) query = query.gt(columns[0], after);
    } else {
      for (let j = 0; j < depth - 1; j++) query = query.eq(columns[j], cursor[j]);
      query = query.gt(columns[depth - 1], cursor[depth - 1]);
    }
    for (const column of columns) query = query.order(column, { ascending: true });
    const { data, error } = (await query.limit(pageSize)) as { data: T[] | null; error: RemoteError | null };
    if (error) return error;
    const rows = data ?? [];
    if (rows.length > 0) {
      await take(rows);
      const last = rows[rows.length - 1];
      cursor = columns.map((c) => last[c] as string | number);
      depth = columns.length;
      continue;
    }
    if (cursor === null || depth === 1) return null;
    depth -= 1;
  }
}
