/**
 * Writes the welcome tour into a new account as a sealed, unsynced note.
 */
import type { DbConnection } from '../store/connection';
import { encrypt, loadCipher } from '../store/cipher';
import { WELCOME_NOTE_TEXT } from './welcomeNoteText';

/**
 * Seals the welcome text with the key and inserts it as a "dirty" note with
 * the "book" icon and no date; resolves with the new entry's id.
 */
export async function seedWelcomeNote(key: Uint8Array, db?: DbConnection): Promise<string> {
  const connection = db ?? (await (await import('../store/database')).getDb());
  await loadCipher();
  const id = crypto.randomUUID();
  const now = new Date().toISOString();
  const sealed = encrypt(WELCOME_NOTE_TEXT, key);
  await connection.runAsync(
    `INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status, icon)
     VALUES (?, NULL, 'note', ?, ?, ?, ?, 'dirty', 'book')`,
    [id, sealed.ciphertext, sealed.nonce, now, now],
  );
  return id;
}
