// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

/** An in-memory stand-in for the host's keychain commands. */
function installFakeKeychain({ reachable = true } = {}) {
  const entries = new Map<string, string>();
  const calls: string[] = [];
  window.__VELLIQ_HOST__ = {
    async invoke(command: string, args: Record<string, unknown> = {}) {
      calls.push(command);
      if (!reachable) throw `${command.replace('keychain_', 'keychain ')}: Couldn't access platform secure storage: No DBus session`;
      const account = String(args.account);
      if (command === 'keychain_set') entries.set(account, String(args.secret));
      else if (command === 'keychain_get') return entries.get(account) ?? null;
      else if (command === 'keychain_delete') entries.delete(account);
      return null;
    },
  };
  return { entries, calls };
}

async function loadKeyStore() {
  vi.resetModules();
  return import('./keyStore');
}

const key = Uint8Array.from({ length: 32 }, (_, i) => 255 - i);
const phrase = Buffer.from(key).toString('base64');

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  delete window.__VELLIQ_HOST__;
  vi.restoreAllMocks();
});

describe('key store inside the desktop program', () => {
  it('keeps the recovery phrase under the account and round-trips the key', async () => {
    const keychain = installFakeKeychain();
    const store = await loadKeyStore();
    await store.storeMasterKey(key);
    expect(keychain.entries.get('velliq_master_key')).toBe(phrase);
    expect(await store.getMasterKey()).toEqual(key);
    await store.clearMasterKey();
    expect(await store.getMasterKey()).toBeNull();
  });

  it('moves a legacy web storage key into the keychain once, then reads the keychain', async () => {
    const keychain = installFakeKeychain();
    localStorage.setItem('velliq_master_key', phrase);
    const store = await loadKeyStore();
    expect(await store.getMasterKey()).toEqual(key);
    expect(keychain.entries.get('velliq_master_key')).toBe(phrase);
    expect(localStorage.getItem('velliq_master_key')).toBeNull();
    keychain.calls.length = 0;
    expect(await store.getMasterKey()).toEqual(key);
    expect(keychain.calls).toEqual(['keychain_get']);
  });

  it('with the keychain unreachable: nothing is found, storing fails with the desktop message', async () => {
    installFakeKeychain({ reachable: false });
    localStorage.setItem('velliq_master_key', phrase);
    const store = await loadKeyStore();
    // A failed read counts as "no key" and does not attempt a migration.
    expect(await store.getMasterKey()).toBeNull();
    expect(localStorage.getItem('velliq_master_key')).toBe(phrase);
    await expect(store.storeMasterKey(key)).rejects.toThrow(store.DESKTOP_KEY_STORE_MESSAGE);
    await expect(store.clearMasterKey()).rejects.toMatch(/^keychain delete: /);
    expect(console.error).toHaveBeenCalledWith('[keystore] keychain read failed', expect.anything());
    expect(console.error).toHaveBeenCalledWith('[keystore] keychain persist failed', expect.anything());
  });

  it('keeps the legacy value when moving it into the keychain fails', async () => {
    window.__VELLIQ_HOST__ = {
      async invoke(command: string) {
        if (command === 'keychain_get') return null;
        throw 'keychain set: Secret Service: object locked';
      },
    };
    localStorage.setItem('velliq_master_key', phrase);
    const store = await loadKeyStore();
    await expect(store.getMasterKey()).rejects.toThrow(store.DESKTOP_KEY_STORE_MESSAGE);
    expect(localStorage.getItem('velliq_master_key')).toBe(phrase);
    expect(console.error).toHaveBeenCalledWith('[keystore] keychain migration failed', expect.anything());
  });

  // The read started with the page must answer the session restore once, and
  // never a key the store no longer holds (or fail to see one stored since).
  it.each([
    { name: 'taken once by the next read', between: 'none', expected: key, gets: 2 },
    { name: 'dropped by a delete in between', between: 'clear', expected: null, gets: 2 },
    { name: 'dropped by a write in between', between: 'store', expected: key, gets: 2, startEmpty: true },
    { name: 'dropped when nobody took it', between: 'discard', expected: key, gets: 2 },
  ])('a key read started with the page: $name', async ({ between, expected, gets, startEmpty }) => {
    const keychain = installFakeKeychain();
    if (!startEmpty) keychain.entries.set('velliq_master_key', phrase);
    const store = await loadKeyStore();
    // It tells only whether a key is stored, so start-up may open the database early.
    expect(await store.startReadingStoredKey()).toBe(!startEmpty);
    store.startReadingStoredKey(); // a second start does not read twice
    if (between === 'clear') await store.clearMasterKey();
    if (between === 'store') await store.storeMasterKey(key);
    if (between === 'discard') store.discardStartupKeyRead();
    expect(await store.getMasterKey()).toEqual(expected);
    if (between === 'none') expect(await store.getMasterKey()).toEqual(key); // a later read asks the keychain again
    expect(keychain.calls.filter((call) => call === 'keychain_get')).toHaveLength(gets);
  });

  it('a key read started with the page that fails counts as "no key" for the reader that takes it', async () => {
    installFakeKeychain({ reachable: false });
    const store = await loadKeyStore();
    expect(await store.startReadingStoredKey()).toBe(false); // the failure arrives before anyone takes it
    expect(await store.getMasterKey()).toBeNull();
    expect(console.error).toHaveBeenCalledWith('[keystore] keychain read failed', expect.anything());
  });

  it('refuses a stored text that is not a recovery phrase', async () => {
    const keychain = installFakeKeychain();
    keychain.entries.set('velliq_master_key', 'not a phrase');
    const store = await loadKeyStore();
    await expect(store.getMasterKey()).rejects.toThrow(/Invalid base64/);
  });
});

describe('key store in a page without IndexedDB', () => {
  it('finds nothing and refuses to store, with the browser message', async () => {
    const store = await loadKeyStore();
    expect(typeof indexedDB).toBe('undefined');
    expect(await store.getMasterKey()).toBeNull();
    await expect(store.storeMasterKey(key)).rejects.toThrow(store.BROWSER_KEY_STORE_MESSAGE);
  });
});
