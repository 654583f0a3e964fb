import type { EntryRow } from '../../store/entries';
import { parseEntryDate } from '../../store/entries';
import { monthName } from './entryDateFormat';

/** A run of consecutive listed entries that share a month label. */
export interface MonthGroup<T> {
  label: string;
  entries: T[];
}

/** The label an entry is grouped under: "May 2024", or "Undated" without a readable date. */
export function monthLabel(date: string | null | undefined): string {
  const parsed = parseEntryDate(date);
  return parsed ? `${monthName(parsed.getMonth())} ${parsed.getFullYear()}` : 'Undated';
}

/**
 * Groups a list in its own order: a new group starts whenever the label
 * changes, so a month interrupted by pinned entries of another month appears
 * twice. The entries are never reordered.
 */
export function groupEntriesByMonth<T extends Pick<EntryRow, 'date'>>(entries: readonly T[]): MonthGroup<T>[] {
  const groups: MonthGroup<T>[] = [];
  for (const entry of entries) {
    const label = monthLabel(entry.date);
    const last = groups[groups.length - 1];
    if (last && last.label === label) last.entries.push(entry);
    else groups.push({ label, entries: [entry] });
  }
  return groups;
}
