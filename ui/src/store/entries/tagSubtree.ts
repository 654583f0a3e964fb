import type { SqlValue } from '../connection';

/**
 * An SQL condition on a text column that holds for a tag path and every path
 * below it, compared exactly: "Work" never matches "work" and "_" is an
 * ordinary character. Paths below P are the texts that start with "P/", which
 * are exactly those from "P/" up to, not including, "P0" ("0" follows "/" in
 * byte order), so the column's index serves the range. Bind `subtreeValues`.
 */
export function subtreeCondition(column: string): string {
  return `(${column} = ? OR (${column} >= ? AND ${column} < ?))`;
}

/** The three values `subtreeCondition` binds, in order. */
export function subtreeValues(path: string): SqlValue[] {
  return [path, `${path}/`, `${path}0`];
}

/** The part of a query that keeps entries indexed under the tag or a tag below it. */
export function carriesTagCondition(idColumn: string): string {
  return `${idColumn} IN (SELECT entry_id FROM entry_tags WHERE ${subtreeCondition('tag')})`;
}
