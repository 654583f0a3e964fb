/**
 * The first list page is read before the workspace's other start-up reads.
 *
 * The connection answers one statement at a time, in the order asked, and
 * when the database becomes ready the tag index, the tag tree and the trash
 * purge all ask in the same moment as the list. Whatever is queued first
 * delays the rows the user is waiting for, so once the page arms this gate,
 * those background reads wait until a list has asked for its first page (or
 * a short while, for a start that shows no list). Nothing they return changes,
 * only when they ask.
 */

// A start that shows no list (Settings, a section without one) lets the waiting reads go after this.
export const NO_LIST_RELEASE_MS = 400;

let armed = false;
let released = false;
let waiting: (() => void)[] = [];
let fallback: ReturnType<typeof setTimeout> | null = null;

function release(): void {
  if (released) return;
  released = true;
  if (fallback) clearTimeout(fallback);
  fallback = null;
  const callbacks = waiting;
  waiting = [];
  // A task later, so the list's read (a chain of promise steps) is queued on the connection first.
  if (callbacks.length) setTimeout(() => callbacks.forEach((callback) => callback()), 0);
}

/** Called once by the page at start-up: from then until the first list page is asked for, background reads wait. */
export function armFirstPageFirst(): void {
  if (!released) armed = true;
}

/** A list has asked for its first page: every waiting background read may go now, and later ones never wait. */
export function firstListPageAsked(): void {
  release();
}

/**
 * Resolves at once unless the gate is armed and no list has asked yet; then
 * when one has, or NO_LIST_RELEASE_MS after the first read began waiting.
 * Never rejects.
 */
export function afterFirstListPage(): Promise<void> {
  if (!armed || released) return Promise.resolve();
  fallback ??= setTimeout(release, NO_LIST_RELEASE_MS);
  return new Promise((resolve) => waiting.push(resolve));
}

/** Tests only: back to a fresh page's state. */
export function resetFirstPageFirst(): void {
  if (fallback) clearTimeout(fallback);
  armed = false;
  released = false;
  waiting = [];
  fallback = null;
}
