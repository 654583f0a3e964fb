import {
  duplicateEntry,
  permanentlyDeleteEntry,
  pinEntry,
  restoreEntry,
  softDeleteEntry,
  TRASH_RETENTION_DAYS,
  unpinEntry,
  updateEntryIcon,
} from '../../store/entries';
import { confirm } from '../../shell/confirmService';
import { emitToast } from '../../shell/toastBus';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';
import { countNotes, type OpenEntryContext } from './entryActions';

/** The operations a bulk action can run on each selected entry. */
export type BulkKind = 'pin' | 'unpin' | 'duplicate' | 'restore' | 'icon' | 'trash' | 'deleteForever';

const LOG_PREFIX: Record<BulkKind, string> = {
  pin: 'Bulk pin failed:',
  unpin: 'Bulk unpin failed:',
  duplicate: 'Bulk duplicate failed:',
  restore: 'Bulk restore failed:',
  icon: 'Bulk icon update failed:',
  trash: 'Bulk delete failed:',
  deleteForever: 'Bulk delete forever failed:',
};

const VERB: Record<BulkKind, string> = {
  pin: 'pinned',
  unpin: 'unpinned',
  duplicate: 'duplicated',
  restore: 'restored',
  icon: 'changed',
  trash: 'moved to Trash',
  deleteForever: 'deleted',
};

/** The question asked before a destructive bulk action, or null for those that need none. */
export function bulkQuestion(kind: BulkKind, count: number) {
  if (kind === 'trash') {
    return {
      title: 'Move to Trash?',
      message: `Move ${countNotes(count)} to Trash. After ${TRASH_RETENTION_DAYS} days they're permanently deleted.`,
      confirmLabel: 'Move to Trash',
      destructive: true,
    };
  }
  if (kind === 'deleteForever') {
    return {
      title: 'Delete forever?',
      message: `Delete ${countNotes(count)} forever? This cannot be undone.`,
      confirmLabel: 'Delete forever',
      destructive: true,
    };
  }
  return null;
}

function operation(kind: BulkKind, icon: string | null): (id: string) => Promise<unknown> {
  switch (kind) {
    case 'pin':
      return pinEntry;
    case 'unpin':
      return unpinEntry;
    case 'restore':
      return restoreEntry;
    case 'trash':
      return softDeleteEntry;
    case 'deleteForever':
      return permanentlyDeleteEntry;
    case 'icon':
      return (id) => updateEntryIcon(id, icon);
    case 'duplicate':
      return (id) => {
        const key = useSessionState.getState().masterKey;
        if (!key) return Promise.reject(new Error('The master key is not loaded.'));
        return duplicateEntry(id, key);
      };
  }
}

/**
 * Runs one operation on every selected entry at once (each entry on its own:
 * one failure does not stop the others), then refreshes the lists once.
 * Destructive kinds ask first; a refusal changes nothing. Failures are
 * logged and counted in an error toast. Resolves with the number that failed,
 * or null when the user declined or nothing was selected.
 */
export async function runBulkAction(
  kind: BulkKind,
  ids: readonly string[],
  open: OpenEntryContext,
  icon: string | null = null,
): Promise<number | null> {
  if (ids.length === 0) return null;
  const question = bulkQuestion(kind, ids.length);
  if (question && !(await confirm(question))) return null;
  const run = operation(kind, icon);
  const results = await Promise.allSettled(ids.map((id) => run(id)));
  let failed = 0;
  for (const result of results) {
    if (result.status === 'rejected') {
      failed += 1;
      console.error(LOG_PREFIX[kind], result.reason);
    }
  }
  if ((kind === 'trash' || kind === 'restore' || kind === 'deleteForever') && open.selectedEntryId && ids.includes(open.selectedEntryId)) {
    open.clearSelection();
  }
  useAppState.getState().bumpSyncVersion();
  if (failed > 0) {
    emitToast({
      type: 'error',
      message: `${failed} of ${ids.length} could not be ${VERB[kind]}.`,
      dedupeKey: 'bulk-error',
    });
  }
  return failed;
}
