/**
 * Keeps the master key on this device between runs. Inside the desktop
 * program the key goes into the operating system's keychain through the host
 * commands; in a browser it is wrapped under a non-extractable Web Crypto key
 * in IndexedDB. There is deliberately no weaker fallback: when neither store
 * works, nothing is stored and the caller shows the store's message.
 */
import { invoke, isNativeHost } from '../platform/hostBridge';
import { markStartup } from '../platform/startupTrace';
import { readWebStorage, removeWebStorage } from '../platform/webStorage';
import { deleteKeyFromIndexedDb, hasBrowserKeyStore, unwrapKeyFromIndexedDb, wrapKeyIntoIndexedDb } from './indexedDbKeyStore';
import { masterKeyToRecoveryPhrase, recoveryPhraseToMasterKey } from './recoveryPhrase';
import { wipeBytes } from './wipeBytes';

/** Keychain account of the key, and the legacy web storage key (read once, then emptied). */
export const KEYCHAIN_ACCOUNT = 'velliq_master_key';
export const LEGACY_WEB_STORAGE_KEY = 'velliq_master_key';

export const BROWSER_KEY_STORE_MESSAGE =
  "This browser cannot securely store your encryption key. Velliq needs IndexedDB and Web Crypto in a secure (HTTPS) context. Please try a regular (non-private) window in Chrome, Firefox, Safari, or Edge — or use the desktop app. We're sorry, but we won't operate on a device we can't keep safe.";

export const DESKTOP_KEY_STORE_MESSAGE =
  "Velliq could not reach this computer's OS keychain, so it cannot securely store your encryption key. On Linux, install and start a Secret Service provider (e.g. GNOME Keyring or KWallet) and restart Velliq. On macOS or Windows the keychain should be available by default — please report this as a bug. We're sorry, but we won't operate on a device we can't keep safe.";

async function writeKeychain(key: Uint8Array, failureLog: string): Promise<void> {
  try {
    await invoke('keychain_set', { account: KEYCHAIN_ACCOUNT, secret: masterKeyToRecoveryPhrase(key) });
  } catch (error) {
    console.error(failureLog, error);
    throw new Error(DESKTOP_KEY_STORE_MESSAGE);
  }
}

async function writeIndexedDb(key: Uint8Array, failureLog: string): Promise<void> {
  if (!hasBrowserKeyStore()) throw new Error(BROWSER_KEY_STORE_MESSAGE);
  try {
    await wrapKeyIntoIndexedDb(key);
  } catch (error) {
    console.error(failureLog, error);
    throw new Error(BROWSER_KEY_STORE_MESSAGE);
  }
}

/**
 * Stores the 32-byte key in this device's key store and empties the legacy
 * location. Throws an error whose message is meant for the user when the
 * store cannot be reached.
 */
export async function storeMasterKey(key: Uint8Array): Promise<void> {
  discardStartupKeyRead();
  if (isNativeHost) await writeKeychain(key, '[keystore] keychain persist failed');
  else await writeIndexedDb(key, '[keystore] IDB persist failed');
  removeWebStorage(LEGACY_WEB_STORAGE_KEY);
}

/**
 * Moves a key found in the legacy web storage location into the real store.
 * Resolves with the key, or null when there is no legacy value; throws the
 * user message when it cannot be moved, and leaves the legacy value in place
 * so that nothing is lost.
 */
async function migrateLegacyKey(write: (key: Uint8Array) => Promise<void>): Promise<Uint8Array | null> {
  const legacy = readWebStorage(LEGACY_WEB_STORAGE_KEY);
  if (legacy === null) return null;
  const key = recoveryPhraseToMasterKey(legacy);
  try {
    await write(key);
  } catch (error) {
    wipeBytes(key);
    throw error;
  }
  removeWebStorage(LEGACY_WEB_STORAGE_KEY);
  return key;
}

// The keychain read started with the page, waiting for the session restore to take it.
let startupRead: Promise<unknown> | null = null;

/**
 * Desktop only: starts reading the stored key at once, so the keychain round
 * trip overlaps the rest of start-up instead of following the session
 * restore. The next `getMasterKey` takes this answer; any key store write or
 * delete drops it, so a later read never sees a stale key. Resolves with
 * whether the keychain holds a key (never with the key itself); false in a
 * browser and when the keychain cannot be read. Never rejects.
 */
export function startReadingStoredKey(): Promise<boolean> {
  if (!isNativeHost) return Promise.resolve(false);
  startupRead ??= invoke('keychain_get', { account: KEYCHAIN_ACCOUNT });
  // A failure is handled by the reader that takes the answer; here it only means "no key".
  return startupRead.then(
    (stored) => typeof stored === 'string' && stored !== '',
    () => false,
  );
}

/** Drops a start-up read nobody took (no session to restore a key for): the page keeps no copy of the key text. */
export function discardStartupKeyRead(): void {
  startupRead = null;
}

async function readKeychain(): Promise<Uint8Array | null> {
  let stored: unknown;
  const pending = startupRead ?? invoke('keychain_get', { account: KEYCHAIN_ACCOUNT });
  startupRead = null;
  try {
    stored = await pending;
  } catch (error) {
    // An unreachable keychain counts as "no key": the user is asked again.
    console.error('[keystore] keychain read failed', error);
    return null;
  }
  markStartup('key restored');
  if (typeof stored === 'string' && stored !== '') return recoveryPhraseToMasterKey(stored);
  return migrateLegacyKey((key) => writeKeychain(key, '[keystore] keychain migration failed'));
}

async function readIndexedDb(): Promise<Uint8Array | null> {
  if (!hasBrowserKeyStore()) return null;
  try {
    const key = await unwrapKeyFromIndexedDb();
    if (key) return key;
  } catch (error) {
    console.error('[keystore] IDB read failed', error);
  }
  return migrateLegacyKey((key) => writeIndexedDb(key, '[keystore] IDB migration failed'));
}

/**
 * Loads the stored key: 32 bytes, or null when nothing is stored or the store
 * cannot be read. Throws only when a legacy value cannot be moved into the
 * store or the stored text is not a valid recovery phrase.
 */
export function getMasterKey(): Promise<Uint8Array | null> {
  return isNativeHost ? readKeychain() : readIndexedDb();
}

/**
 * Removes the stored key and the legacy value. On the desktop a failed
 * keychain delete reaches the caller (the key may still be stored); in a
 * browser a failed delete is logged and otherwise ignored.
 */
export async function clearMasterKey(): Promise<void> {
  discardStartupKeyRead();
  if (isNativeHost) {
    await invoke('keychain_delete', { account: KEYCHAIN_ACCOUNT });
  } else if (hasBrowserKeyStore()) {
    try {
      await deleteKeyFromIndexedDb();
    } catch (error) {
      console.error('[keystore] IDB delete failed', error);
    }
  }
  removeWebStorage(LEGACY_WEB_STORAGE_KEY);
}
