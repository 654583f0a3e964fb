/**
 * The one shared backend client. It is created on first use (the library is
 * loaded by dynamic import so the first paint never waits for it); every
 * later call gets the same instance. Address and publishable key are fixed
 * when the program is built.
 */
import type { SupabaseClient } from '@supabase/supabase-js';
import { asyncStorage } from '../platform/asyncStorage';
import { reachabilityObservingFetch } from '../platform/backendReachability';

const BACKEND_URL = import.meta.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321';
const PUBLISHABLE_KEY = import.meta.env.VELLIQ_PUBLISHABLE_KEY || 'sb_publishable_velliq_local_development';

/** The product web site (https, no path), where the sign-in e-mail's link leads. */
export const SITE_URL = (import.meta.env.VELLIQ_SITE_URL || 'https://velliq.app').replace(/\/+$/, '');

let client: Promise<SupabaseClient> | null = null;

/** Resolves with the shared backend client, creating it on the first call. */
export function getSupabase(): Promise<SupabaseClient> {
  client ??= import('@supabase/supabase-js')
    .then(({ createClient }) =>
      createClient(BACKEND_URL, PUBLISHABLE_KEY, {
        auth: { storage: asyncStorage, autoRefreshToken: true, persistSession: true, detectSessionInUrl: true },
        // Sync shows "Offline" from the first request that cannot reach the server.
        global: { fetch: reachabilityObservingFetch() },
      }),
    )
    .catch((error) => {
      client = null;
      throw error;
    });
  return client;
}
