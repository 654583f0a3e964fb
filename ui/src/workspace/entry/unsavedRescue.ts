import { decrypt, encrypt, loadCipher } from '../../store/cipher';
import { getEntryById, saveEntryText, type EntryRow } from '../../store/entries';
import { extractTags } from '../../store/tags';
import { readWebStorage, removeWebStorage, writeWebStorage } from '../../platform/webStorage';

// Web storage keys of rescued texts: this prefix and the entry id.
const RESCUE_PREFIX = 'velliq_unsaved_';

interface RescueRecord {
  ciphertext: string;
  nonce: string;
  /** The entry's `updated_at` when the text was typed; the copy applies only while the row still has it. */
  base: string;
}

/**
 * Keeps a sealed copy of text that is being written as the page goes away.
 * The store's write finishes asynchronously and a closing page may stop it
 * half-way; web storage is written at once. The copy is sealed with the
 * master key like every stored entry text.
 */
export function keepRescueCopy(entry: EntryRow, text: string, key: Uint8Array): void {
  try {
    const sealed = encrypt(text, key);
    const record: RescueRecord = { ciphertext: sealed.ciphertext, nonce: sealed.nonce, base: entry.updated_at };
    writeWebStorage(RESCUE_PREFIX + entry.id, JSON.stringify(record));
  } catch (error) {
    console.error('[rescue] could not keep unsaved text:', error);
  }
}

function rescueKeys(): string[] {
  const keys: string[] = [];
  try {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key?.startsWith(RESCUE_PREFIX)) keys.push(key);
    }
  } catch {
    // Storage unavailable: there is nothing to recover either.
  }
  return keys;
}

/**
 * Writes every rescued text whose entry was not written since the text was
 * typed (its `updated_at` still equals the copy's base), then drops the
 * copies. A copy that cannot be opened with this key stays for the key it
 * was made with. Resolves with the ids written.
 */
export async function recoverRescuedTexts(key: Uint8Array): Promise<string[]> {
  const written: string[] = [];
  const keys = rescueKeys();
  if (keys.length === 0) return written;
  await loadCipher();
  for (const storageKey of keys) {
    const id = storageKey.slice(RESCUE_PREFIX.length);
    try {
      const record = JSON.parse(readWebStorage(storageKey) ?? 'null') as RescueRecord | null;
      const row = await getEntryById(id);
      if (record && row && row.updated_at === record.base && row.deleted_at === null) {
        const text = decrypt({ ciphertext: record.ciphertext, nonce: record.nonce }, key);
        await saveEntryText(id, text, extractTags(text), key);
        written.push(id);
      }
      removeWebStorage(storageKey);
    } catch (error) {
      console.error('[rescue] could not recover unsaved text:', error);
    }
  }
  return written;
}
