import type { SortDescriptor } from './entryRow';

/**
 * The ORDER BY clause of the entry lists. Pinned entries come first, most
 * recently pinned first (SQLite puts NULL last when descending); then by edit
 * or creation time, or the journal order (dated before undated, newest date
 * first). `id` breaks every remaining tie so pages never overlap. Only fixed
 * texts go into the clause.
 */
export function listOrderBy(sort?: SortDescriptor | null): string {
  const dir = sort?.dir === 'asc' ? 'ASC' : 'DESC';
  switch (sort?.key) {
    case 'editTime':
      return `ORDER BY pinned_at DESC, updated_at ${dir}, id ASC`;
    case 'createTime':
      return `ORDER BY pinned_at DESC, created_at ${dir}, id ASC`;
    default:
      return 'ORDER BY pinned_at DESC, (date IS NULL) ASC, date DESC, updated_at DESC, id ASC';
  }
}

/**
 * One page of entries matching `filter` (an SQL condition), in list order,
 * with LIMIT and OFFSET bound last. The page's ids are chosen first in a
 * subquery that sorts only the row's small columns, and only those rows are
 * then read whole: sorting whole rows (with their sealed text) costs several
 * times more in a journal of thousands of entries.
 */
export function pagedListQuery(filter: string, sort?: SortDescriptor | null): string {
  const order = listOrderBy(sort);
  return `SELECT * FROM entries WHERE id IN (SELECT id FROM entries WHERE ${filter} ${order} LIMIT ? OFFSET ?) ${order}`;
}
