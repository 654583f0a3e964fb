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
import { testEntries as searchTestEntries } from './testEntries';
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
  /** Entry writes as the search tests make them. */
  searchEntries: typeof searchTestEntries;
  searchStatus(): SearchIndexStatus;
  openOthersSheet(): void;
  entries: TestEntries;
}

/** Entry helpers for browser tests, sealed with the held key. */
interface TestEntries {
  /** Creates an entry (optionally with a text) and returns its id; `markNew` marks it as just created. */
  create(type: 'note' | 'journal', options?: { date?: string | null; text?: string; markNew?: boolean }): Promise<string>;
  /** The stored row and its decrypted text (null text when it cannot be decrypted). */
  read(id: string): Promise<{ row: Record<string, unknown> | null; text: string | null }>;
  /** Writes a text as the editing session does (seal, store, tag index, counters raised); resolves with the milliseconds taken. */
  save(id: string, text: string): Promise<number>;
  /** Runs SQL on the local database. */
  sql(method: 'execAsync' | 'runAsync' | 'getFirstAsync' | 'getAllAsync', sql: string, values?: unknown[]): Promise<unknown>;
}

function heldKey(): Uint8Array {
  const key = useAppStore.getState().masterKey;
  if (!key) throw new Error('no key held');
  return key;
}

const testEntries: TestEntries = {
  async create(type, { date = null, text, markNew = false } = {}) {
    const repo = await import('../store/entries');
    const row = await repo.createEntry(date, type, heldKey());
    if (text !== undefined) await repo.updateEntryContent(row.id, text, heldKey());
    if (markNew) repo.markNewEntry(row.id);
    useAppStore.getState().bumpSyncVersion();
    return row.id;
  },
  async read(id) {
    const repo = await import('../store/entries');
    await (await import('../store/cipher')).loadCipher();
    const row = await repo.getEntryById(id);
    if (!row) return { row: null, text: null };
    try {
      return { row: { ...row }, text: repo.readEntryContent(row, heldKey()) };
    } catch {
      return { row: { ...row }, text: null };
    }
  },
  async save(id, text) {
    const repo = await import('../store/entries');
    const { extractTags } = await import('../store/tags');
    const started = performance.now();
    await repo.saveEntryText(id, text, extractTags(text), heldKey());
    const ms = performance.now() - started;
    useAppStore.getState().bumpTagVersion();
    useAppStore.getState().bumpSyncVersion();
    return ms;
  },
  async sql(method, sql, values = []) {
    const db = await (await import('../store/database')).getDb();
    return method === 'execAsync' ? db.execAsync(sql) : db[method](sql, values as never);
  },
};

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
    searchEntries: searchTestEntries,
    searchStatus: () => searchIndex.getStatus(),
    openOthersSheet: () => useAppStore.getState().setOthersSheetOpen(true),
    entries: testEntries,
    state: () => {
      const { masterKey, ...rest } = useAppStore.getState();
      return { ...rest, masterKey: masterKey ? masterKey.length : null };
    },
  };
}
