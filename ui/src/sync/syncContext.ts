// What the sync engine needs from the rest of the program, handed in once by
// the shell (and by tests): the backend client and the held master key.
import type { SupabaseClient } from '@supabase/supabase-js';

/** The engine's connections to the outside. */
export interface SyncContext {
  /** The backend client carrying the signed-in session. */
  getClient(): Promise<SupabaseClient>;
  /** The loaded master key, or null while locked. */
  getMasterKey(): Uint8Array | null;
}

/**
 * What the engine remembers in memory between runs: versions pushed in the
 * last seconds, optional remote columns found missing, and the user whose id
 * set was compared this session. One per page; tests that simulate several
 * devices in one process give each its own.
 */
export interface EngineMemory {
  recentPushes: Map<string, { updatedAt: string; timer: ReturnType<typeof setTimeout> }>;
  missingColumns: Set<string>;
  reconciledUser: string | null;
}

/** A fresh, empty engine memory. */
export function createEngineMemory(): EngineMemory {
  return { recentPushes: new Map(), missingColumns: new Set(), reconciledUser: null };
}

let context: SyncContext | null = null;
let memory: EngineMemory = createEngineMemory();

/**
 * Installs the engine's connections (null removes them, turning every
 * operation into a no-op) and, when given, the memory to use from now on.
 */
export function configureSync(next: SyncContext | null, nextMemory?: EngineMemory): void {
  context = next;
  if (nextMemory) memory = nextMemory;
}

/** The engine memory in use. */
export function engineMemory(): EngineMemory {
  return memory;
}

/** The installed master key, or null. */
export function currentMasterKey(): Uint8Array | null {
  return context?.getMasterKey() ?? null;
}

type SignedIn = { client: SupabaseClient; userId: string } | null;

// The session as read once for the sync run in progress (see `withinOneRun`).
let runTarget: Promise<SignedIn> | null = null;

async function readSignedIn(): Promise<SignedIn> {
  if (!context) return null;
  const client = await context.getClient();
  const { data, error } = await client.auth.getSession();
  if (error) throw error;
  const userId = data.session?.user.id;
  return userId ? { client, userId } : null;
}

/**
 * The signed-in user's client and id, or null without a configured client or
 * session. Throws when the session could not be read (its refresh failed,
 * e.g. because the server is unreachable): that is a failed run, not a run
 * with nothing to do.
 */
export async function signedInClient(): Promise<SignedIn> {
  return runTarget ?? readSignedIn();
}

/**
 * Runs one sync run reading the session once for all its steps instead of once
 * per step (each read takes the client's session lock, which a browser grants
 * through a round trip of its own). The client still attaches the current
 * token to every request.
 */
export async function withinOneRun<T>(work: () => Promise<T>): Promise<T> {
  if (runTarget) return work();
  runTarget = readSignedIn();
  try {
    return await work();
  } finally {
    runTarget = null;
  }
}
