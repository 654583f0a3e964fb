/**
 * Start-up milestones of the page (script start, libsodium ready, database
 * open, migrations checked, key restored, workspace code loaded, the first
 * list query sent / rows read / rows opened, first list page), kept as user
 * timing marks "velliq:NAME" so a trace or the start-up benchmark can read
 * them, and as the moment work deferred past start-up may begin
 * (afterStartupMark). Marking is cheap and silent; nothing is printed here.
 */
const PREFIX = 'velliq:';

// Callbacks waiting for a milestone (afterStartupMark), by name.
const waiting = new Map<string, Set<() => void>>();
const reached = new Set<string>();

/** Marks `name` the first time only: later starts of the same step (a reopen, a retry) are not start-up. */
export function markStartup(name: string): void {
  if (reached.has(name)) return;
  reached.add(name);
  if (typeof performance !== 'undefined' && typeof performance.mark === 'function') {
    if (performance.getEntriesByName(PREFIX + name, 'mark').length === 0) performance.mark(PREFIX + name);
  }
  const callbacks = waiting.get(name);
  waiting.delete(name);
  callbacks?.forEach((callback) => callback());
}

/**
 * Calls `then` once, as soon as milestone `name` has been marked (in a later
 * task when it already has been), or after `latestMs` when it never comes
 * (a start that shows no list). Returns the cancel, which makes sure `then`
 * is not called.
 */
export function afterStartupMark(name: string, latestMs: number, then: () => void): () => void {
  let done = false;
  const callbacks = waiting.get(name) ?? new Set<() => void>();
  const fire = () => {
    if (done) return;
    cancel();
    then();
  };
  const timer = setTimeout(fire, reached.has(name) ? 0 : latestMs);
  function cancel() {
    done = true;
    clearTimeout(timer);
    callbacks.delete(fire);
  }
  if (!reached.has(name)) {
    callbacks.add(fire);
    waiting.set(name, callbacks);
  }
  return cancel;
}

/** Every milestone so far, in milliseconds since the page's navigation started, in order. */
export function startupMarks(): Record<string, number> {
  if (typeof performance === 'undefined' || typeof performance.getEntriesByType !== 'function') return {};
  const marks: Record<string, number> = {};
  for (const mark of performance.getEntriesByType('mark'))
    if (mark.name.startsWith(PREFIX)) marks[mark.name.slice(PREFIX.length)] = Math.round(mark.startTime * 10) / 10;
  return marks;
}
