import {
  duplicateEntry,
  getEntryById,
  permanentlyDeleteEntry,
  pinEntry,
  pinMoveDown,
  pinMoveUp,
  readEntryContent,
  restoreEntry,
  softDeleteEntry,
  TRASH_RETENTION_DAYS,
  unpinEntry,
  updateEntryContent,
  updateEntryIcon,
  type EntryRow,
  type PinScope,
} from '../../store/entries';
import { extractNoteTitle, replaceFirstLineTitle } from '../../store/titles';
import { copyText } from '../../platform/clipboard';
import { confirm } from '../../shell/confirmService';
import { emitToast } from '../../shell/toastBus';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';

/** The link "Copy link" puts on the clipboard for an entry. */
export function entryLink(id: string): string {
  return `velliq://note/${id}`;
}

/** "1 note" or "3 notes". */
export function countNotes(count: number): string {
  return `${count} ${count === 1 ? 'note' : 'notes'}`;
}

function bump(): void {
  useAppState.getState().bumpSyncVersion();
}

function requireKey(): Uint8Array {
  const key = useSessionState.getState().masterKey;
  if (!key) throw new Error('The master key is not loaded.');
  return key;
}

/** What a listed action needs to know about the open entry. */
export interface OpenEntryContext {
  selectedEntryId: string | null;
  clearSelection(): void;
}

/**
 * Runs an action; a failure is logged with its fixed prefix and shown as an
 * error toast, and the lists stay as they were.
 */
async function attempt(prefix: string, failureText: string, work: () => Promise<unknown>): Promise<boolean> {
  try {
    await work();
    return true;
  } catch (error) {
    console.error(prefix, error);
    emitToast({ type: 'error', message: failureText, dedupeKey: 'entry-action-error' });
    return false;
  }
}

/** Pins or unpins, then refreshes every list. */
export function togglePin(entry: EntryRow): Promise<boolean> {
  return attempt('Pin toggle failed:', entry.pinned_at ? 'Could not unpin the entry.' : 'Could not pin the entry.', async () => {
    await (entry.pinned_at ? unpinEntry(entry.id) : pinEntry(entry.id));
    bump();
  });
}

/** Moves a pin one place within its scope. */
export function movePin(id: string, direction: 'up' | 'down', scope: PinScope): Promise<boolean> {
  return attempt(direction === 'up' ? 'Pin move up failed:' : 'Pin move down failed:', 'Could not move the pin.', async () => {
    await (direction === 'up' ? pinMoveUp(id, scope) : pinMoveDown(id, scope));
    bump();
  });
}

/** Stores a chosen icon (null: the default). */
export function changeIcon(id: string, icon: string | null): Promise<boolean> {
  return attempt('Icon update failed:', 'Could not change the icon.', async () => {
    await updateEntryIcon(id, icon);
    bump();
  });
}

/** Puts the entry's link on the clipboard and says so. */
export async function copyEntryLink(id: string): Promise<void> {
  try {
    await copyText(entryLink(id));
    emitToast({ type: 'success', message: 'Link copied', dedupeKey: 'copy-link' });
  } catch (error) {
    console.error('Clipboard write failed:', error);
  }
}

/** Duplicates the entry and selects the copy. */
export function duplicateAndSelect(id: string, select: (id: string) => void): Promise<boolean> {
  return attempt('Duplicate failed:', 'Could not duplicate the entry.', async () => {
    const copy = await duplicateEntry(id, requireKey());
    bump();
    select(copy.id);
  });
}

/** Asks, then moves the entry to the trash. */
export async function trashWithConfirmation(id: string, open: OpenEntryContext): Promise<void> {
  const yes = await confirm({
    title: 'Move to Trash?',
    message: `You can restore it from Trash within ${TRASH_RETENTION_DAYS} days. After that it's permanently deleted.`,
    confirmLabel: 'Move to Trash',
    destructive: true,
  });
  if (!yes) return;
  if (!(await attempt('Move to Trash failed:', 'Could not move the entry to Trash.', () => softDeleteEntry(id)))) return;
  if (open.selectedEntryId === id) open.clearSelection();
  bump();
}

/** Takes the entry out of the trash. */
export async function restoreFromTrash(id: string, open: OpenEntryContext): Promise<void> {
  if (!(await attempt('Restore failed:', 'Could not restore the entry.', () => restoreEntry(id)))) return;
  if (open.selectedEntryId === id) open.clearSelection();
  bump();
}

/** Asks, then deletes the entry for good. */
export async function deleteForeverWithConfirmation(id: string, open: OpenEntryContext): Promise<void> {
  const yes = await confirm({
    title: 'Delete forever?',
    message: 'This note will be permanently removed and cannot be recovered.',
    confirmLabel: 'Delete forever',
    destructive: true,
  });
  if (!yes) return;
  if (!(await attempt('Delete forever failed:', 'Could not delete the entry.', () => permanentlyDeleteEntry(id)))) return;
  if (open.selectedEntryId === id) open.clearSelection();
  bump();
}

/** The first line compared as a title: trimmed, a leading heading marker removed. */
function currentTitleLine(text: string): string {
  const first = text.split('\n', 1)[0] ?? '';
  return first
    .trim()
    .replace(/^#{1,6}\s*/, '')
    .trim();
}

/**
 * Renames an entry by its first line. A title equal to the current first line
 * writes nothing; the heading marker of the first line stays. Failure shows
 * "Could not rename note".
 */
export async function renameEntry(id: string, newTitle: string): Promise<void> {
  const title = newTitle.trim();
  try {
    const row = await getEntryById(id);
    if (!row) throw new Error('The entry no longer exists.');
    const key = requireKey();
    const text = readEntryContent(row, key);
    if (title === currentTitleLine(text)) return;
    await updateEntryContent(id, replaceFirstLineTitle(text, title), key);
    bump();
  } catch (error) {
    console.error('Rename failed:', error);
    emitToast({ type: 'error', message: 'Could not rename note', dedupeKey: 'rename-error' });
  }
}

/** The full (uncut) title a rename field starts with. */
export function renameFieldValue(content: string): string {
  return extractNoteTitle(content);
}
