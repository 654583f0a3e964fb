/// <reference lib="webworker" />
/**
 * Runs one key derivation off the interface thread. Answers { key } (the
 * buffer is transferred, so no copy stays here) or { error }.
 */
import { deriveMasterKeyDirect, loadSodium } from './deriveKeyDirect';
import type { KdfParams } from './kdfParams';
import { withRunLoopTurning } from '../platform/workerRunLoop';

interface DeriveRequest {
  passphrase: string;
  params: KdfParams;
}

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = (event: MessageEvent<DeriveRequest>) =>
  withRunLoopTurning(async () => {
    try {
      if (event.data.params.algo === 'argon2id') await loadSodium();
      const key = await deriveMasterKeyDirect(event.data.passphrase, event.data.params);
      scope.postMessage({ key }, [key.buffer]);
    } catch (error) {
      scope.postMessage({ error: error instanceof Error ? error.message : String(error) });
    }
  });
