import type { EntryRow } from '../store/entries';
import type { ToastRecord } from './toastBus';

/** What "Copy link" puts before an entry's id. */
export const ENTRY_LINK_PREFIX = 'velliq://note/';

// An entry id as the device writes it: a UUID in its canonical lower-case text.
const ENTRY_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/**
 * The entry id of a link in exactly the form "Copy link" produces
 * ("velliq://note/" and the id, nothing before or after), or null for any
 * other text.
 */
export function parseEntryLink(link: string): string | null {
  if (!link.startsWith(ENTRY_LINK_PREFIX)) return null;
  const id = link.slice(ENTRY_LINK_PREFIX.length);
  return ENTRY_ID.test(id) ? id : null;
}

/**
 * The workspace address that shows the entry: Trash for a trashed entry,
 * otherwise the journal or the notes by its type, with the entry selected.
 */
export function entryAddress(entry: Pick<EntryRow, 'id' | 'entry_type' | 'deleted_at'>): string {
  const section = entry.deleted_at !== null ? 'trash' : entry.entry_type === 'journal' ? 'journal' : 'notes';
  return `/${section}?id=${encodeURIComponent(entry.id)}`;
}

export const UNKNOWN_LINK_TOAST: ToastRecord = {
  type: 'error',
  message: "This link can't be opened in Velliq.",
  dedupeKey: 'entry-link',
};

export const MISSING_ENTRY_TOAST: ToastRecord = {
  type: 'error',
  message: "This entry isn't on this device.",
  dedupeKey: 'entry-link',
};

/** What opening an entry link needs from the store, the router and the toast service. */
export interface EntryLinkDeps {
  getEntry(id: string): Promise<EntryRow | null>;
  navigate(address: string): void;
  toast(toast: ToastRecord): void;
}

/**
 * Opens the entry a well-formed link names: pushes its address when the
 * entry is in the local database, otherwise says so in a toast. A failing
 * lookup is logged and reported like a missing entry; nothing throws.
 */
export async function openEntry(id: string, deps: EntryLinkDeps): Promise<void> {
  let entry: EntryRow | null;
  try {
    entry = await deps.getEntry(id);
  } catch (error) {
    console.error('Entry link lookup failed:', error);
    entry = null;
  }
  if (entry) deps.navigate(entryAddress(entry));
  else deps.toast(MISSING_ENTRY_TOAST);
}
