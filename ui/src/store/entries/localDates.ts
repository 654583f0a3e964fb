const BARE_DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * Local midnight of a YYYY-MM-DD day in the device's time zone, or null when
 * the text is not a real calendar day (2026-02-30 is refused, not rolled over).
 */
export function localMidnight(key: string): Date | null {
  const m = BARE_DAY.exec(key);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(year, month - 1, day);
  date.setFullYear(year); // years below 100 would otherwise mean 19xx
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return date;
}

/**
 * Reads a stored `date` as an instant: a bare day (10 characters, no "T") is
 * local midnight of that day, anything else is parsed as a timestamp. Empty or
 * unparsable values give null.
 */
export function parseEntryDate(value: string | null | undefined): Date | null {
  if (!value) return null;
  if (value.length === 10 && !value.includes('T')) return localMidnight(value);
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/**
 * The local calendar day (YYYY-MM-DD, zero-padded) of an instant or of a
 * stored `date`; null when there is no valid instant.
 */
export function toLocalDateKey(value: Date | string | null | undefined): string | null {
  const date = value instanceof Date ? value : parseEntryDate(value);
  if (!date || Number.isNaN(date.getTime())) return null;
  const pad = (n: number, width: number) => String(n).padStart(width, '0');
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}

/** An instant moved by a number of hours, as the store's ISO timestamp text. */
export function isoHoursFrom(date: Date, hours: number): string {
  return new Date(date.getTime() + hours * 3_600_000).toISOString();
}
