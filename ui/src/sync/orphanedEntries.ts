// Local entries with unsynced changes whose remote row was deleted for good on
// another device. They are never dropped silently: by default each is kept as
// a new entry (pushed again as an insert), and the program may install a
// handler that asks the user instead.
import { keepAsNewEntry } from '../store/entries/syncRows';

/** Decides what happens to entries deleted elsewhere that still hold unsynced changes here. */
export type OrphanedEntryHandler = (ids: string[]) => Promise<void> | void;

async function keepAll(ids: string[]): Promise<void> {
  for (const id of ids) await keepAsNewEntry(id);
}

let handler: OrphanedEntryHandler = keepAll;

/** Installs the handler (null restores the default: keep each as a new entry). */
export function setOrphanedEntryHandler(next: OrphanedEntryHandler | null): void {
  handler = next ?? keepAll;
}

/** Hands entries deleted elsewhere to the handler; a failing handler is logged, never thrown. */
export async function offerOrphanedEntries(ids: string[]): Promise<void> {
  if (ids.length === 0) return;
  try {
    await handler(ids);
  } catch (error) {
    console.error('Orphaned entry handling failed:', error);
  }
}
