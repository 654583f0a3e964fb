/**
 * Synchronous web storage (the page's localStorage) that never throws: a
 * storage that is missing, full or refused reads as "no value" and a failed
 * write is dropped. Preferences and shell state tolerate both.
 */

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    // Reading `localStorage` itself throws when the page may not use storage.
    return null;
  }
}

/** The stored text, or null when absent or when storage cannot be read. */
export function readWebStorage(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores the text; returns false (and changes nothing) when storage refuses. */
export function writeWebStorage(key: string, value: string): boolean {
  try {
    const s = storage();
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** Removes the key; a storage failure is ignored. */
export function removeWebStorage(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // nothing to undo
  }
}
