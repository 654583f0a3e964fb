import { useCallback, useEffect, useRef, useState } from 'react';
import { getAllTags, indexDirtyEntryTags } from '../../store/entries';
import { getTagOrderMap } from '../../store/settings/settingsSync';
import { buildTagTree, sortTagTree, type TagTreeNode } from '../../store/tags';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';

/**
 * The tags of live entries and their tree in the chosen order. Entries whose
 * tag index is stale are re-indexed first (never two runs at once); a failed
 * load keeps the previous tree.
 */
export function useTagIndex(): { tags: string[]; tree: TagTreeNode[]; loading: boolean; refreshTagIndex(): void } {
  const isDbReady = useAppState((s) => s.isDbReady);
  const masterKey = useSessionState((s) => s.masterKey);
  const syncVersion = useAppState((s) => s.syncVersion);
  const tagVersion = useAppState((s) => s.tagVersion);
  const mode = useAppState((s) => s.tagsSortMode);
  const [state, setState] = useState({ tags: [] as string[], tree: [] as TagTreeNode[], loading: true });
  const [reloads, setReloads] = useState(0);
  const indexing = useRef(false);
  const latest = useRef(0);

  const refreshTagIndex = useCallback(() => setReloads((n) => n + 1), []);

  useEffect(() => {
    if (!isDbReady || !masterKey || indexing.current) return;
    indexing.current = true;
    indexDirtyEntryTags(masterKey)
      .then((count) => {
        if (count > 0) refreshTagIndex();
      })
      .catch((error) => console.error('indexDirtyEntryTags failed:', error))
      .finally(() => {
        indexing.current = false;
      });
  }, [isDbReady, masterKey, syncVersion, refreshTagIndex]);

  useEffect(() => {
    if (!isDbReady) return;
    const run = ++latest.current;
    Promise.all([getAllTags(), getTagOrderMap()])
      .then(([tags, order]) => {
        if (run === latest.current) setState({ tags, tree: sortTagTree(buildTagTree(tags), mode, order), loading: false });
      })
      .catch((error) => {
        console.error('Failed to load tag index:', error);
        if (run === latest.current) setState((s) => ({ ...s, loading: false }));
      });
  }, [isDbReady, mode, syncVersion, tagVersion, reloads]);

  return { ...state, refreshTagIndex };
}
