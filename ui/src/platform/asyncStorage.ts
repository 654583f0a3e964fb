/**
 * The asynchronous key-value storage used for device-only choices (theme,
 * visible surfaces) and the backend client's session. In the web view and in
 * a browser it is backed by web storage; the promise form lets callers treat
 * a failure as a rejected promise they may ignore.
 */

function storage(): Storage {
  if (typeof localStorage === 'undefined') throw new Error('storage unavailable');
  return localStorage;
}

/** Asynchronous key-value storage with the three operations every caller uses. */
export interface AsyncKeyValueStorage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

/**
 * The page's one asynchronous storage. Each operation settles after the
 * current task, rejecting when the underlying storage refuses.
 */
export const asyncStorage: AsyncKeyValueStorage = {
  async getItem(key) {
    return storage().getItem(key);
  },
  async setItem(key, value) {
    storage().setItem(key, value);
  },
  async removeItem(key) {
    storage().removeItem(key);
  },
};
