import type { DbConnection } from './connection';
import { encrypt, loadCipher, PLAINTEXT_NONCE } from './cipher';
import { getDb } from './database';

/**
 * Seals every legacy clear row with the master key and marks it "dirty" so it
 * is pushed, leaving `updated_at` as it was. Returns how many rows it sealed;
 * a second call finds none and returns 0.
 */
export async function migratePlaintextEntries(key: Uint8Array, db?: DbConnection): Promise<number> {
  await loadCipher();
  const conn = db ?? (await getDb());
  const rows = await conn.getAllAsync<{ id: string; encrypted_blob: string }>(
    'SELECT id, encrypted_blob FROM entries WHERE nonce = ?',
    PLAINTEXT_NONCE,
  );
  for (const row of rows) {
    const sealed = encrypt(row.encrypted_blob, key);
    await conn.runAsync(
      "UPDATE entries SET encrypted_blob = ?, nonce = ?, sync_status = 'dirty' WHERE id = ? AND nonce = ?",
      sealed.ciphertext,
      sealed.nonce,
      row.id,
      PLAINTEXT_NONCE,
    );
  }
  return rows.length;
}
