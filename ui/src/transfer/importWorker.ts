/// <reference lib="webworker" />
/**
 * Prepares one import off the interface thread: unpacking, recognising and
 * parsing. Answers { prepared } or { error } with the failure's message.
 */
import { prepareImport } from './prepareImport';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = async (event: MessageEvent<{ bytes: Uint8Array }>) => {
  try {
    scope.postMessage({ prepared: await prepareImport({ bytes: event.data.bytes }) });
  } catch (error) {
    scope.postMessage({ error: error instanceof Error ? error.message : String(error) });
  }
};
