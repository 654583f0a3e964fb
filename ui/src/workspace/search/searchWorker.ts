/// <reference lib="webworker" />
/**
 * The search worker: holds an index of opened entries and answers the page's
 * requests in the order they arrive. It never sees the key; the page opens
 * entries and sends their texts, and ending the worker wipes everything it
 * held. The program keeps its index on the page (see indexClient.ts); the
 * benchmark builds this one in the same runs to keep the two compared.
 */
import { IndexKeeper, type IndexRequest } from './indexKeeper';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const keeper = new IndexKeeper();

scope.onmessage = (event: MessageEvent<IndexRequest>) => {
  scope.postMessage(keeper.handle(event.data));
};
