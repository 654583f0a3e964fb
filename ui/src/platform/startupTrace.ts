/**
 * Start-up milestones of the page (script start, libsodium ready, database
 * open, migrations checked, key restored, first list page), kept as user
 * timing marks "velliq:NAME" so a trace or the start-up benchmark can read
 * them. Marking is cheap and silent; nothing is printed here.
 */
const PREFIX = 'velliq:';

/** Marks `name` the first time only: later starts of the same step (a reopen, a retry) are not start-up. */
export function markStartup(name: string): void {
  if (typeof performance === 'undefined' || typeof performance.mark !== 'function') return;
  if (performance.getEntriesByName(PREFIX + name, 'mark').length > 0) return;
  performance.mark(PREFIX + name);
}

/** Every milestone so far, in milliseconds since the page's navigation started, in order. */
export function startupMarks(): Record<string, number> {
  if (typeof performance === 'undefined' || typeof performance.getEntriesByType !== 'function') return {};
  const marks: Record<string, number> = {};
  for (const mark of performance.getEntriesByType('mark'))
    if (mark.name.startsWith(PREFIX)) marks[mark.name.slice(PREFIX.length)] = Math.round(mark.startTime * 10) / 10;
  return marks;
}
