import { beforeEach, describe, expect, it, vi } from 'vitest';

// Narrow fakes around the session service: the order of the sign-out wipe and
// what happens when one of its steps fails.
const calls: string[] = [];
const fakes = vi.hoisted(() => ({
  wipeLocalDb: vi.fn(),
  clearMasterKey: vi.fn(),
  backendSignOut: vi.fn(),
  removeItem: vi.fn(),
  authListener: null as null | ((event: string, session: unknown) => void),
  stored: new Map<string, string>(),
}));

vi.mock('../store/database', () => ({
  wipeLocalDb: async () => {
    calls.push('wipeLocalDb');
    return fakes.wipeLocalDb();
  },
  resetDbState: () => calls.push('resetDbState'),
}));
vi.mock('./keyStore', () => ({
  getMasterKey: async () => null,
  discardStartupKeyRead: () => {},
  clearMasterKey: async () => {
    calls.push('clearMasterKey');
    return fakes.clearMasterKey();
  },
}));
vi.mock('../platform/asyncStorage', () => ({
  asyncStorage: {
    getItem: async (key: string) => fakes.stored.get(key) ?? null,
    setItem: async (key: string, value: string) => void fakes.stored.set(key, value),
    removeItem: async (key: string) => {
      calls.push(`remove ${key}`);
      fakes.stored.delete(key);
      return fakes.removeItem(key);
    },
  },
}));
vi.mock('./backendClient', () => ({
  SITE_URL: 'https://velliq.app',
  getSupabase: async () => ({
    auth: {
      storageKey: 'sb-test-auth-token',
      signOut: async () => {
        calls.push('auth.signOut');
        return fakes.backendSignOut();
      },
      onAuthStateChange: (listener: (event: string, session: unknown) => void) => {
        fakes.authListener = listener;
        return { data: { subscription: { unsubscribe() {} } } };
      },
      getSession: async () => ({ data: { session: null } }),
    },
  }),
}));

const { signOut, startSessionService } = await import('./sessionService');
const { useSessionState } = await import('./sessionState');

function holdKey(): Uint8Array {
  const key = new Uint8Array(32).fill(9);
  useSessionState.getState().setAuth(true, 'user-1');
  useSessionState.getState().setMasterKey(key);
  return key;
}

beforeEach(() => {
  calls.length = 0;
  fakes.wipeLocalDb.mockReset().mockResolvedValue(undefined);
  fakes.clearMasterKey.mockReset().mockResolvedValue(undefined);
  fakes.backendSignOut.mockReset().mockResolvedValue({ error: null });
  fakes.removeItem.mockReset().mockResolvedValue(undefined);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('signOut', () => {
  it('wipes in order and drops the held key', async () => {
    const key = holdKey();
    await signOut({ clearSearchIndex: () => calls.push('clearSearchIndex') });
    expect(calls).toEqual([
      'wipeLocalDb',
      'resetDbState',
      'auth.signOut',
      'clearSearchIndex',
      'clearMasterKey',
      'remove @velliq/featureJournalEnabled',
      'remove @velliq/featureNotesEnabled',
      'remove @velliq/deviceOwner',
    ]);
    expect(key.every((b) => b === 0)).toBe(true);
    expect(useSessionState.getState()).toMatchObject({ masterKey: null, hasMasterKey: false, isAuthenticated: false, userId: null });
  });

  it('logs each failed wipe step and still signs out', async () => {
    holdKey();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakes.wipeLocalDb.mockRejectedValue(new Error('disk gone'));
    fakes.removeItem.mockRejectedValue(new Error('storage refused'));
    await signOut();
    expect(useSessionState.getState()).toMatchObject({ hasMasterKey: false, isAuthenticated: false });
    expect(logged.mock.calls.map(([message, error]) => `${message} / ${(error as Error).message}`)).toEqual([
      '[auth] sign-out: wiping the local database failed / disk gone',
      '[auth] sign-out: removing @velliq/featureJournalEnabled failed / storage refused',
      '[auth] sign-out: removing @velliq/featureNotesEnabled failed / storage refused',
      '[auth] sign-out: forgetting the device owner failed / storage refused',
    ]);
    logged.mockRestore();
  });

  it('drops the stored session itself when the backend cannot be reached', async () => {
    holdKey();
    fakes.backendSignOut.mockResolvedValue({ error: { message: 'Failed to fetch', status: 0 } });
    await signOut();
    expect(calls).toContain('remove sb-test-auth-token');
    expect(useSessionState.getState().isAuthenticated).toBe(false);
  });

  it('stops at a failed key-store clear; the SIGNED_OUT handling then finishes the wipe', async () => {
    const key = holdKey();
    fakes.clearMasterKey.mockRejectedValueOnce('keychain delete: Secret Service: object locked');
    await expect(signOut()).rejects.toMatch(/^keychain delete/);
    expect(calls).not.toContain('remove @velliq/featureJournalEnabled');
    expect(useSessionState.getState().hasMasterKey).toBe(true);

    // What the backend client announces after its own sign-out.
    await startSessionService();
    fakes.authListener!('SIGNED_OUT', null);
    await vi.waitFor(() => expect(useSessionState.getState().hasMasterKey).toBe(false));
    expect(key.every((b) => b === 0)).toBe(true);
    expect(calls.filter((c) => c === 'clearMasterKey')).toHaveLength(2);
  });
});

describe('a session the backend ends', () => {
  const signedIn = (id: string) => ({ user: { id }, access_token: 'a', refresh_token: 'r' });

  it('keeps the local data for the same account and wipes it before another account moves in', async () => {
    await startSessionService();
    fakes.authListener!('SIGNED_IN', signedIn('user-1'));
    await vi.waitFor(() => expect(fakes.stored.get('@velliq/deviceOwner')).toBe('user-1'));

    const key = holdKey();
    calls.length = 0;
    fakes.authListener!('SIGNED_OUT', null);
    await vi.waitFor(() => expect(useSessionState.getState().hasMasterKey).toBe(false));
    expect(key.every((b) => b === 0)).toBe(true);
    expect(calls).not.toContain('wipeLocalDb');

    fakes.authListener!('SIGNED_IN', signedIn('user-1'));
    await vi.waitFor(() => expect(useSessionState.getState().userId).toBe('user-1'));
    expect(calls).not.toContain('wipeLocalDb');

    fakes.authListener!('SIGNED_OUT', null);
    fakes.authListener!('SIGNED_IN', signedIn('user-2'));
    await vi.waitFor(() => expect(useSessionState.getState().userId).toBe('user-2'));
    expect(calls.indexOf('wipeLocalDb')).toBeGreaterThanOrEqual(0);
    expect(fakes.stored.get('@velliq/deviceOwner')).toBe('user-2');
  });
});
