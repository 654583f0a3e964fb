/**
 * Key-derivation parameters of an account. New keys always use Argon2id with
 * a fresh 16-byte salt; PBKDF2-HMAC-SHA-256 exists only to read accounts made
 * by earlier versions (salt = the user id's UTF-8 bytes).
 */
export const ARGON2ID_SALT_BYTES = 16;
export const ARGON2ID_DEFAULTS = Object.freeze({ m: 19456, t: 2, p: 1 });
export const PBKDF2_ITERATIONS_LEGACY = 100000;

export interface Argon2idParams {
  algo: 'argon2id';
  salt: Uint8Array | null;
  /** Memory in KiB, passes and lanes. */
  m: number;
  t: number;
  p: number;
}

export interface Pbkdf2Params {
  algo: 'pbkdf2_sha256';
  salt: Uint8Array | null;
  iterations: number;
}

export type KdfParams = Argon2idParams | Pbkdf2Params;

/** 16 random bytes from the platform's secure generator; there is no fallback. */
export function generateKdfSalt(): Uint8Array {
  const source = globalThis.crypto;
  if (!source?.getRandomValues) throw new Error('No secure random source is available');
  return source.getRandomValues(new Uint8Array(ARGON2ID_SALT_BYTES));
}
