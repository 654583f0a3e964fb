import type { SqlValue } from '../connection';

/** A request from the page to the database worker; `id` pairs it with its reply. */
export type WorkerRequest =
  | { id: number; op: 'open'; name: string }
  | { id: number; op: 'exec'; sql: string }
  | { id: number; op: 'run' | 'first' | 'all'; sql: string; values: SqlValue[] }
  | { id: number; op: 'allWithBytes'; sql: string; values: SqlValue[]; asBytes: string[] }
  | { id: number; op: 'batch'; statements: { sql: string; values: SqlValue[] }[] }
  | { id: number; op: 'giveBack'; buffers: ArrayBuffer[] }
  | { id: number; op: 'close' }
  | { id: number; op: 'setAside'; name: string; stamp: string };

/** The worker's answer to one request. */
export type WorkerReply = { id: number; ok: true; result: unknown } | { id: number; ok: false; message: string };

/** The storage the worker opened the database in. */
export type OpfsStorage = 'opfs' | 'opfs-sahpool';
