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

let context: SyncContext | null = null;

/** Installs the engine's connections (null removes them, turning every operation into a no-op). */
export function configureSync(next: SyncContext | null): void {
  context = next;
}

/** The installed master key, or null. */
export function currentMasterKey(): Uint8Array | null {
  return context?.getMasterKey() ?? null;
}

/** The signed-in user's client and id, or null without a configured client or session. */
export async function signedInClient(): Promise<{ client: SupabaseClient; userId: string } | null> {
  if (!context) return null;
  const client = await context.getClient();
  const { data } = await client.auth.getSession();
  const userId = data.session?.user.id;
  return userId ? { client, userId } : null;
}
