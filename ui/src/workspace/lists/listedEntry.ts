import { readEntryContent, type EntryRow } from '../../store/entries';

/** An entry row with its decrypted text; "" without a key or when the row cannot be opened. */
export type ListedEntry = EntryRow & { content: string };

interface OpenedText {
  blob: string;
  nonce: string;
  key: Uint8Array;
  content: string;
}

// Lists are read again after every save and sync; a row whose sealed text is
// unchanged is not opened again (a megabyte entry takes tens of milliseconds).
const OPENED_LIMIT = 512;
const opened = new Map<string, OpenedText>();

function remember(id: string, text: OpenedText): void {
  opened.delete(id);
  opened.set(id, text);
  if (opened.size > OPENED_LIMIT) opened.delete(opened.keys().next().value!);
}

/**
 * Records the text a save has just sealed as the opened form of exactly that
 * ciphertext, nonce and key, so the list read that follows the save does not
 * open the entry again. Any other sealed form of the entry still misses.
 */
export function rememberOpenedText(id: string, blob: string, nonce: string, key: Uint8Array, content: string): void {
  remember(id, { blob, nonce, key, content });
}

/** A text as it was opened, with the exact sealed form it was opened from. */
export interface OpenedSealedText {
  encrypted_blob: string;
  nonce: string;
  content: string;
}

/**
 * The text last opened (or saved) for the entry under this very key, with the
 * blob and nonce it came from, or null. It is the stored version only while
 * the stored row still holds exactly that blob and nonce: a caller proves
 * that before showing it.
 */
export function openedTextUnderKey(id: string, key: Uint8Array): OpenedSealedText | null {
  const known = opened.get(id);
  if (!known || known.key !== key) return null;
  return { encrypted_blob: known.blob, nonce: known.nonce, content: known.content };
}

function openRow(row: EntryRow, key: Uint8Array): string {
  const known = opened.get(row.id);
  if (known && known.key === key && known.nonce === row.nonce && known.blob === row.encrypted_blob) {
    // Most recently used last, so the oldest goes first when the map is full.
    opened.delete(row.id);
    opened.set(row.id, known);
    return known.content;
  }
  const content = readEntryContent(row, key);
  remember(row.id, { blob: row.encrypted_blob, nonce: row.nonce, key, content });
  return content;
}

/**
 * Opens each row with the key. A row that cannot be decrypted (another key,
 * damaged ciphertext) is listed as an untitled entry rather than hiding the
 * whole page. A row whose sealed text and key are the same as when it was
 * last opened reuses that text.
 */
export function toListedEntries(rows: readonly EntryRow[], key: Uint8Array | null): ListedEntry[] {
  return rows.map((row) => {
    if (!key) return { ...row, content: '' };
    try {
      return { ...row, content: openRow(row, key) };
    } catch {
      return { ...row, content: '' };
    }
  });
}
