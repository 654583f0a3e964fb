/// <reference lib="webworker" />
/**
 * Seals entry texts off the interface thread with its own copy of the
 * secretbox library. Answers each { id, text, key } in the order asked with
 * { id, sealed } or { id, error } (the message the page would have thrown).
 */
import { encrypt, loadCipher } from './cipher';
import type { SealRequest } from './offThreadSeal';
import { withRunLoopTurning } from '../platform/workerRunLoop';

const scope = self as unknown as DedicatedWorkerGlobalScope;

// Requests are answered one after another, so answers keep the order of the asks.
let queue: Promise<void> = Promise.resolve();

scope.onmessage = (event: MessageEvent<SealRequest>) => {
  const { id, text, key } = event.data;
  queue = queue.then(() =>
    withRunLoopTurning(async () => {
      try {
        await loadCipher();
        scope.postMessage({ id, sealed: encrypt(text, key) });
      } catch (error) {
        scope.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
      }
    }),
  );
};
