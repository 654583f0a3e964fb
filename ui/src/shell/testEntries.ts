import { createEntry, permanentlyDeleteEntry, softDeleteEntry, updateEntryContent } from '../store/entries';
import { useAppStore } from './appStore';

/**
 * Test builds only: writes entries through the repository with the held key
 * and announces each change the way the program's own writers do.
 */
export const testEntries = {
  async create(text: string, entryType: 'journal' | 'note' = 'note'): Promise<string> {
    const key = heldKey();
    const row = await createEntry(entryType === 'journal' ? new Date().toISOString() : null, entryType, key);
    await updateEntryContent(row.id, text, key);
    useAppStore.getState().bumpSyncVersion();
    return row.id;
  },
  async update(id: string, text: string): Promise<void> {
    await updateEntryContent(id, text, heldKey());
    useAppStore.getState().bumpSyncVersion();
  },
  async trash(id: string): Promise<void> {
    await softDeleteEntry(id);
    useAppStore.getState().bumpSyncVersion();
  },
  async deleteForever(id: string): Promise<void> {
    await permanentlyDeleteEntry(id);
    useAppStore.getState().bumpSyncVersion();
  },
};

function heldKey(): Uint8Array {
  const key = useAppStore.getState().masterKey;
  if (!key) throw new Error('no key held');
  return key;
}
