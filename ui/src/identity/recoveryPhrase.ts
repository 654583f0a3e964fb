/**
 * The recovery phrase is the standard base64 text of the 32 master key bytes:
 * 44 characters ending in "=". The key store keeps the key in this form too.
 */
export const MASTER_KEY_BYTES = 32;

// Canonical standard base64: whole groups of four, optional "=" / "==" tail.
const STRICT_BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

/** Encodes bytes as standard padded base64 (no line breaks). */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

/**
 * Decodes canonical standard base64. Whitespace, the URL-safe alphabet,
 * missing padding and non-zero bits under the padding are all refused, so
 * one text always means exactly one byte string.
 */
export function base64ToBytesStrict(text: string): Uint8Array {
  if (typeof text !== 'string' || !STRICT_BASE64.test(text)) throw new Error('Invalid base64 text');
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  if (padding > 0) {
    const last = ALPHABET.indexOf(text[text.length - padding - 1]);
    const unusedBits = padding === 2 ? 0b1111 : 0b11;
    if ((last & unusedBits) !== 0) throw new Error('Invalid base64 text');
  }
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Returns the 44-character recovery phrase of a 32-byte key. */
export function masterKeyToRecoveryPhrase(key: Uint8Array): string {
  if (key.length !== MASTER_KEY_BYTES) {
    throw new Error(`Invalid master key: expected ${MASTER_KEY_BYTES} bytes, got ${key.length}`);
  }
  return bytesToBase64(key);
}

/**
 * Returns the 32 key bytes of a recovery phrase. Fails on text that is not
 * strict base64 and on any decoded length other than 32.
 */
export function recoveryPhraseToMasterKey(text: string): Uint8Array {
  const bytes = base64ToBytesStrict(text);
  if (bytes.length !== MASTER_KEY_BYTES) {
    const actual = bytes.length;
    bytes.fill(0);
    throw new Error(`Invalid recovery key: expected ${MASTER_KEY_BYTES} bytes, got ${actual}`);
  }
  return bytes;
}
