import { create, type StoreApi, type UseBoundStore } from 'zustand';
import type { DbConnection } from './connection';
import {
  PREFERENCE_NAMES,
  clampEditorFontSize,
  readLocalPreferences,
  type PreferenceName,
  type SyncedPreferences,
} from './settings/preferences';
import { persistPreference, readSyncedPreferences } from './settings/syncedPreferences';

export type SyncStatus = 'idle' | 'syncing' | 'conflict' | 'offline' | 'error';

/** Setters of the synced preferences: each stores locally, updates the state and marks the setting for sync. */
export interface PreferenceSetters {
  setEditorViewMode(value: SyncedPreferences['editorViewMode']): void;
  setShowLineNumbers(value: boolean): void;
  setEditorMaxWidth(value: SyncedPreferences['editorMaxWidth']): void;
  setEditorTextWrap(value: boolean): void;
  setEditorFontSize(value: number): void;
  setProductFontId(value: string): void;
  setEditorFontId(value: string): void;
  setMonoFontId(value: string): void;
  setNotesSortKey(value: SyncedPreferences['notesSortKey']): void;
  setNotesSortDir(value: SyncedPreferences['notesSortDir']): void;
  setTagsSortMode(value: SyncedPreferences['tagsSortMode']): void;
  setDateTimeFormat(value: string): void;
}

/**
 * The shared in-memory state below the screens: database readiness, sync
 * status, the change counters, transient interface flags and the synced
 * preferences. Session and key state live with the identity code; the shell's
 * application store shows both as one.
 */
export interface AppDataState extends SyncedPreferences, PreferenceSetters {
  isDbReady: boolean;
  dbError: string | null;
  syncStatus: SyncStatus;
  conflictCount: number;
  syncVersion: number;
  tagVersion: number;
  renamingEntryId: string | null;
  searchOpen: boolean;
  othersSheetOpen: boolean;

  setDbReady(ready: boolean): void;
  setDbError(error: string | null): void;
  setSyncStatus(status: SyncStatus): void;
  setConflictCount(count: number): void;
  bumpSyncVersion(): void;
  bumpTagVersion(): void;
  setRenamingEntryId(id: string | null): void;
  setSearchOpen(open: boolean): void;
  setOthersSheetOpen(open: boolean): void;
  /** Opens the local database; never throws (a failure lands in `dbError`). */
  initDb(): Promise<void>;
  /** Adopts valid synced preference values from `app_settings`; never throws. */
  hydrateSyncedSettings(): Promise<void>;
}

/** Where the state gets its database from; tests hand in their own. */
export interface AppStateDeps {
  openDatabase(): Promise<DbConnection>;
}

const SETTER_OF: { [K in PreferenceName]: keyof PreferenceSetters } = {
  editorViewMode: 'setEditorViewMode',
  showLineNumbers: 'setShowLineNumbers',
  editorMaxWidth: 'setEditorMaxWidth',
  editorTextWrap: 'setEditorTextWrap',
  editorFontSize: 'setEditorFontSize',
  productFontId: 'setProductFontId',
  editorFontId: 'setEditorFontId',
  monoFontId: 'setMonoFontId',
  notesSortKey: 'setNotesSortKey',
  notesSortDir: 'setNotesSortDir',
  tagsSortMode: 'setTagsSortMode',
  dateTimeFormat: 'setDateTimeFormat',
};

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Builds the shared state. The app uses the single `useAppState` below;
 * tests build their own with a database of their choosing.
 */
export function createAppState(deps: AppStateDeps): UseBoundStore<StoreApi<AppDataState>> {
  return create<AppDataState>()((set, get) => {
    function setPreference<K extends PreferenceName>(name: K, value: SyncedPreferences[K]): void {
      set({ [name]: value } as unknown as Partial<AppDataState>);
      persistPreference(deps.openDatabase(), name, value).catch((error) => {
        console.error(`Failed to persist setting ${name}:`, error);
      });
    }

    const preferenceSetters = Object.fromEntries(
      PREFERENCE_NAMES.map((name) => [
        SETTER_OF[name],
        name === 'editorFontSize'
          ? (value: number) => setPreference('editorFontSize', clampEditorFontSize(value))
          : (value: never) => setPreference(name, value),
      ]),
    ) as unknown as PreferenceSetters;

    return {
      isDbReady: false,
      dbError: null,
      syncStatus: 'idle',
      conflictCount: 0,
      syncVersion: 0,
      tagVersion: 0,
      renamingEntryId: null,
      searchOpen: false,
      othersSheetOpen: false,
      ...readLocalPreferences(),
      ...preferenceSetters,

      setDbReady: (ready) => set({ isDbReady: ready }),
      setDbError: (error) => set({ dbError: error }),
      setSyncStatus: (status) => set({ syncStatus: status }),
      setConflictCount: (count) => set({ conflictCount: count }),
      bumpSyncVersion: () => set((s) => ({ syncVersion: s.syncVersion + 1 })),
      bumpTagVersion: () => set((s) => ({ tagVersion: s.tagVersion + 1 })),
      setRenamingEntryId: (id) => set({ renamingEntryId: id }),
      setSearchOpen: (open) => set({ searchOpen: open }),
      setOthersSheetOpen: (open) => set({ othersSheetOpen: open }),

      initDb: async () => {
        set({ dbError: null });
        try {
          await deps.openDatabase();
        } catch (error) {
          const message = messageOf(error);
          console.error('SQLite init failed:', message);
          set({ dbError: message });
          return;
        }
        set({ isDbReady: true });
        void get().hydrateSyncedSettings();
      },

      hydrateSyncedSettings: async () => {
        try {
          const adopted = await readSyncedPreferences(await deps.openDatabase());
          // One update, so screens redraw once; adopting never marks anything dirty.
          if (Object.keys(adopted).length > 0) set(adopted);
        } catch (error) {
          console.error('Failed to hydrate synced settings from DB:', error);
        }
      },
    };
  });
}

/** The page's shared state, opening the one local database on demand. */
export const useAppState = createAppState({
  openDatabase: async () => (await import('./database')).getDb(),
});
