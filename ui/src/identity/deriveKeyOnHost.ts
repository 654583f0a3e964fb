/**
 * Argon2id inside the desktop program: the host's `kdf_argon2id` command runs
 * libsodium natively on a worker thread, several times faster than the web
 * view's WebAssembly, and gives the same 32 bytes for the same inputs (the
 * browser keeps the WebAssembly path in deriveKeyDirect.ts).
 */
import { invoke } from '../platform/hostBridge';
import type { Argon2idParams } from './kdfParams';

const KEY_HEX = /^[0-9a-f]{64}$/;

/**
 * Derives the 32-byte key from an already trimmed passphrase. Fails with
 * "Argon2id requires a salt" without a salt, with the host's message when it
 * refuses the parameters, and with "Key derivation failed" for an answer
 * that is not a key.
 */
export async function deriveArgon2idOnHost(passphrase: string, params: Argon2idParams): Promise<Uint8Array> {
  if (!params.salt || params.salt.length === 0) throw new Error('Argon2id requires a salt');
  if (params.p !== 1) throw new Error(`Argon2id with parallelism ${params.p} is not supported`);
  let answer: unknown;
  try {
    answer = await invoke('kdf_argon2id', { passphrase, salt: Array.from(params.salt), m: params.m, t: params.t, p: params.p });
  } catch (error) {
    // The bridge rejects with the host's message as a plain string.
    throw new Error(typeof error === 'string' ? error : 'Key derivation failed');
  }
  if (typeof answer !== 'string' || !KEY_HEX.test(answer)) throw new Error('Key derivation failed');
  const key = new Uint8Array(32);
  for (let i = 0; i < key.length; i++) key[i] = parseInt(answer.slice(i * 2, i * 2 + 2), 16);
  return key;
}
