/// <reference lib="webworker" />
/**
 * Runs one key derivation off the interface thread. Answers { key } (the
 * buffer is transferred, so no copy stays here) or { error }.
 */
import { deriveMasterKeyDirect, loadSodium } from './deriveKeyDirect';
import type { KdfParams } from './kdfParams';

interface DeriveRequest {
  passphrase: string;
  params: KdfParams;
}

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = async (event: MessageEvent<DeriveRequest>) => {
  // WebKitGTK can leave an idle worker's async WebAssembly compile unsettled;
  // a ticking no-op timer keeps the worker's run loop turning until it settles.
  const keepAlive = setInterval(() => {}, 50);
  try {
    if (event.data.params.algo === 'argon2id') await loadSodium();
    const key = await deriveMasterKeyDirect(event.data.passphrase, event.data.params);
    scope.postMessage({ key }, [key.buffer]);
  } catch (error) {
    scope.postMessage({ error: error instanceof Error ? error.message : String(error) });
  } finally {
    clearInterval(keepAlive);
  }
};
