import { create } from 'zustand';
import type { NavigateFunction } from 'react-router';
import { useAppStore } from './appStore';
import type { AuthView, UseAuthView } from './authView';
import { emitToast } from './toastBus';
import { confirm } from './confirmService';
import { copyText } from '../platform/clipboard';
import { saveFile } from '../platform/downloads';
import { setSetting } from '../store/settings/settingsRows';
import { mountTestContextMenu } from './testContextMenu';
import { testEntries } from './testEntries';
import { searchIndex, type SearchIndexStatus } from '../workspace/search/searchIndex';

/**
 * Test builds only (vite build --mode test): lets browser tests set the
 * session view and the held key that the route gate reads, and reach the
 * shell's services. The shipped build never includes this module.
 */
const useSeamAuth = create<AuthView>(() => ({ session: null, loading: false }));

/** The session view driven by the test hook. */
export const useTestAuthView: UseAuthView = () => useSeamAuth();

interface TestHook {
  setSession(userId: string | null): void;
  setLoading(loading: boolean): void;
  setMasterKey(hold: boolean): void;
  emitToast: typeof emitToast;
  confirm: typeof confirm;
  copyText: typeof copyText;
  saveFile: typeof saveFile;
  navigate(path: string): void;
  state(): Record<string, unknown>;
  /** The entry repository on the page's own database, for seeding and reading back. */
  repository(): Promise<typeof import('../store/entries')>;
  /** The page's own database connection, for placing rows with chosen timestamps. */
  database(): Promise<import('../store/connection').DbConnection>;
  /** The held master key (test builds only), for repository calls that seal text. */
  heldKey(): Uint8Array | null;
  /** Raises the change counters, as any change of stored entries does. */
  bump(): void;
  /** Writes an `app_settings` row straight into the local database (as a pull would). */
  writeSettingRow(key: string, value: string): Promise<void>;
  /** Runs one statement on the local database (benchmarks seed rows with it). */
  runSql(sql: string): Promise<void>;
  /** Every `app_settings` row with its sync status. */
  readSettingRows(): Promise<{ key: string; value: string; sync_status: string }[]>;
  /** Opens a two-item context menu at the point; resolves with its placed box. */
  openContextMenu(x: number, y: number): Promise<{ left: number; top: number; right: number; bottom: number }>;
  entries: typeof testEntries;
  searchStatus(): SearchIndexStatus;
  openOthersSheet(): void;
}

declare global {
  interface Window {
    __velliqTest?: TestHook;
  }
}

/** Exposes `window.__velliqTest`; `navigate` becomes usable once the router has mounted. */
export function installTestSeam(navigateRef: { current: NavigateFunction | null }): void {
  window.__velliqTest = {
    setSession: (userId) => {
      useSeamAuth.setState({ session: userId ? { user: { id: userId } } : null });
      useAppStore.getState().setAuth(userId !== null, userId);
    },
    setLoading: (loading) => useSeamAuth.setState({ loading }),
    setMasterKey: (hold) => useAppStore.getState().setMasterKey(hold ? new Uint8Array(32).fill(1) : null),
    emitToast,
    confirm,
    copyText,
    saveFile,
    navigate: (path) => navigateRef.current?.(path),
    repository: () => import('../store/entries'),
    database: () => import('../store/database').then((m) => m.getDb()),
    heldKey: () => useAppStore.getState().masterKey,
    bump: () => {
      useAppStore.getState().bumpSyncVersion();
      useAppStore.getState().bumpTagVersion();
    },
    writeSettingRow: async (key, value) => setSetting(await (await import('../store/database')).getDb(), key, value),
    runSql: async (sql) => void (await (await import('../store/database')).getDb()).runAsync(sql),
    readSettingRows: async () =>
      (await (await import('../store/database')).getDb()).getAllAsync<{ key: string; value: string; sync_status: string }>(
        'SELECT key, value, sync_status FROM app_settings ORDER BY key',
      ),
    openContextMenu: mountTestContextMenu,
    entries: testEntries,
    searchStatus: () => searchIndex.getStatus(),
    openOthersSheet: () => useAppStore.getState().setOthersSheetOpen(true),
    state: () => {
      const { masterKey, ...rest } = useAppStore.getState();
      return { ...rest, masterKey: masterKey ? masterKey.length : null };
    },
  };
}
