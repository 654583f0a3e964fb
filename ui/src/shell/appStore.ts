import { create, type StoreApi, type UseBoundStore } from 'zustand';
import type { DbConnection } from '../store/connection';
import {
  PREFERENCE_NAMES,
  clampEditorFontSize,
  formatPreference,
  localPreferenceKey,
  parsePreference,
  readLocalPreferences,
  type PreferenceName,
  type SyncedPreferences,
} from './preferences';
import { writeWebStorage } from '../platform/webStorage';

export type SyncStatus = 'idle' | 'syncing' | 'conflict' | 'offline' | 'error';

/** Setters of the synced preferences: each stores locally, updates the store and marks the setting for sync. */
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

/** The one process-wide state of the interface layer. */
export interface AppState extends SyncedPreferences, PreferenceSetters {
  isDbReady: boolean;
  dbError: string | null;
  syncStatus: SyncStatus;
  conflictCount: number;
  isAuthenticated: boolean;
  userId: string | null;
  /** The one in-memory copy of the 32-byte master key. */
  masterKey: Uint8Array | null;
  hasMasterKey: boolean;
  syncVersion: number;
  tagVersion: number;
  renamingEntryId: string | null;
  searchOpen: boolean;
  othersSheetOpen: boolean;

  setDbReady(ready: boolean): void;
  setDbError(error: string | null): void;
  setSyncStatus(status: SyncStatus): void;
  setConflictCount(count: number): void;
  setAuth(signedIn: boolean, userId: string | null): void;
  /** Holds a new key (or none); the bytes of a different, previously held key are zeroed first. */
  setMasterKey(key: Uint8Array | null): void;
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

/** Where the store gets its database from; tests hand in their own. */
export interface AppStoreDeps {
  openDatabase(): Promise<DbConnection>;
}

const SETTER_OF: { [K in PreferenceName]: string } = {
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
 * Builds an application store. The app uses the single `useAppStore` below;
 * tests build their own with a database of their choosing.
 */
export function createAppStore(deps: AppStoreDeps): UseBoundStore<StoreApi<AppState>> {
  return create<AppState>()((set, get) => {
    /** Upserts a user-changed setting as "dirty" so the sync engine sends it. */
    async function persistSetting(key: PreferenceName, value: string): Promise<void> {
      const db = await deps.openDatabase();
      await db.runAsync(
        `INSERT INTO app_settings (key, value, updated_at, sync_status) VALUES (?, ?, ?, 'dirty')
         ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at, sync_status = 'dirty'`,
        key,
        value,
        new Date().toISOString(),
      );
    }

    function setPreference<K extends PreferenceName>(name: K, value: SyncedPreferences[K]): void {
      const text = formatPreference(name, value);
      writeWebStorage(localPreferenceKey(name), text);
      set({ [name]: value } as unknown as Partial<AppState>);
      persistSetting(name, text).catch((error) => {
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
      isAuthenticated: false,
      userId: null,
      masterKey: null,
      hasMasterKey: false,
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
      setAuth: (signedIn, userId) => set({ isAuthenticated: signedIn, userId }),
      setMasterKey: (key) => {
        const held = get().masterKey;
        // The same array handed in again must survive; any other held key is
        // overwritten before it is dropped so no copy lingers in memory.
        if (held && held !== key) held.fill(0);
        set({ masterKey: key, hasMasterKey: key !== null });
      },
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
          const db = await deps.openDatabase();
          const rows = await db.getAllAsync<{ key: string; value: string }>(
            `SELECT key, value FROM app_settings WHERE key IN (${PREFERENCE_NAMES.map(() => '?').join(', ')})`,
            PREFERENCE_NAMES,
          );
          const adopted: Partial<Record<PreferenceName, unknown>> = {};
          for (const row of rows) {
            const name = row.key as PreferenceName;
            const value = parsePreference(name, row.value);
            if (value === undefined) continue;
            writeWebStorage(localPreferenceKey(name), formatPreference(name, value));
            adopted[name] = value;
          }
          // One update, so screens redraw once; adopting never marks anything dirty.
          if (Object.keys(adopted).length > 0) set(adopted as Partial<AppState>);
        } catch (error) {
          console.error('Failed to hydrate synced settings from DB:', error);
        }
      },
    };
  });
}

/** The application store every screen and service reads. */
export const useAppStore = createAppStore({
  openDatabase: async () => (await import('../store/database')).getDb(),
});
