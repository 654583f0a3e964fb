import type { PreparedImport } from './importTypes';
import { prepareImport } from './prepareImport';

/** A preparation under way; `cancel` ends the worker and the promise never settles. */
export interface PreparationRun {
  result: Promise<PreparedImport>;
  cancel(): void;
}

/**
 * Runs `prepareImport` in a dedicated worker, so the page keeps drawing while
 * a large archive is read; the worker ends with the run, releasing the
 * archive's memory. Where workers do not exist (unit tests) it runs in place.
 * The archive's bytes are handed to the worker, not copied.
 */
export function prepareImportOffThread(bytes: Uint8Array): PreparationRun {
  if (typeof Worker === 'undefined') return { result: prepareImport({ bytes }), cancel: () => {} };
  const worker = new Worker(new URL('./importWorker.ts', import.meta.url), { type: 'module', name: 'velliq-import' });
  const result = new Promise<PreparedImport>((resolve, reject) => {
    worker.onmessage = (event: MessageEvent<{ prepared?: PreparedImport; error?: string }>) => {
      worker.terminate();
      if (event.data.prepared) resolve(event.data.prepared);
      else reject(new Error(event.data.error || 'The archive could not be read'));
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(event.message || 'The archive could not be read'));
    };
  });
  worker.postMessage({ bytes }, [bytes.buffer]);
  return { result, cancel: () => worker.terminate() };
}
