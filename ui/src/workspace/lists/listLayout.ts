import type { ListedEntry } from './listedEntry';
import { groupEntriesByMonth } from './monthGroups';

/** One drawn line of the list pane: a month header, a trash section title, or an entry. */
export type ListLine =
  | { kind: 'month'; label: string; key: string }
  | { kind: 'section'; label: string; key: string }
  | { kind: 'entry'; entry: ListedEntry; key: string };

export const LINE_HEIGHT = { month: 32, section: 40, entry: 72 } as const;

function monthLines(entries: readonly ListedEntry[], prefix: string): ListLine[] {
  const lines: ListLine[] = [];
  groupEntriesByMonth(entries).forEach((group, index) => {
    // "Undated" groups have no header.
    if (group.label !== 'Undated') lines.push({ kind: 'month', label: group.label, key: `${prefix}m${index}` });
    for (const entry of group.entries) lines.push({ kind: 'entry', entry, key: entry.id });
  });
  return lines;
}

/**
 * The lines of the list pane: in Trash a "Journal" section grouped by month
 * and an ungrouped "Notes" section; elsewhere the whole list grouped by month.
 */
export function buildListLines(entries: readonly ListedEntry[], inTrash: boolean): ListLine[] {
  if (!inTrash) return monthLines(entries, '');
  const journal = entries.filter((e) => e.entry_type === 'journal');
  const notes = entries.filter((e) => e.entry_type !== 'journal');
  const lines: ListLine[] = [];
  if (journal.length) lines.push({ kind: 'section', label: 'Journal', key: 's-journal' }, ...monthLines(journal, 'j'));
  if (notes.length) {
    lines.push({ kind: 'section', label: 'Notes', key: 's-notes' });
    for (const entry of notes) lines.push({ kind: 'entry', entry, key: entry.id });
  }
  return lines;
}
