import { useCallback, useEffect, useRef, useState } from 'react';
import { getAllTags, indexDirtyEntryTags } from '../../store/entries';
import { getTagOrderMap } from '../../store/settings/settingsSync';
import { buildTagTree, sortTagTree, type TagTreeNode } from '../../store/tags';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';

type TagIndexState = { tags: string[]; tree: TagTreeNode[]; loading: boolean };

function sameTree(a: TagTreeNode[], b: TagTreeNode[]): boolean {
  return (
    a.length === b.length &&
    a.every((node, i) => node.fullPath === b[i].fullPath && node.name === b[i].name && sameTree(node.children, b[i].children))
  );
}

/** The loaded index, or the previous state itself when the tags and their order are unchanged (so nothing draws again). */
function keepUnchanged(previous: TagIndexState, next: TagIndexState): TagIndexState {
  const sameTags = previous.tags.length === next.tags.length && previous.tags.every((tag, i) => tag === next.tags[i]);
  return sameTags && !previous.loading && sameTree(previous.tree, next.tree) ? previous : next;
}

/**
 * The tags of live entries and their tree in the chosen order. Entries whose
 * tag index is stale are re-indexed first (never two runs at once); a failed
 * load keeps the previous tree. Changes of stored entries and tags (the sync
 * and tag counters) are watched outside rendering, and a reload that finds
 * the same tags in the same order draws nothing.
 */
export function useTagIndex(): { tags: string[]; tree: TagTreeNode[]; loading: boolean; refreshTagIndex(): void } {
  const isDbReady = useAppState((s) => s.isDbReady);
  const masterKey = useSessionState((s) => s.masterKey);
  const mode = useAppState((s) => s.tagsSortMode);
  const [state, setState] = useState<TagIndexState>({ tags: [], tree: [], loading: true });
  const indexing = useRef(false);
  const latest = useRef(0);
  // Reloading is not state: a reload that finds the same tags draws nothing.
  const reload = useRef<() => void>(() => {});

  const refreshTagIndex = useCallback(() => reload.current(), []);

  useEffect(() => {
    if (!isDbReady || !masterKey) return;
    const reindex = () => {
      if (indexing.current) return;
      indexing.current = true;
      indexDirtyEntryTags(masterKey)
        .then((count) => {
          if (count > 0) refreshTagIndex();
        })
        .catch((error) => console.error('indexDirtyEntryTags failed:', error))
        .finally(() => {
          indexing.current = false;
        });
    };
    reindex();
    return useAppState.subscribe((now, before) => {
      if (now.syncVersion !== before.syncVersion) reindex();
    });
  }, [isDbReady, masterKey, refreshTagIndex]);

  useEffect(() => {
    if (!isDbReady) return;
    const load = () => {
      const run = ++latest.current;
      Promise.all([getAllTags(), getTagOrderMap()])
        .then(([tags, order]) => {
          if (run === latest.current)
            setState((s) => keepUnchanged(s, { tags, tree: sortTagTree(buildTagTree(tags), mode, order), loading: false }));
        })
        .catch((error) => {
          console.error('Failed to load tag index:', error);
          if (run === latest.current) setState((s) => (s.loading ? { ...s, loading: false } : s));
        });
    };
    reload.current = load;
    load();
    const stopWatching = useAppState.subscribe((now, before) => {
      if (now.syncVersion !== before.syncVersion || now.tagVersion !== before.tagVersion) load();
    });
    return () => {
      reload.current = () => {};
      stopWatching();
    };
  }, [isDbReady, mode]);

  return { ...state, refreshTagIndex };
}
