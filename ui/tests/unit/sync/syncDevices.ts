// Simulated devices for sync tests against the real backend: each device has
// its own in-memory SQLite database with the current schema, its own
// supabase-js client (sharing the user's session), its own engine memory and
// its own copy of the master key. `on(device, work)` points the store and the
// engine at that device while `work` runs; devices take turns, never overlap.
import type { SupabaseClient } from '@supabase/supabase-js';
import { loadCipher } from '../../../src/store/cipher';
import { migrateDatabase } from '../../../src/store/migrations';
import { useRepositoryConnection } from '../../../src/store/entries/entryDb';
import { clockFloorMs, setClockFloorMs } from '../../../src/store/entries/entryRow';
import { openMemoryConnection, type MemoryConnection } from '../../../src/store/testing/memoryConnection';
import { configureSync, createEngineMemory, type EngineMemory } from '../../../src/sync/syncContext';
import { startServer, stopAll } from '../../../../server/tests/harness.mjs';

/** The backend harness's server object, as far as these tests use it. */
export interface TestServer {
  url: string;
  output: string;
  client(options?: Record<string, unknown>): SupabaseClient & { __storage: Map<string, string> };
  signIn(options?: Record<string, unknown>): Promise<{ client: SupabaseClient & { __storage: Map<string, string> }; user: { id: string } }>;
  restart(signal?: string): Promise<unknown>;
  stop(signal?: string): Promise<void>;
}

/** How a device's network behaves for the next requests. */
export type NetworkMode = 'online' | 'offline';

/** One simulated device. */
export interface Device {
  name: string;
  db: MemoryConnection;
  client: SupabaseClient;
  memory: EngineMemory;
  key: Uint8Array;
  userId: string;
  network: NetworkMode;
  /** Chance that a request reaches the server but its answer is lost. */
  dropChance: number;
  /** Random source deciding drops (seeded by the fuzz). */
  random: () => number;
  /** Milliseconds this device's clock runs ahead (negative: behind). */
  skewMs: number;
  /** This device's stamp floor (see raiseClockFloor). */
  clockFloor: number;
  /** Every request this device sent: method, URL and body. */
  wire: { method: string; url: string; body: string }[];
}

/** Starts a backend for one test file; `stopServers` ends it. */
export function startBackend(options: Record<string, unknown> = {}): Promise<TestServer> {
  return startServer(options) as Promise<TestServer>;
}

/** Stops every backend and client the harness started. */
export function stopServers(): Promise<void> {
  return stopAll();
}

const RealDate = Date;
let activeSkew = 0;

// Clock skew between devices: while a device's work runs, "now" is shifted by its skew.
class SkewedDate extends RealDate {
  constructor(...args: unknown[]) {
    if (args.length === 0) super(RealDate.now() + activeSkew);
    else super(...(args as [string]));
  }
  static now(): number {
    return RealDate.now() + activeSkew;
  }
}
globalThis.Date = SkewedDate as DateConstructor;

function deviceFetch(device: () => Device): typeof fetch {
  return async (input, init) => {
    const d = device();
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    d.wire.push({ method: init?.method ?? 'GET', url, body: typeof init?.body === 'string' ? init.body : '' });
    if (d.network === 'offline') throw new TypeError('fetch failed: network offline');
    const response = await fetch(input, init);
    if (d.dropChance > 0 && d.random() < d.dropChance) {
      await response.arrayBuffer().catch(() => undefined);
      throw new TypeError('fetch failed: connection reset after the request was sent');
    }
    return response;
  };
}

/**
 * Makes `count` devices of one newly signed-in user, each with a fresh empty
 * database and the same 32-byte key.
 */
export async function makeDevices(server: TestServer, count: number, key: Uint8Array): Promise<Device[]> {
  await loadCipher();
  const first = await server.signIn();
  const devices: Device[] = [];
  for (let i = 0; i < count; i++) {
    const db = await openMemoryConnection();
    await migrateDatabase(db);
    let self: Device | null = null;
    const client = server.client({ storage: new Map(first.client.__storage), global: { fetch: deviceFetch(() => self!) } });
    const device: Device = {
      name: `device-${String.fromCharCode(65 + i)}`,
      db,
      client,
      memory: createEngineMemory(),
      key: new Uint8Array(key),
      userId: first.user.id,
      network: 'online',
      dropChance: 0,
      random: Math.random,
      skewMs: 0,
      clockFloor: 0,
      wire: [],
    };
    self = device;
    devices.push(device);
  }
  return devices;
}

/** Runs `work` as the device: its database, its client, its key, its clock. */
export async function on<T>(device: Device, work: () => Promise<T>): Promise<T> {
  useRepositoryConnection(device.db);
  configureSync({ getClient: async () => device.client, getMasterKey: () => device.key }, device.memory);
  activeSkew = device.skewMs;
  setClockFloorMs(device.clockFloor);
  try {
    return await work();
  } finally {
    device.clockFloor = clockFloorMs();
    setClockFloorMs(0);
    activeSkew = 0;
  }
}
