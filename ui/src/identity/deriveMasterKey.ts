/**
 * `deriveMasterKeyV2`: the master key from a trimmed passphrase. Inside the
 * desktop program Argon2id runs natively in the host (deriveKeyOnHost.ts). In
 * a browser the work runs in a dedicated worker, so the busy spinner keeps
 * turning; the worker is ended after each derivation, which releases
 * Argon2id's memory. Where workers do not exist (unit tests in Node) it runs
 * in place.
 */
import { isNativeHost } from '../platform/hostBridge';
import { deriveMasterKeyDirect } from './deriveKeyDirect';
import { deriveArgon2idOnHost } from './deriveKeyOnHost';
import type { KdfParams } from './kdfParams';

function deriveInWorker(passphrase: string, params: KdfParams): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./kdfWorker.ts', import.meta.url), { type: 'module' });
    worker.onmessage = (event: MessageEvent<{ key?: Uint8Array; error?: string }>) => {
      worker.terminate();
      if (event.data.key) resolve(event.data.key);
      else reject(new Error(event.data.error || 'Key derivation failed'));
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(event.message || 'Key derivation failed'));
    };
    worker.postMessage({ passphrase, params });
  });
}

/**
 * Derives the 32-byte master key. Argon2id fails with "Argon2id requires a
 * salt" without a salt; PBKDF2 fails with "PBKDF2 requires iterations" or
 * "PBKDF2 requires salt".
 */
export function deriveMasterKeyV2(passphrase: string, params: KdfParams): Promise<Uint8Array> {
  if (isNativeHost && params.algo === 'argon2id') return deriveArgon2idOnHost(passphrase, params);
  if (typeof Worker === 'undefined') return deriveMasterKeyDirect(passphrase, params);
  return deriveInWorker(passphrase, params);
}
