import { extractNoteTitle } from '../../store/titles';
import { naturalCompare } from '../../store/tags';
import type { ListedEntry } from './listedEntry';

/**
 * The "name" order of notes and tag lists: pinned entries first, most
 * recently pinned first (ties by id); then the rest by title with natural
 * comparison, reversed for "desc". Equal titles keep their read order, and an
 * untitled entry sorts as the empty title (first in ascending order).
 */
export function orderByName(entries: readonly ListedEntry[], dir: string): ListedEntry[] {
  const pinned = entries.filter((e) => e.pinned_at !== null);
  const rest = entries.filter((e) => e.pinned_at === null);
  pinned.sort((a, b) => (a.pinned_at! < b.pinned_at! ? 1 : a.pinned_at! > b.pinned_at! ? -1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const sign = dir === 'asc' ? 1 : -1;
  const titled = rest.map((entry, index) => ({ entry, index, title: extractNoteTitle(entry.content) }));
  titled.sort((a, b) => sign * naturalCompare(a.title, b.title) || a.index - b.index);
  return [...pinned, ...titled.map((t) => t.entry)];
}
