// The sync benchmark in Node on the browser's SQLite build, in memory: the
// engine and the wire without a worker or the desktop bridge around them.
import type { SupabaseClient } from '@supabase/supabase-js';
import { openMemoryConnection } from '../../src/store/testing/memoryConnection';
import { runSyncBench, type SyncBenchFigures } from './syncBench';

export { seedServer } from './syncBench';

/** Runs the figures on a fresh in-memory database. */
export async function runNodeSyncBench(client: SupabaseClient, pushCount: number): Promise<SyncBenchFigures> {
  return runSyncBench(await openMemoryConnection(), client, pushCount);
}
