// Sealing for saves: a long text is sealed in a worker, so a save of a large
// entry (tens of milliseconds of sealing and base64) never holds the page's
// thread while the user types; a short one is sealed in place, where it costs
// less than the trip to the worker. Seals complete in the order they were
// asked, whichever way each went, so writes built on them keep that order.
import { encrypt, type SealedPayload } from './cipher';

/** Texts of at least this many UTF-16 code units are sealed in the worker. */
export const OFF_THREAD_FROM = 64 * 1024;

/** A worker that has not answered a seal within this long is given up (a 1 MB seal takes well under a second). */
export const WORKER_ANSWER_LIMIT_MS = 10_000;

/** What the page asks the sealing worker. */
export interface SealRequest {
  id: number;
  text: string;
  key: Uint8Array;
}

/** What the sealing worker answers. */
export type SealAnswer = { id: number; sealed: SealedPayload } | { id: number; error: string };

/** The part of a worker the sealer uses; tests hand in a stand-in. */
export interface SealWorker {
  postMessage(request: SealRequest): void;
  onmessage: ((event: MessageEvent<SealAnswer>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate(): void;
}

interface Waiting {
  text: string;
  key: Uint8Array;
  resolve(sealed: SealedPayload): void;
  reject(error: Error): void;
  watchdog?: ReturnType<typeof setTimeout>;
}

function startWorker(): SealWorker | null {
  if (typeof Worker === 'undefined') return null;
  return new Worker(new URL('./sealWorker.ts', import.meta.url), { type: 'module', name: 'velliq-seal' }) as unknown as SealWorker;
}

let makeWorker: () => SealWorker | null = startWorker;
let worker: SealWorker | null = null;
let workerFailed = false;
let nextId = 1;
const waiting = new Map<number, Waiting>();
let sealsBefore: Promise<unknown> = Promise.resolve();

function sealInPlace(entry: Pick<Waiting, 'text' | 'key' | 'resolve' | 'reject'>): void {
  try {
    entry.resolve(encrypt(entry.text, entry.key));
  } catch (error) {
    entry.reject(error instanceof Error ? error : new Error(String(error)));
  }
}

// A worker that fails (cannot start, cannot load the library, dies) is given up
// for the page's life; what it held is sealed in place, so no save is lost to it.
function giveUpWorker(reason: unknown): void {
  console.error('Sealing worker failed; sealing in the page:', reason);
  workerFailed = true;
  worker?.terminate();
  worker = null;
  const held = [...waiting.values()];
  waiting.clear();
  for (const entry of held) {
    clearTimeout(entry.watchdog);
    sealInPlace(entry);
  }
}

function readyWorker(): SealWorker | null {
  if (worker || workerFailed) return worker;
  try {
    worker = makeWorker();
  } catch (error) {
    giveUpWorker(error);
    return null;
  }
  if (!worker) {
    workerFailed = true;
    return null;
  }
  worker.onmessage = (event) => {
    const answer = event.data;
    const entry = waiting.get(answer.id);
    if (!entry) return;
    waiting.delete(answer.id);
    clearTimeout(entry.watchdog);
    if ('sealed' in answer) entry.resolve(answer.sealed);
    else entry.reject(new Error(answer.error));
  };
  worker.onerror = (event) => {
    event.preventDefault?.();
    giveUpWorker(event.message || 'worker error');
  };
  return worker;
}

function sealOnce(text: string, key: Uint8Array): Promise<SealedPayload> {
  return new Promise<SealedPayload>((resolve, reject) => {
    const entry = { text, key, resolve, reject };
    const sealer = text.length >= OFF_THREAD_FROM ? readyWorker() : null;
    if (!sealer) {
      sealInPlace(entry);
      return;
    }
    const id = nextId++;
    // A worker that never answers would hold every later save of the session: it is given up instead.
    waiting.set(id, { ...entry, watchdog: setTimeout(() => giveUpWorker('no answer in time'), WORKER_ANSWER_LIMIT_MS) });
    try {
      sealer.postMessage({ id, text, key });
    } catch (error) {
      giveUpWorker(error);
    }
  });
}

/**
 * Seals `text` under `key` as `encrypt` does (same payload, same errors),
 * off the page's thread when the text is long. Settles only after every
 * seal asked before it has settled, so callers writing in call order stay so.
 */
export function sealForSave(text: string, key: Uint8Array): Promise<SealedPayload> {
  const own = sealOnce(text, key);
  const inOrder = sealsBefore.then(() => own);
  sealsBefore = inOrder.catch(() => {});
  return inOrder;
}

/** Tests only: seal through `make`'s workers from now on (null restores the real one). */
export function useSealWorkerForTests(make: (() => SealWorker | null) | null): void {
  worker?.terminate();
  worker = null;
  workerFailed = false;
  for (const entry of waiting.values()) clearTimeout(entry.watchdog);
  waiting.clear();
  makeWorker = make ?? startWorker;
}
