/// <reference lib="webworker" />
// The in-browser database engine: SQLite (wasm) in this module worker with its
// files in the origin-private file system. Requests are answered one at a
// time in arrival order, so the page's statements run in the order it sent them.
import sqlite3InitModule from '@sqlite.org/sqlite-wasm';
import { packRows, takeBackBuffer, transferablesOf, type PackedRows } from './packedRows';
import type { OpfsStorage, WorkerReply, WorkerRequest } from './workerProtocol';

type Sqlite3 = Awaited<ReturnType<typeof sqlite3InitModule>>;
type Database = InstanceType<Sqlite3['oo1']['DB']>;
type Pool = Awaited<ReturnType<Sqlite3['installOpfsSAHPoolVfs']>>;

let sqlite3: Sqlite3 | null = null;
let pool: Pool | null = null;
let db: Database | null = null;

async function engine(): Promise<Sqlite3> {
  sqlite3 ??= await sqlite3InitModule();
  return sqlite3;
}

/**
 * The SAH pool whenever the browser has synchronous access handles: it needs
 * no cross-origin isolation and its commits cost a fraction of the "opfs"
 * engine's (which proxies every file call to another worker). The "opfs"
 * engine serves only where the pool cannot run. The single-tab lock keeps a
 * second tab from wanting the pool's files.
 */
function storageKind(s: Sqlite3): OpfsStorage {
  return 'FileSystemSyncAccessHandle' in globalThis || !s.oo1.OpfsDb ? 'opfs-sahpool' : 'opfs';
}

async function sahPool(s: Sqlite3): Promise<Pool> {
  // preserveOnInitFailure: a pool that cannot be taken (another worker still
  // holds its files) must never be deleted as the library's default would.
  // forceReinitIfPreviouslyFailed (known to the library, missing from its
  // types) lets a later open try again once the other holder has gone.
  const options = { preserveOnInitFailure: true, forceReinitIfPreviouslyFailed: true };
  pool ??= await s.installOpfsSAHPoolVfs(options as Parameters<Sqlite3['installOpfsSAHPoolVfs']>[0]);
  if (pool.isPaused()) await pool.unpauseVfs();
  return pool;
}

/**
 * Earlier builds kept the database of a cross-origin isolated page as plain
 * OPFS files. When the pool has no database of that name but such a file
 * exists, its contents move into the pool (after the "opfs" engine has rolled
 * back any half-done transaction in its journal), and the plain files are
 * kept aside under "<base>-adopted-<stamp>.db…" rather than deleted, so a
 * later fresh start never adopts them a second time.
 */
async function adoptPlainOpfsDatabase(s: Sqlite3, p: Pool, name: string): Promise<void> {
  if (p.getFileNames().includes(`/${name}`)) return;
  const root = await navigator.storage.getDirectory();
  const plain = await root.getFileHandle(name).catch((error: DOMException) => {
    if (error.name === 'NotFoundError') return null;
    throw error;
  });
  if (!plain) return;
  const hasJournal = await root.getFileHandle(`${name}-journal`).then(
    () => true,
    () => false,
  );
  if (hasJournal) {
    if (!s.oo1.OpfsDb) throw new Error(`${name} has an unfinished journal that only a cross-origin isolated page can roll back`);
    const recovering = new s.oo1.OpfsDb(`/${name}`, 'w');
    recovering.exec('SELECT count(*) FROM sqlite_schema');
    recovering.close();
  }
  const bytes = new Uint8Array(await (await plain.getFile()).arrayBuffer());
  if (bytes.byteLength > 0) await p.importDb(`/${name}`, bytes);
  const stamp = new Date().toISOString().replace(/[:.]/g, '-');
  await moveAside(root, name, (suffix) => `${name.replace(/\.db$/, '')}-adopted-${stamp}.db${suffix}`);
}

async function open(name: string): Promise<OpfsStorage> {
  const s = await engine();
  const kind = storageKind(s);
  if (db) return kind;
  if (kind === 'opfs') {
    db = new s.oo1.OpfsDb!(`/${name}`, 'c');
  } else {
    const p = await sahPool(s);
    await adoptPlainOpfsDatabase(s, p, name);
    db = new p.OpfsSAHPoolDb(`/${name}`);
  }
  // Only this worker ever uses the file (the single-tab lock sees to that),
  // so the write-ahead log needs no shared memory in exclusive locking mode.
  // A commit is appended to the log before its answer goes back: a crash of
  // the tab or the browser loses nothing answered, and the log is replayed at
  // the next open. synchronous=NORMAL leaves out the flush at each commit, so
  // only an OS crash or power cut may cost the last commits, never the file.
  db.exec('PRAGMA locking_mode = EXCLUSIVE');
  db.exec('PRAGMA journal_mode = WAL');
  db.exec('PRAGMA synchronous = NORMAL');
  return kind;
}

function close(): void {
  db?.close();
  db = null;
  // Let go of the pool's file handles so the next page or worker can take them.
  if (pool && !pool.isPaused()) pool.pauseVfs();
}

function openDb(): Database {
  if (!db) throw new Error('database is not open');
  return db;
}

function rows(sql: string, values: unknown[]) {
  return openDb().exec({ sql, bind: values.length ? (values as never) : undefined, rowMode: 'object', returnValue: 'resultRows' });
}

/** Runs the statements in order inside one savepoint: all are kept or none, also inside an open transaction. */
function runBatch(statements: { sql: string; values: unknown[] }[]): void {
  const database = openDb();
  database.exec('SAVEPOINT velliq_worker_batch');
  try {
    for (const { sql, values } of statements) database.exec({ sql, bind: values.length ? (values as never) : undefined });
  } catch (error) {
    database.exec('ROLLBACK TO velliq_worker_batch');
    database.exec('RELEASE velliq_worker_batch');
    throw error;
  }
  database.exec('RELEASE velliq_worker_batch');
}

/** Copies one file into OPFS under a new name, flushed before returning. */
async function writeOpfsFile(root: FileSystemDirectoryHandle, name: string, bytes: Uint8Array): Promise<void> {
  const handle = await (await root.getFileHandle(name, { create: true })).createSyncAccessHandle();
  try {
    handle.truncate(0);
    const written = handle.write(bytes, { at: 0 });
    if (written !== bytes.byteLength) throw new Error(`wrote ${written} of ${bytes.byteLength} bytes of ${name}`);
    handle.flush();
  } finally {
    handle.close();
  }
}

/**
 * Moves the plain OPFS files of the database (the main file and its journal)
 * to the names `target` gives each suffix, copying each in full before
 * removing the original. Returns the new names.
 */
async function moveAside(root: FileSystemDirectoryHandle, name: string, target: (suffix: string) => string): Promise<string[]> {
  // Collect first: removing entries while iterating the folder may skip some.
  const files: Array<[string, FileSystemHandle]> = [];
  for await (const [entryName, entry] of root as unknown as AsyncIterable<[string, FileSystemHandle]>) {
    if (entry.kind === 'file' && (entryName === name || entryName.startsWith(`${name}-`))) files.push([entryName, entry]);
  }
  const moved: string[] = [];
  for (const [entryName, entry] of files) {
    const newName = target(entryName.slice(name.length));
    const bytes = new Uint8Array(await (await (entry as FileSystemFileHandle).getFile()).arrayBuffer());
    await writeOpfsFile(root, newName, bytes);
    await root.removeEntry(entryName);
    moved.push(newName);
  }
  return moved;
}

/**
 * Moves the database's files (the main file and its journal) aside as plain
 * OPFS files named "<base>-failed-<stamp>.db…", copying each in full before
 * removing the original. Returns the new names.
 */
async function setAside(name: string, stamp: string): Promise<string[]> {
  close();
  const s = await engine();
  const root = await navigator.storage.getDirectory();
  const keptName = (suffix: string) => `${name.replace(/\.db$/, '')}-failed-${stamp}.db${suffix}`;
  const kept: string[] = [];
  if (storageKind(s) === 'opfs-sahpool') {
    const p = await sahPool(s);
    const main = `/${name}`;
    for (const file of p.getFileNames().filter((f) => f === main || f.startsWith(`${main}-`))) {
      const target = keptName(file.slice(main.length));
      await writeOpfsFile(root, target, p.exportFile(file));
      p.unlink(file);
      kept.push(target);
    }
    pool?.pauseVfs();
  } else {
    kept.push(...(await moveAside(root, name, keptName)));
  }
  return kept;
}

async function handle(request: WorkerRequest): Promise<unknown> {
  switch (request.op) {
    case 'open':
      return open(request.name);
    case 'exec':
      openDb().exec(request.sql);
      return null;
    case 'run': {
      rows(request.sql, request.values);
      const s = await engine();
      return { changes: openDb().changes(), lastInsertRowId: Number(s.capi.sqlite3_last_insert_rowid(openDb().pointer!)) };
    }
    case 'first':
      return rows(request.sql, request.values)[0] ?? null;
    case 'all':
      return rows(request.sql, request.values);
    case 'allWithBytes':
      return packRows(await engine(), openDb(), request.sql, request.values, request.asBytes);
    case 'batch':
      runBatch(request.statements);
      return null;
    case 'giveBack':
      for (const buffer of request.buffers) takeBackBuffer(buffer);
      return null;
    case 'close':
      close();
      return null;
    case 'setAside':
      return setAside(request.name, request.stamp);
  }
}

// One request at a time, in order: each waits for the one before it.
let queue: Promise<void> = Promise.resolve();
self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const request = event.data;
  queue = queue.then(async () => {
    let reply: WorkerReply;
    let transfer: Transferable[] = [];
    try {
      const result = await handle(request);
      // A packed result's byte buffer moves to the page instead of being copied.
      if (request.op === 'allWithBytes') transfer = transferablesOf(result as PackedRows);
      reply = { id: request.id, ok: true, result };
    } catch (error) {
      reply = { id: request.id, ok: false, message: error instanceof Error ? error.message : String(error) };
    }
    self.postMessage(reply, transfer);
  });
};
