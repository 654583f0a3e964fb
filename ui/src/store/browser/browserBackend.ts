import { normalizeValues, type DbConnection, type RunResult, type SqlValue } from '../connection';
import type { DatabaseBackend, OpenedDatabase } from '../backend';
import { buffersToGiveBack, unpackRows, type PackedRows } from './packedRows';
import { acquireTabLock } from './tabLock';
import type { WorkerReply, WorkerRequest } from './workerProtocol';

type Request = WorkerRequest extends infer R ? (R extends { id: number } ? Omit<R, 'id'> : never) : never;

/** Starts the database worker (a module worker bundled with the page). */
function startSqliteWorker(): Worker {
  return new Worker(new URL('./sqliteWorker.ts', import.meta.url), { type: 'module', name: 'velliq-sqlite' });
}

/**
 * Talks to one database worker: every request gets a promise settled by the
 * worker's reply. If the worker dies, every waiting and later request fails.
 */
class WorkerClient {
  private nextId = 1;
  private readonly waiting = new Map<number, { resolve(value: unknown): void; reject(error: Error): void }>();
  private failure: Error | null = null;

  constructor(private readonly worker: Worker) {
    worker.onmessage = (event: MessageEvent<WorkerReply>) => {
      const reply = event.data;
      const pending = this.waiting.get(reply.id);
      if (!pending) return;
      this.waiting.delete(reply.id);
      if (reply.ok) pending.resolve(reply.result);
      else pending.reject(new Error(reply.message));
    };
    worker.onerror = (event: ErrorEvent) => {
      event.preventDefault();
      this.fail(new Error(`SQLite worker failed: ${event.message || 'could not start'}`));
    };
  }

  /** Sends one request; the `transfer` objects move to the worker. */
  request<T>(request: Request, transfer: Transferable[] = []): Promise<T> {
    if (this.failure) return Promise.reject(this.failure);
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.waiting.set(id, { resolve: resolve as (value: unknown) => void, reject });
      this.worker.postMessage({ ...request, id } as WorkerRequest, transfer);
    });
  }

  /** Asks the worker to let go of its files, then stops it; never throws. */
  async stop(): Promise<void> {
    // A worker that already failed cannot answer; it is stopped all the same.
    await this.request({ op: 'close' }).catch((error) => console.warn('[store] the database worker did not close cleanly:', error));
    this.worker.terminate();
    this.fail(new Error('SQLite worker stopped'));
  }

  private fail(error: Error): void {
    this.failure ??= error;
    for (const pending of this.waiting.values()) pending.reject(error);
    this.waiting.clear();
  }
}

/** The store's connection over a database worker. */
function workerConnection(client: WorkerClient): DbConnection {
  return {
    async execAsync(sql) {
      await client.request({ op: 'exec', sql });
    },
    runAsync(sql, ...values) {
      return client.request<RunResult>({ op: 'run', sql, values: normalizeValues(values) });
    },
    getFirstAsync<T>(sql: string, ...values: SqlValue[] | [SqlValue[]]) {
      return client.request<T | null>({ op: 'first', sql, values: normalizeValues(values) });
    },
    getAllAsync<T>(sql: string, ...values: SqlValue[] | [SqlValue[]]) {
      return client.request<T[]>({ op: 'all', sql, values: normalizeValues(values) });
    },
    async getAllWithBytesAsync<T>(sql: string, values: readonly SqlValue[], asBytes: readonly string[]) {
      const packed = await client.request<PackedRows>({ op: 'allWithBytes', sql, values: [...values], asBytes: [...asBytes] });
      return unpackRows(packed) as T[];
    },
    releaseBytes(rows) {
      const buffers = buffersToGiveBack(rows as Record<string, unknown>[]);
      if (buffers.length === 0) return;
      // Nobody waits for this: a worker that cannot take them back loses only the reuse.
      client
        .request({ op: 'giveBack', buffers }, buffers)
        .catch((error) => console.warn('[store] the database worker did not take its buffers back:', error));
    },
    // One message for the whole unit; the worker runs it inside a savepoint.
    async batchAsync(statements) {
      await client.request({ op: 'batch', statements: statements.map(({ sql, values }) => ({ sql, values: values ?? [] })) });
    },
  };
}

/** A file-name-safe UTC stamp, e.g. 2026-03-01T09-15-00-000Z. */
function fileStamp(now: Date): string {
  return now.toISOString().replace(/[:.]/g, '-');
}

/**
 * The browser back end: SQLite in a module worker on the origin-private file
 * system, guarded by the single-tab Web Lock. A database that fails to open
 * can be moved aside (never deleted) so the next open starts fresh.
 */
export function browserBackend(createWorker: () => Worker = startSqliteWorker): DatabaseBackend {
  return {
    writeAheadLog: false,
    acquireTabLock: () => acquireTabLock(),
    async open(name): Promise<OpenedDatabase> {
      const client = new WorkerClient(createWorker());
      try {
        await client.request({ op: 'open', name });
      } catch (error) {
        await client.stop();
        throw error;
      }
      return { connection: workerConnection(client), close: () => client.stop() };
    },
    async setAsideFailedDatabase(name) {
      const client = new WorkerClient(createWorker());
      try {
        return await client.request<string[]>({ op: 'setAside', name, stamp: fileStamp(new Date()) });
      } finally {
        await client.stop();
      }
    },
  };
}
