import { useAppStore } from '../../shell/appStore';
import { confirm } from '../../shell/confirmService';
import {
  permanentlyDeleteEntry,
  restoreEntry,
  softDeleteEntry,
  TRASH_RETENTION_DAYS,
  updateEntryDate,
  updateEntryIcon,
} from '../../store/entries';

function bump(): void {
  useAppStore.getState().bumpSyncVersion();
}

/** Asks, then moves the entry to the trash and clears the selection. Resolves true when it was moved. */
export async function moveEntryToTrash(id: string, clearSelection: () => void): Promise<boolean> {
  const yes = await confirm({
    title: 'Move to Trash?',
    message: `You can restore it from Trash within ${TRASH_RETENTION_DAYS} days. After that it's permanently deleted.`,
    confirmLabel: 'Move to Trash',
    destructive: true,
  });
  if (!yes) return false;
  await softDeleteEntry(id);
  clearSelection();
  bump();
  return true;
}

/** Takes the entry out of the trash and clears the selection. */
export async function restoreEntryFromTrash(id: string, clearSelection: () => void): Promise<void> {
  await restoreEntry(id);
  clearSelection();
  bump();
}

/** Asks, then deletes the entry for good and clears the selection. Resolves true when it was deleted. */
export async function deleteEntryForever(id: string, clearSelection: () => void): Promise<boolean> {
  const yes = await confirm({
    title: 'Delete forever?',
    message: 'This note will be permanently removed and cannot be recovered.',
    confirmLabel: 'Delete forever',
    destructive: true,
  });
  if (!yes) return false;
  await permanentlyDeleteEntry(id);
  clearSelection();
  bump();
  return true;
}

/** Stores the date chosen in the picker (UTC ISO text). */
export async function saveEntryDate(id: string, iso: string): Promise<void> {
  await updateEntryDate(id, iso);
  bump();
}

/** Stores the icon chosen in the icon picker; null restores the default. */
export async function saveEntryIcon(id: string, icon: string | null): Promise<void> {
  await updateEntryIcon(id, icon);
  bump();
}
