// The backend client of a benchmark page: the session signed in from Node is
// handed over by its tokens, so the page talks to the real server as that user.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';

/** Tokens of a session signed in elsewhere. */
export interface HandedSession {
  url: string;
  accessToken: string;
  refreshToken: string;
}

/** A client for the handed session, keeping it only in memory. */
export async function clientFor(session: HandedSession): Promise<SupabaseClient> {
  const client = createClient(session.url, 'sb_publishable_velliq_local_development', {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  });
  const { error } = await client.auth.setSession({ access_token: session.accessToken, refresh_token: session.refreshToken });
  if (error) throw new Error(`setSession failed: ${error.message}`);
  return client;
}
