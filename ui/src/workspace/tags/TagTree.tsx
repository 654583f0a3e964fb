import { useState } from 'react';
import { ArrowDown, ArrowUp, ChevronDown, ChevronRight, SquarePen, Trash2 } from 'lucide-react';
import { deleteTag, getEntryCountForTag } from '../../store/entries';
import { setTagOrder } from '../../store/settings/settingsSync';
import type { TagTreeNode } from '../../store/tags';
import { confirm } from '../../shell/confirmService';
import { emitToast } from '../../shell/toastBus';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';
import { ContextMenu, useContextMenu } from '../layout/ContextMenu';
import type { ContextMenuItem as MenuItem } from '../layout/ContextMenu';
import { useNavSelection, useNavStore } from '../lists/workspaceSeams';
import { movedSiblings, siblingPlace } from './tagMoves';
import { TagRenameDialog } from './TagRenameDialog';

/** Asks, then removes the tag from every entry; the entries stay. */
export async function deleteTagWithConfirmation(path: string): Promise<void> {
  const yes = await confirm({
    title: `Delete tag #${path}?`,
    message: 'This removes the tag from every note that uses it. The notes themselves are kept.',
    confirmLabel: 'Delete tag',
    destructive: true,
  });
  if (!yes) return;
  const key = useSessionState.getState().masterKey;
  try {
    if (!key) throw new Error('The master key is not loaded.');
    await deleteTag(path, key);
    const store = useAppState.getState();
    store.bumpTagVersion();
    store.bumpSyncVersion();
    emitToast({ type: 'success', message: `Deleted tag #${path}`, dedupeKey: 'tag-delete' });
  } catch (error) {
    emitToast({ type: 'error', message: error instanceof Error ? error.message : String(error), dedupeKey: 'tag-delete-err' });
  }
}

/** Moves a tag one place among its displayed siblings and stores the whole sibling order. */
export async function moveTag(tree: readonly TagTreeNode[], path: string, step: -1 | 1): Promise<void> {
  const moved = movedSiblings(tree, path, step);
  if (!moved) return;
  try {
    await setTagOrder(moved.parent, moved.names);
    useAppState.getState().bumpTagVersion();
  } catch (error) {
    console.error('setTagOrder failed:', error);
  }
}

/**
 * The tag tree under "Notes": rows indented by level, chevrons for folders,
 * the selected tag highlighted; pressing a label filters the notes by that
 * tag and every tag below it; right-click opens the tag menu.
 */
export function TagTree({ tree }: { tree: TagTreeNode[] }) {
  const nav = useNavSelection();
  const expanded = useNavStore((s) => s.expandedTags);
  const toggle = useNavStore((s) => s.toggleTagExpanded);
  const custom = useAppState((s) => s.tagsSortMode) === 'custom';
  const menu = useContextMenu();
  const [menuPath, setMenuPath] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<{ path: string; count: number } | null>(null);

  async function startRename(path: string) {
    let count = 0;
    try {
      count = await getEntryCountForTag(path);
    } catch (error) {
      console.error('Tag count failed:', error);
    }
    setRenaming({ path, count });
  }

  const items: MenuItem[] = [];
  if (menuPath) {
    const place = siblingPlace(tree, menuPath);
    items.push({ label: 'Rename tag', icon: SquarePen, action: () => void startRename(menuPath) });
    if (custom) {
      items.push(
        { label: 'Move up', icon: ArrowUp, action: () => void moveTag(tree, menuPath, -1), disabled: place.first, separator: true },
        { label: 'Move down', icon: ArrowDown, action: () => void moveTag(tree, menuPath, 1), disabled: place.last },
      );
    }
    items.push({
      label: 'Delete tag',
      icon: Trash2,
      action: () => void deleteTagWithConfirmation(menuPath),
      destructive: true,
      separator: true,
    });
  }

  const rows: { node: TagTreeNode; depth: number }[] = [];
  const walk = (nodes: readonly TagTreeNode[], depth: number) => {
    for (const node of nodes) {
      rows.push({ node, depth });
      if (node.children.length && expanded.has(node.fullPath)) walk(node.children, depth + 1);
    }
  };
  walk(tree, 0);

  const selected = nav.section === 'notes' ? nav.selectedTag : null;
  return (
    <>
      <ul className="velliq-tag-tree" role="tree" aria-label="Tags">
        {rows.map(({ node, depth }) => {
          const open = expanded.has(node.fullPath);
          return (
            <li
              key={node.fullPath}
              role="treeitem"
              aria-expanded={node.children.length ? open : undefined}
              aria-selected={selected === node.fullPath}
              className={`velliq-tag-row${selected === node.fullPath ? ' velliq-tag-selected' : ''}`}
              style={{ paddingLeft: 8 + depth * 16 }}
            >
              {node.children.length ? (
                <button
                  type="button"
                  className="velliq-tag-chevron"
                  aria-label={open ? `Collapse ${node.fullPath}` : `Expand ${node.fullPath}`}
                  onClick={() => toggle(node.fullPath)}
                >
                  {open ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />}
                </button>
              ) : (
                <span className="velliq-tag-chevron" aria-hidden />
              )}
              <button
                type="button"
                className="velliq-tag-label"
                data-tag={node.fullPath}
                onClick={() => nav.setSelectedTag(node.fullPath)}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setMenuPath(node.fullPath);
                  menu.show(e.clientX, e.clientY);
                }}
                onKeyDown={(e) => {
                  if (e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) {
                    e.preventDefault();
                    const rect = e.currentTarget.getBoundingClientRect();
                    setMenuPath(node.fullPath);
                    menu.show(rect.left + 16, rect.bottom);
                  }
                }}
              >
                #{node.name}
              </button>
            </li>
          );
        })}
      </ul>
      <ContextMenu visible={menu.visible} position={menu.position} items={items} onClose={menu.hide} />
      {renaming && <TagRenameDialog path={renaming.path} count={renaming.count} onClose={() => setRenaming(null)} />}
    </>
  );
}
