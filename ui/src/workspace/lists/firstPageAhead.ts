/**
 * The first page of the list a start will show, read while the workspace's
 * code is still loading and drawing, and handed to that list when it mounts.
 *
 * The list would send exactly these reads from its first effect, which runs
 * only after the workspace has been rendered and painted; read here, they
 * overlap that work, and a list that finds the answer already in takes it in
 * its first render. The answer is handed over once, only to a list with the
 * same reader key, and only while no statement that may change rows has been
 * queued since the reads were: such a write could have made it stale, and
 * the list then reads for itself.
 */
import { writesQueuedSoFar } from '../../store/database';
import type { EntryRow } from '../../store/entries';
import { markStartup, afterStartupMark } from '../../platform/startupTrace';
import type { PagedReader } from './listSources';

/** A first page as the list reads it: the rows at offset 0 and the list's total. */
export interface FirstPage {
  rows: EntryRow[];
  total: number;
}

/** A read made ahead: its answer once it has arrived. */
export interface PageReadAhead {
  key: string;
  answer: Promise<FirstPage>;
  /** The answer, once it has arrived; null before (or when the reads failed). */
  arrived: FirstPage | null;
}

interface Pending extends PageReadAhead {
  writesBefore: number;
}

// An answer no list took by then (the start showed another place, or none) is let go.
const UNTAKEN_DROP_MS = 15_000;

let pending: Pending | null = null;
let started = false;

function current(key: string): Pending | null {
  if (!pending) return null;
  if (writesQueuedSoFar() !== pending.writesBefore) {
    pending = null;
    return null;
  }
  return pending.key === key ? pending : null;
}

/**
 * Sends the first-page reads of `reader` now, once per page: later calls do
 * nothing. A failure is logged and leaves nothing to take, so the list reads
 * for itself.
 */
export function readFirstPageAhead(reader: PagedReader): void {
  if (started || !reader.enabled || !reader.readPage) return;
  started = true;
  const readPage = reader.readPage;
  const writesBefore = writesQueuedSoFar();
  markStartup('first list query sent');
  const answer = Promise.all([readPage(0), reader.count()]).then(([rows, total]) => {
    markStartup('first list rows read');
    const page = { rows, total };
    if (pending === read) read.arrived = page;
    return page;
  });
  const read: Pending = { key: reader.key, answer, arrived: null, writesBefore };
  pending = read;
  answer.catch((error) => {
    console.error('[lists] reading the first list page ahead failed', error);
    if (pending === read) pending = null;
  });
  afterStartupMark('first list page', UNTAKEN_DROP_MS, () => {
    if (pending === read) pending = null;
  });
}

/** The answer for a list with `key` if it has arrived and is still current, without taking it. */
export function arrivedFirstPage(key: string): FirstPage | null {
  return current(key)?.arrived ?? null;
}

/**
 * The read made ahead for a list with `key`, if it is still current; it is
 * taken, so it is handed over once. A read still under way is handed over
 * too: the list waits for it instead of asking again.
 */
export function takeFirstPageAhead(key: string): PageReadAhead | null {
  const read = current(key);
  if (read) {
    pending = null;
    markStartup('first list page handed over');
  }
  return read;
}

/** Tests only: back to a fresh page's state. */
export function resetFirstPageAhead(): void {
  pending = null;
  started = false;
}
