import { useCallback, useEffect } from 'react';
import { useAppStore } from './appStore';
import { SearchPalette } from '../workspace/search/SearchPalette';
import { OthersSheet } from '../workspace/search/OthersSheet';
import { searchIndex } from '../workspace/search/searchIndex';

/** Keeps the search index following the store (refresh on changes, clear when the key or session goes). */
export function useSearchIndexWatch(): void {
  useEffect(() => searchIndex.watch(useAppStore), []);
}

/** The root's last two overlays: the search palette and the narrow windows' "More" sheet. */
export function SearchOverlays() {
  const searchOpen = useAppStore((s) => s.searchOpen);
  const othersSheetOpen = useAppStore((s) => s.othersSheetOpen);
  const masterKey = useAppStore((s) => s.masterKey);
  const isDbReady = useAppStore((s) => s.isDbReady);
  const syncVersion = useAppStore((s) => s.syncVersion);
  const closeSearch = useCallback(() => useAppStore.getState().setSearchOpen(false), []);
  const closeSheet = useCallback(() => useAppStore.getState().setOthersSheetOpen(false), []);
  const searchFromSheet = useCallback(() => useAppStore.getState().setSearchOpen(true), []);
  return (
    <>
      <SearchPalette open={searchOpen} onClose={closeSearch} masterKey={masterKey} dbReady={isDbReady} syncVersion={syncVersion} />
      <OthersSheet open={othersSheetOpen} onClose={closeSheet} onSearch={searchFromSheet} />
    </>
  );
}
