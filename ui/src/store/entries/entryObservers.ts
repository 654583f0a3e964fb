import type { EntryRow } from './entryRow';

/** What an open editor registers for its entry so the sync engine can reach it. */
export interface EntryObserver {
  /** Writes any edit still waiting for its save timer. */
  flushPending(): Promise<void> | void;
  /** True while such an edit exists. */
  isPending(): boolean;
  /** Replaces the editor's record and text with a version the sync engine has just stored. */
  applyRemote(entry: EntryRow): Promise<void> | void;
}

const observersById = new Map<string, Set<EntryObserver>>();
let syncTrigger: (() => unknown) | null = null;

/**
 * Adds an observer for an entry (several may watch one id). The returned
 * function removes exactly this registration; calling it twice is harmless.
 */
export function registerEntryObserver(id: string, observer: EntryObserver): () => void {
  let set = observersById.get(id);
  if (!set) observersById.set(id, (set = new Set()));
  set.add(observer);
  return () => {
    const current = observersById.get(id);
    if (!current) return;
    current.delete(observer);
    if (current.size === 0) observersById.delete(id);
  };
}

/**
 * Asks every registered observer to write its waiting edit, all at once, and
 * resolves when all have finished. One observer's failure never stops the others
 * and never rejects the whole.
 */
export async function flushAllPending(): Promise<void> {
  const flushes: Promise<unknown>[] = [];
  for (const set of observersById.values()) {
    for (const observer of set) {
      try {
        flushes.push(Promise.resolve(observer.flushPending()));
      } catch (error) {
        flushes.push(Promise.reject(error));
      }
    }
  }
  await Promise.allSettled(flushes);
}

/** True when any observer of the entry has an edit waiting to be saved. */
export function hasPendingForEntry(id: string): boolean {
  for (const observer of observersById.get(id) ?? []) {
    if (observer.isPending()) return true;
  }
  return false;
}

/**
 * Hands a newly stored version to every observer of that entry. An observer
 * that throws is logged and the others still receive it.
 */
export function notifyRemoteApplied(id: string, entry: EntryRow): void {
  for (const observer of [...(observersById.get(id) ?? [])]) {
    try {
      const result = observer.applyRemote(entry);
      if (result && typeof (result as Promise<void>).catch === 'function') {
        (result as Promise<void>).catch((error) => console.error('applyRemote observer failed:', error));
      }
    } catch (error) {
      console.error('applyRemote observer failed:', error);
    }
  }
}

/** Puts the sync-now function into the single trigger slot, or empties it with null. */
export function setSyncTrigger(trigger: (() => unknown) | null): void {
  syncTrigger = trigger;
}

/** Starts a sync through the registered trigger; does nothing when the slot is empty. */
export function triggerSync(): void {
  syncTrigger?.();
}
