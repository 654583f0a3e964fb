// The page's handle on the index: requests go to the index and come back as
// replies, each request handled in its own turn of the event loop, so a page
// of entries is indexed between input and painting rather than in one long
// stretch.
//
// The index is kept on this thread. A dedicated search worker (same
// requests, same replies) was measured against it in the same runs and did
// not build faster on two cores: the worker spends about as much processor
// time indexing a cold heap, plus copying every text across, as the page
// spends on the indexing it hands over. It stays here, started only by the
// benchmark, so each run keeps measuring it.
import { isUserWaiting, whenUserNotWaiting } from '../../platform/userWaiting';
import { IndexKeeper, type IndexReply, type IndexRequest } from './indexKeeper';
import { PREPARED_PARTS } from './fullTextIndex';
import type { IndexPage, SearchResult } from './searchDocuments';

/** The reason of every pending or later request once the index was closed. */
export class IndexClosedError extends Error {
  constructor() {
    super('the search index was closed');
    this.name = 'IndexClosedError';
  }
}

/** Requests to one index; replies come in the order the requests were made. */
export interface IndexClient {
  /** Adds (or replaces) the page's entries; resolves with the number of documents held. */
  add(page: IndexPage): Promise<number>;
  remove(ids: string[]): Promise<void>;
  /** Readies the look-up structures, one request (one turn) per part, so the next query does not pay for them. */
  prepare(): Promise<void>;
  query(text: string, limit: number): Promise<SearchResult[]>;
  /** Ends the index and everything it holds; pending and later requests fail with `IndexClosedError`. */
  close(): void;
}

/** Where requests go and replies come from. */
interface IndexPort {
  send(request: IndexRequest): void;
  listen(onReply: (reply: IndexReply) => void, onFailure: (error: Error) => void): void;
  /** Told whether replies are awaited (a Node port keeps the process alive only then). */
  awaiting?(replies: boolean): void;
  close(): void;
}

type RequestBody = IndexRequest extends infer R ? (R extends IndexRequest ? Omit<R, 'id'> : never) : never;
type Success = Extract<IndexReply, { ok: true }>;

class PortIndexClient implements IndexClient {
  private nextId = 1;
  private readonly waiting = new Map<number, { resolve(reply: Success): void; reject(error: Error): void }>();
  private ended: Error | null = null;

  constructor(private readonly port: IndexPort) {
    port.listen(
      (reply) => this.settle(reply),
      (error) => this.end(error),
    );
  }

  private ask(body: RequestBody): Promise<Success> {
    if (this.ended) return Promise.reject(this.ended);
    const id = this.nextId++;
    return new Promise<Success>((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      if (this.waiting.size === 1) this.port.awaiting?.(true);
      try {
        this.port.send({ ...body, id } as IndexRequest);
      } catch (error) {
        this.forget(id);
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    });
  }

  private forget(id: number): void {
    this.waiting.delete(id);
    if (this.waiting.size === 0) this.port.awaiting?.(false);
  }

  private settle(reply: IndexReply): void {
    const waiter = this.waiting.get(reply?.id);
    if (!waiter) return;
    this.forget(reply.id);
    if (reply.ok) waiter.resolve(reply);
    else waiter.reject(new Error(`search index: ${reply.error}`));
  }

  private end(error: Error): void {
    if (this.ended) return;
    this.ended = error;
    this.port.close();
    const waiters = [...this.waiting.values()];
    this.waiting.clear();
    for (const waiter of waiters) waiter.reject(error);
  }

  async add(page: IndexPage): Promise<number> {
    return (await this.ask({ kind: 'add', page })).documents;
  }

  async remove(ids: string[]): Promise<void> {
    await this.ask({ kind: 'remove', ids });
  }

  async prepare(): Promise<void> {
    await Promise.all(PREPARED_PARTS.map((part) => this.ask({ kind: 'prepare', part })));
  }

  async query(text: string, limit: number): Promise<SearchResult[]> {
    return (await this.ask({ kind: 'query', text, limit })).results ?? [];
  }

  close(): void {
    this.end(new IndexClosedError());
  }
}

function workerPort(worker: Worker): IndexPort {
  return {
    send: (request) => worker.postMessage(request),
    listen(onReply, onFailure) {
      worker.onmessage = (event: MessageEvent<IndexReply>) => onReply(event.data);
      worker.onerror = (event) => {
        event.preventDefault();
        onFailure(new Error(`search worker failed: ${event.message || 'it could not be started'}`));
      };
      worker.onmessageerror = () => onFailure(new Error('search worker failed: a reply could not be read'));
    },
    close: () => worker.terminate(),
  };
}

function inPlacePort(): IndexPort {
  let keeper: IndexKeeper | null = new IndexKeeper();
  const queue: IndexRequest[] = [];
  let deliver: ((reply: IndexReply) => void) | null = null;
  // One request per turn of the event loop. The message only wakes the turn:
  // the request is handed over as it is, since copying every text would cost
  // this thread as much as a worker's copy.
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    // While an entry is being opened, requests already queued wait their turn
    // until it is drawn, then go on in order.
    if (isUserWaiting()) {
      void whenUserNotWaiting().then(() => channel.port2.postMessage(null));
      return;
    }
    const request = queue.shift();
    if (request && keeper) deliver?.(keeper.handle(request));
  };
  // Node keeps a process alive while a port listens: an idle index must not,
  // a request awaiting its reply must.
  type NodePort = MessagePort & { ref?: () => void; unref?: () => void };
  const ports = [channel.port1, channel.port2] as NodePort[];
  const awaiting = (replies: boolean) => {
    for (const port of ports) (replies ? port.ref : port.unref)?.call(port);
  };
  awaiting(false);
  return {
    send(request) {
      queue.push(request);
      channel.port2.postMessage(null);
    },
    listen(onReply) {
      deliver = onReply;
    },
    awaiting,
    close() {
      keeper = null;
      queue.length = 0;
      channel.port1.close();
      channel.port2.close();
    },
  };
}

/** Where an index is kept: the search worker, or this thread. */
export type IndexPlace = 'worker' | 'this thread';

/** A new, empty index, on this thread unless the search worker is asked for. */
export function startIndex(place: IndexPlace = 'this thread'): IndexClient {
  if (place === 'this thread') return new PortIndexClient(inPlacePort());
  return indexInWorker(new Worker(new URL('./searchWorker.ts', import.meta.url), { type: 'module', name: 'velliq-search' }));
}

/**
 * The index in `worker`, a freshly started search worker (a page built
 * without this module's worker, such as a benchmark, starts the program's
 * own); closing the index ends the worker.
 */
export function indexInWorker(worker: Worker): IndexClient {
  return new PortIndexClient(workerPort(worker));
}
