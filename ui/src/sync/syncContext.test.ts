import { afterEach, describe, expect, it } from 'vitest';
import type { SupabaseClient } from '@supabase/supabase-js';
import { isNetworkError } from './networkErrors';
import { configureSync, signedInClient } from './syncContext';

/** A client whose session read answers `answer`, as the auth client does. */
function clientAnswering(answer: { data: { session: unknown }; error: unknown }): SupabaseClient {
  return { auth: { getSession: async () => answer } } as unknown as SupabaseClient;
}

afterEach(() => configureSync(null));

describe('signedInClient', () => {
  it('a session that could not be refreshed because the server is away fails the run as a network error', async () => {
    const refreshFailed = Object.assign(new Error('Failed to fetch'), { name: 'AuthRetryableFetchError', status: 0 });
    configureSync({ getClient: async () => clientAnswering({ data: { session: null }, error: refreshFailed }), getMasterKey: () => null });
    const failure = await signedInClient().catch((error: unknown) => error);
    expect(failure).toBe(refreshFailed);
    expect(isNetworkError(failure)).toBe(true);
  });

  it.each([
    ['no session', { data: { session: null }, error: null }, null],
    ['a session', { data: { session: { user: { id: 'u-1' } } }, error: null }, 'u-1'],
  ])('%s reads as %j', async (_case, answer, userId) => {
    configureSync({ getClient: async () => clientAnswering(answer), getMasterKey: () => null });
    expect((await signedInClient())?.userId ?? null).toBe(userId);
  });
});
