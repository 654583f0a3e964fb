import { ArrowDown, ArrowUp, Bookmark, CheckSquare, Copy, ExternalLink, Feather, RotateCcw, SquarePen, Trash2 } from 'lucide-react';
import type { PinScope } from '../../store/entries';
import type { ContextMenuItem as MenuItem } from '../layout/ContextMenu';
import type { WorkspaceSection } from '../lists/workspaceSeams';

/** The handlers the menu items call. */
export interface EntryMenuHandlers {
  open(): void;
  select(): void;
  rename(): void;
  changeIcon(): void;
  togglePin(): void;
  moveUp(): void;
  moveDown(): void;
  copyLink(): void;
  duplicate(): void;
  trash(): void;
  restore(): void;
  deleteForever(): void;
}

/** Which pins a pin move ranks among: the selected tag, else the section's entry type; Pinned ranks all pins. */
export function pinScopeFor(section: WorkspaceSection, selectedTag: string | null): PinScope {
  if (selectedTag) return { tag: selectedTag };
  if (section === 'journal') return { entryType: 'journal' };
  if (section === 'notes') return { entryType: 'note' };
  return null;
}

/**
 * The context menu of one listed entry. Pin moves are offered only for a
 * pinned entry with a neighbour in that direction (looked up when the menu opens).
 */
export function entryMenuItems(
  section: WorkspaceSection,
  entry: { pinned_at: string | null },
  neighbours: { up: boolean; down: boolean },
  on: EntryMenuHandlers,
): MenuItem[] {
  if (section === 'trash') {
    return [
      { label: 'Open', icon: ExternalLink, action: on.open },
      { label: 'Select', icon: CheckSquare, action: on.select },
      { label: 'Copy link', icon: ExternalLink, action: on.copyLink },
      { label: 'Restore', icon: RotateCcw, action: on.restore, separator: true },
      { label: 'Delete Forever', icon: Trash2, action: on.deleteForever, destructive: true },
    ];
  }
  const items: MenuItem[] = [
    { label: 'Open', icon: ExternalLink, action: on.open },
    { label: 'Select', icon: CheckSquare, action: on.select },
    { label: 'Rename', icon: SquarePen, action: on.rename },
    { label: 'Change icon', icon: Feather, action: on.changeIcon },
    { label: entry.pinned_at ? 'Unpin' : 'Pin to top', icon: Bookmark, action: on.togglePin },
  ];
  if (entry.pinned_at && neighbours.up) items.push({ label: 'Move pin up', icon: ArrowUp, action: on.moveUp });
  if (entry.pinned_at && neighbours.down) items.push({ label: 'Move pin down', icon: ArrowDown, action: on.moveDown });
  items.push(
    { label: 'Copy link', icon: ExternalLink, action: on.copyLink },
    { label: 'Duplicate', icon: Copy, action: on.duplicate, separator: true },
    { label: 'Move to Trash', icon: Trash2, action: on.trash, destructive: true, separator: true },
  );
  return items;
}

/** The handlers of the multi-selection menu. */
export interface BulkMenuHandlers {
  pin(): void;
  unpin(): void;
  changeIcon(): void;
  duplicate(): void;
  trash(): void;
  restore(): void;
  deleteForever(): void;
}

/** The menu shown for a multi-selection. */
export function bulkMenuItems(section: WorkspaceSection, on: BulkMenuHandlers): MenuItem[] {
  if (section === 'trash') {
    return [
      { label: 'Restore', icon: RotateCcw, action: on.restore },
      { label: 'Delete Forever', icon: Trash2, action: on.deleteForever, destructive: true, separator: true },
    ];
  }
  return [
    { label: 'Pin to top', icon: Bookmark, action: on.pin },
    { label: 'Unpin', icon: Bookmark, action: on.unpin },
    { label: 'Change icon', icon: Feather, action: on.changeIcon },
    { label: 'Duplicate', icon: Copy, action: on.duplicate, separator: true },
    { label: 'Move to Trash', icon: Trash2, action: on.trash, destructive: true, separator: true },
  ];
}
