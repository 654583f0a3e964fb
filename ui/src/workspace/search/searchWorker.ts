/// <reference lib="webworker" />
/**
 * The search worker: holds the index of opened entries and answers the
 * page's requests in the order they arrive. It never sees the key; the page
 * opens entries and sends their texts. Ending the worker is how the index is
 * wiped: nothing of it outlives the worker.
 */
import { IndexKeeper, type IndexRequest } from './indexKeeper';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const keeper = new IndexKeeper();

scope.onmessage = (event: MessageEvent<IndexRequest>) => {
  scope.postMessage(keeper.handle(event.data));
};
