/**
 * The key derivation itself, on whatever thread calls it. Screens go through
 * `deriveMasterKeyV2` (deriveMasterKey.ts), which runs this in a worker so the
 * window keeps drawing during the 19 MiB Argon2id computation.
 */
import type Sodium from 'libsodium-wrappers-sumo';
import type { KdfParams } from './kdfParams';

type SodiumApi = typeof Sodium;
const KEY_BYTES = 32;

let sodiumLoading: Promise<SodiumApi> | null = null;

/** Loads libsodium once; a failed load may be retried by the next call. */
export function loadSodium(): Promise<SodiumApi> {
  sodiumLoading ??= import('libsodium-wrappers-sumo')
    .then(async (module) => {
      const api = ((module as { default?: SodiumApi }).default ?? module) as SodiumApi;
      await api.ready;
      return api;
    })
    .catch((error) => {
      sodiumLoading = null;
      throw error;
    });
  return sodiumLoading;
}

async function deriveArgon2id(passphrase: string, params: Extract<KdfParams, { algo: 'argon2id' }>): Promise<Uint8Array> {
  if (!params.salt || params.salt.length === 0) throw new Error('Argon2id requires a salt');
  // libsodium computes Argon2id v1.3 with one lane only.
  if (params.p !== 1) throw new Error(`Argon2id with parallelism ${params.p} is not supported`);
  const sodium = await loadSodium();
  const passwordBytes = new TextEncoder().encode(passphrase);
  try {
    return sodium.crypto_pwhash(KEY_BYTES, passwordBytes, params.salt, params.t, params.m * 1024, sodium.crypto_pwhash_ALG_ARGON2ID13);
  } finally {
    passwordBytes.fill(0);
  }
}

async function derivePbkdf2(passphrase: string, params: Extract<KdfParams, { algo: 'pbkdf2_sha256' }>): Promise<Uint8Array> {
  if (!params.iterations) throw new Error('PBKDF2 requires iterations');
  if (!params.salt) throw new Error('PBKDF2 requires salt');
  const passwordBytes = new TextEncoder().encode(passphrase);
  try {
    const material = await crypto.subtle.importKey('raw', passwordBytes, 'PBKDF2', false, ['deriveBits']);
    const bits = await crypto.subtle.deriveBits(
      { name: 'PBKDF2', hash: 'SHA-256', salt: params.salt as Uint8Array<ArrayBuffer>, iterations: params.iterations },
      material,
      KEY_BYTES * 8,
    );
    return new Uint8Array(bits);
  } finally {
    passwordBytes.fill(0);
  }
}

/**
 * Derives the 32-byte master key from an already trimmed passphrase. Fails
 * with "Argon2id requires a salt", "PBKDF2 requires iterations" or "PBKDF2
 * requires salt" when the parameters lack them.
 */
export function deriveMasterKeyDirect(passphrase: string, params: KdfParams): Promise<Uint8Array> {
  return params.algo === 'argon2id' ? deriveArgon2id(passphrase, params) : derivePbkdf2(passphrase, params);
}
