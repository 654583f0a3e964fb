/** The Web Lock that keeps a second tab of the site away from the database. */
export const TAB_LOCK_NAME = 'velliq-sqlite-lock';

/** How long a tab waits for the lock before giving up. */
export const TAB_LOCK_TIMEOUT_MS = 2500;

/** The message a tab shows when another tab holds the database. */
export const MULTI_TAB_ERROR = 'Velliq is already open in another tab. Please close the other tab and try again.';

/** A granted lock; `release` may be called any number of times. */
export interface TabLock {
  release(): void;
}

/**
 * Requests the exclusive single-tab lock. Resolves once it is granted and
 * keeps holding it until `release`; resolves null when the browser has no
 * Web Locks API (the page then goes on without a lock). Rejects with
 * MULTI_TAB_ERROR when the lock is not granted within the timeout.
 */
export function acquireTabLock(
  locks: LockManager | undefined = globalThis.navigator?.locks,
  timeoutMs: number = TAB_LOCK_TIMEOUT_MS,
): Promise<TabLock | null> {
  if (!locks) return Promise.resolve(null);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  let releaseHeld!: () => void;
  // The grant callback's promise is the lock's lifetime: it settles on release.
  const held = new Promise<void>((resolve) => (releaseHeld = resolve));
  return new Promise<TabLock>((resolve, reject) => {
    locks
      .request(TAB_LOCK_NAME, { mode: 'exclusive', signal: controller.signal }, () => {
        clearTimeout(timer);
        resolve({ release: () => releaseHeld() });
        return held;
      })
      .catch(() => {
        clearTimeout(timer);
        reject(new Error(MULTI_TAB_ERROR));
      });
  });
}
