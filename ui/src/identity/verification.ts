/**
 * The key verification marker: a fixed text sealed with the master key and
 * kept on the server, so a typed passphrase can be checked before anything
 * is unlocked. Every client of one backend uses the same marker.
 */
import { decrypt, encrypt, loadCipher, type SealedPayload } from '../store/cipher';

export const VERIFICATION_MARKER = 'velliq-key-check-v1:ok';

/** Seals the marker with the key (fresh nonce each time). */
export async function createVerificationBlob(key: Uint8Array): Promise<SealedPayload> {
  await loadCipher();
  return encrypt(VERIFICATION_MARKER, key);
}

/** True only when the payload opens with the key to exactly the marker. */
export async function verifyMasterKey(payload: SealedPayload, key: Uint8Array): Promise<boolean> {
  await loadCipher();
  try {
    return decrypt(payload, key) === VERIFICATION_MARKER;
  } catch {
    return false;
  }
}
