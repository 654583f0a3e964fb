import { create } from 'zustand';
import type { NavigateFunction } from 'react-router';
import { useAppStore } from './appStore';
import type { AuthView, UseAuthView } from './authView';
import { emitToast } from './toastBus';
import { confirm } from './confirmService';
import { copyText } from '../platform/clipboard';
import { saveFile } from '../platform/downloads';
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
    entries: testEntries,
    searchStatus: () => searchIndex.getStatus(),
    openOthersSheet: () => useAppStore.getState().setOthersSheetOpen(true),
    state: () => {
      const { masterKey, ...rest } = useAppStore.getState();
      return { ...rest, masterKey: masterKey ? masterKey.length : null };
    },
  };
}
