import { invoke } from '../../platform/hostBridge';
import { normalizeValues, type DbConnection, type RunResult, type SqlValue } from '../connection';
import type { DatabaseBackend } from '../backend';
import { splitSqlScript } from './splitScript';

type HostInvoke = <T>(command: string, args: Record<string, unknown>) => Promise<T>;

/** The host answers failures with plain strings; callers get Error objects with that text. */
async function call<T>(hostInvoke: HostInvoke, command: string, args: Record<string, unknown>): Promise<T> {
  try {
    return await hostInvoke<T>(command, args);
  } catch (error) {
    throw error instanceof Error ? error : new Error(String(error));
  }
}

/**
 * The store's connection over the host's SQL bridge, for the database the
 * host loaded as `handle`. The bridge runs one database's statements in the
 * order received on one connection, so BEGIN … COMMIT sent as separate
 * commands form one transaction.
 */
export function bridgeConnection(handle: string, hostInvoke: HostInvoke = invoke): DbConnection {
  const select = (query: string, values: SqlValue[]) =>
    call<Record<string, SqlValue>[]>(hostInvoke, 'plugin:sql|select', { db: handle, query, values });
  return {
    async execAsync(script) {
      for (const query of splitSqlScript(script)) {
        await call(hostInvoke, 'plugin:sql|execute', { db: handle, query, values: [] });
      }
    },
    async runAsync(query, ...values): Promise<RunResult> {
      const answer = await call<[number?, number?] | null>(hostInvoke, 'plugin:sql|execute', {
        db: handle,
        query,
        values: normalizeValues(values),
      });
      return { changes: Number(answer?.[0] ?? 0), lastInsertRowId: Number(answer?.[1] ?? 0) };
    },
    async getFirstAsync<T>(query: string, ...values: SqlValue[] | [SqlValue[]]) {
      const rows = await select(query, normalizeValues(values));
      return (rows[0] ?? null) as T | null;
    },
    async getAllAsync<T>(query: string, ...values: SqlValue[] | [SqlValue[]]) {
      return (await select(query, normalizeValues(values))) as T[];
    },
    // One round trip for the whole unit; the host runs it inside a savepoint.
    async batchAsync(statements) {
      await call(hostInvoke, 'plugin:sql|batch', {
        db: handle,
        statements: statements.map(({ sql, values }) => ({ query: sql, values: values ?? [] })),
      });
    },
  };
}

/**
 * The desktop back end: the host's SQL bridge, one load per database name for
 * the life of the page (a failed load is forgotten so a retry loads again),
 * no single-tab lock, write-ahead logging, and no retry of a failed open: the
 * database file is left untouched.
 */
export function desktopBackend(hostInvoke: HostInvoke = invoke): DatabaseBackend {
  const loads = new Map<string, Promise<string>>();
  const load = (name: string) => {
    let loading = loads.get(name);
    if (!loading) {
      loading = call<string>(hostInvoke, 'plugin:sql|load', { db: `sqlite:${name}` });
      loads.set(name, loading);
      loading.catch(() => loads.delete(name));
    }
    return loading;
  };
  return {
    writeAheadLog: true,
    acquireTabLock: async () => null,
    async open(name) {
      const handle = await load(name);
      // The host connection stays open until the process ends; nothing to close.
      return { connection: bridgeConnection(handle, hostInvoke), close: async () => {} };
    },
  };
}
