import { create } from 'zustand';
import { asyncStorage, type AsyncKeyValueStorage } from '../../platform/asyncStorage';
import { alert } from '../../platform/confirmService';

/** Where this device keeps which of the two surfaces are shown. */
export const FEATURES_STORAGE_KEYS = { journal: '@velliq/featureJournalEnabled', notes: '@velliq/featureNotesEnabled' } as const;
const EARLIER_KEYS = { journal: '@marnox/featureJournalEnabled', notes: '@marnox/featureNotesEnabled' } as const;

/** Which surfaces the navigation offers; `loaded` turns true once the stored flags are read. */
export interface SurfacesState {
  journalEnabled: boolean;
  notesEnabled: boolean;
  loaded: boolean;
  setJournalEnabled(enabled: boolean): Promise<void>;
  setNotesEnabled(enabled: boolean): Promise<void>;
  load(): Promise<void>;
}

/**
 * Moves values from the earlier keys, then reads both flags ("false" is the
 * only off value). Both off would leave nothing to show, so Journal comes back.
 */
export async function readSurfaceFlags(storage: AsyncKeyValueStorage): Promise<{ journalEnabled: boolean; notesEnabled: boolean }> {
  for (const surface of ['journal', 'notes'] as const) {
    const earlier = await storage.getItem(EARLIER_KEYS[surface]);
    if (earlier === null) continue;
    if ((await storage.getItem(FEATURES_STORAGE_KEYS[surface])) === null) await storage.setItem(FEATURES_STORAGE_KEYS[surface], earlier);
    await storage.removeItem(EARLIER_KEYS[surface]);
  }
  const journal = (await storage.getItem(FEATURES_STORAGE_KEYS.journal)) !== 'false';
  const notes = (await storage.getItem(FEATURES_STORAGE_KEYS.notes)) !== 'false';
  if (!journal && !notes) {
    await storage.setItem(FEATURES_STORAGE_KEYS.journal, 'true');
    return { journalEnabled: true, notesEnabled: false };
  }
  return { journalEnabled: journal, notesEnabled: notes };
}

/** Builds a surfaces store over the given storage; the app uses `useSurfaces`. */
export function createSurfacesStore(storage: AsyncKeyValueStorage = asyncStorage) {
  return create<SurfacesState>()((set, get) => {
    async function setSurface(surface: 'journal' | 'notes', enabled: boolean): Promise<void> {
      const other = surface === 'journal' ? get().notesEnabled : get().journalEnabled;
      if (!enabled && !other) {
        await alert('At least one of Journal or Notes must be enabled.', { title: "Can't disable" });
        return;
      }
      set(surface === 'journal' ? { journalEnabled: enabled } : { notesEnabled: enabled });
      await storage
        .setItem(FEATURES_STORAGE_KEYS[surface], String(enabled))
        .catch((error) => console.warn('[surfaces] could not store', surface, error));
    }
    let loading: Promise<void> | null = null;
    return {
      journalEnabled: true,
      notesEnabled: true,
      loaded: false,
      setJournalEnabled: (enabled) => setSurface('journal', enabled),
      setNotesEnabled: (enabled) => setSurface('notes', enabled),
      load: () =>
        (loading ??= readSurfaceFlags(storage)
          .then((flags) => set({ ...flags, loaded: true }))
          .catch((error) => {
            console.warn('[surfaces] stored flags unreadable, showing both:', error);
            set({ loaded: true });
          })),
    };
  });
}

/** The page's surfaces store; the workspace loads it when it first mounts. */
export const useSurfaces = createSurfacesStore();
