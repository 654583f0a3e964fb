import { readEntryContent, type EntryRow } from '../../store/entries';

/** An entry row with its decrypted text; "" without a key or when the row cannot be opened. */
export type ListedEntry = EntryRow & { content: string };

/**
 * Opens each row with the key. A row that cannot be decrypted (another key,
 * damaged ciphertext) is listed as an untitled entry rather than hiding the
 * whole page.
 */
export function toListedEntries(rows: readonly EntryRow[], key: Uint8Array | null): ListedEntry[] {
  return rows.map((row) => {
    if (!key) return { ...row, content: '' };
    try {
      return { ...row, content: readEntryContent(row, key) };
    } catch {
      return { ...row, content: '' };
    }
  });
}
