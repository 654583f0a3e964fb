// Local entries with unsynced changes whose remote row was deleted for good on
// another device. They are never dropped silently: the program installs a
// handler that asks the user whether to keep each as a new entry or discard
// it; without one (tests, tools) each is kept as a new entry.
import { readEntryContent } from '../store/cipher';
import { getEntryById } from '../store/entries/entryReads';
import { triggerSync } from '../store/entries/entryObservers';
import { discardLocalEntry, keepAsNewEntry } from '../store/entries/syncRows';
import { extractNoteTitle } from '../store/titles';
import { currentMasterKey } from './syncContext';

/** Decides what happens to entries deleted elsewhere that still hold unsynced changes here. */
export type OrphanedEntryHandler = (ids: string[]) => Promise<void> | void;

/** A yes/no question as the program's confirm service takes it; resolves true for the confirm button. */
export interface OrphanQuestion {
  title: string;
  message: string;
  confirmLabel: string;
  cancelLabel: string;
  destructive: boolean;
}

/** Asks the user; a dismissed question must resolve false. */
export type AskUser = (question: OrphanQuestion) => Promise<boolean>;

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

/** The question about one entry, named by its title when it can be read. */
export function orphanQuestion(title: string | null): OrphanQuestion {
  const name = title ? `“${title}”` : 'An entry';
  return {
    title: 'Deleted on another device',
    message: `${name} was deleted for good on another device, but this device has changes to it that were never synced. Keep it as a new entry, or discard it?`,
    confirmLabel: 'Discard',
    cancelLabel: 'Keep as new entry',
    destructive: true,
  };
}

async function titleOf(id: string): Promise<string | null> {
  const key = currentMasterKey();
  const row = await getEntryById(id);
  if (!row || !key) return null;
  try {
    return extractNoteTitle(readEntryContent(row, key)) || null;
  } catch {
    return null; // an unreadable text: the question names no title
  }
}

// Entries whose question is open, so a sync run meanwhile does not ask again;
// and the work of each, so callers (tests) can wait for the answers to land.
const asking = new Map<string, Promise<void>>();

async function askAbout(ask: AskUser, id: string): Promise<void> {
  const discard = await ask(orphanQuestion(await titleOf(id)));
  if (discard) {
    await discardLocalEntry(id);
  } else {
    await keepAsNewEntry(id);
    triggerSync();
  }
}

/**
 * A handler that asks about each entry whether to discard its unsynced
 * changes or keep it as a new entry (pushed again as an insert). It returns at
 * once, so a sync run never waits for the user; an entry whose question is
 * open is not asked about again. A dismissed question keeps the entry: an
 * answer never given destroys nothing.
 */
export function askAboutOrphanedEntries(ask: AskUser): OrphanedEntryHandler {
  return (ids) => {
    for (const id of ids) {
      if (asking.has(id)) continue;
      const work = askAbout(ask, id)
        .catch((error) => console.error('Orphaned entry handling failed:', id, error))
        .finally(() => asking.delete(id));
      asking.set(id, work);
    }
  };
}

/** Resolves once every open question about orphaned entries was answered and acted on. */
export async function orphanQuestionsSettled(): Promise<void> {
  while (asking.size > 0) await Promise.all([...asking.values()]);
}
