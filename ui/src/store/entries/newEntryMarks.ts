const marked = new Set<string>();

/** Remembers that this entry was just created for the user to write in. */
export function markNewEntry(id: string): void {
  marked.add(id);
}

/** True exactly once after `markNewEntry` for that id; false otherwise. */
export function consumeNewEntry(id: string): boolean {
  return marked.delete(id);
}
