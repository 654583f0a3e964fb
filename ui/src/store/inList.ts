/** The most parameters one statement's `IN (...)` list may carry. */
export const MAX_IN_PARAMETERS = 500;

/**
 * Splits values into consecutive slices of at most MAX_IN_PARAMETERS, in
 * order; an empty list gives no slices, so callers send no query at all.
 */
export function chunkForInList<T>(values: readonly T[], size: number = MAX_IN_PARAMETERS): T[][] {
  if (!Number.isInteger(size) || size < 1) throw new RangeError('chunk size must be a positive integer');
  const chunks: T[][] = [];
  for (let i = 0; i < values.length; i += size) chunks.push(values.slice(i, i + size));
  return chunks;
}

/** "?, ?, ?" with one placeholder per value, for an `IN (...)` list. */
export function inPlaceholders(count: number): string {
  return Array.from({ length: count }, () => '?').join(', ');
}
