// Work the user asked for and is watching (an entry being opened) goes ahead
// of work the program does on its own (warming the editor up, building the
// search index). Foreground work holds background work back while it runs;
// background work asks before each of its short slices whether anyone is
// waiting, and waits until no one is.

// A hold that was never released must not stop background work for good: it
// lapses after this long, far longer than any open takes.
const HOLD_LAPSES_MS = 3000;

let holds = 0;
let waiters: (() => void)[] = [];

function wakeWaiters(): void {
  if (holds > 0) return;
  const woken = waiters;
  waiters = [];
  for (const wake of woken) wake();
}

/**
 * Marks that the user is waiting for work under way; returns its release,
 * which may be called more than once. Background work that asks
 * `whenUserNotWaiting` waits until every hold is released or has lapsed.
 */
export function holdBackgroundWork(): () => void {
  holds++;
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    clearTimeout(lapse);
    holds--;
    wakeWaiters();
  };
  const lapse = setTimeout(release, HOLD_LAPSES_MS);
  return release;
}

/** True while some foreground work holds background work back. */
export function isUserWaiting(): boolean {
  return holds > 0;
}

/** Resolves at once when no one is waiting, otherwise once the last hold is released (or has lapsed). Never rejects. */
export function whenUserNotWaiting(): Promise<void> {
  if (holds === 0) return Promise.resolve();
  return new Promise((resolve) => waiters.push(resolve));
}
