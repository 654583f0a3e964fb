import type { DbConnection } from './connection';
import { encrypt, loadCipher, PLAINTEXT_NONCE } from './cipher';
import { getDb } from './database';
import { serializeConnection } from './serialConnection';

/**
 * Seals every legacy clear row with the master key and marks it "dirty" so it
 * is pushed, leaving `updated_at` as it was. Returns how many rows it sealed;
 * a second call finds none and returns 0.
 */
export async function migratePlaintextEntries(key: Uint8Array, db?: DbConnection): Promise<number> {
  await loadCipher();
  const conn = serializeConnection(db ?? (await getDb()));
  // One transaction: the rows read are the rows sealed, and a stop part-way
  // leaves every row either clear or sealed, never half-written.
  return conn.transaction(async (tx) => {
    const rows = await tx.getAllAsync<{ id: string; encrypted_blob: string }>(
      'SELECT id, encrypted_blob FROM entries WHERE nonce = ?',
      PLAINTEXT_NONCE,
    );
    for (const row of rows) {
      const sealed = encrypt(row.encrypted_blob, key);
      await tx.runAsync(
        "UPDATE entries SET encrypted_blob = ?, nonce = ?, sync_status = 'dirty' WHERE id = ? AND nonce = ?",
        sealed.ciphertext,
        sealed.nonce,
        row.id,
        PLAINTEXT_NONCE,
      );
    }
    return rows.length;
  });
}
