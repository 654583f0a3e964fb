// One complete sync run: waiting edits are written, queued deletions sent,
// identical conflicts healed, dirty rows pushed, remote changes pulled, the
// id sets compared once per session, then settings and tag order exchanged.
import { flushAllPending } from '../store/entries/entryObservers';
import { getConflictCount, getDirtyEntries, healIdenticalConflicts } from '../store/entries/syncRows';
import { getSyncMark } from '../store/settings/settingsSync';
import { flushPendingDeletions, reconcileRemoteIds } from './deletions';
import { ENTRIES_WATERMARK, pullRemoteEntries } from './pullEntries';
import { pushDirtyEntries } from './pushEntries';
import { pullRemoteSettings, pullRemoteTagOrder, pushDirtySettings, pushDirtyTagOrder } from './settingsExchange';
import { currentMasterKey, engineMemory, signedInClient, withinOneRun } from './syncContext';

/** What a run did. */
export interface SyncRunResult {
  pushed: number;
  pulled: number;
  conflictCount: number;
}

/** Makes the next run compare the id sets again (a new session began). */
export function resetSessionReconciliation(): void {
  engineMemory().reconciledUser = null;
}

/**
 * Runs one full sync. Throws when the deletion flush, the push or the pull
 * throws; failures of the healing, the id comparison and the settings
 * exchange are logged and the run still succeeds.
 */
export function fullSync(): Promise<SyncRunResult> {
  return withinOneRun(runOnce);
}

// How many runs are writing the editors' waiting edits right now.
let writingWaitingEdits = 0;

/**
 * True while a run writes the editors' waiting edits. A change stored then is
 * pushed by that same run, so it needs no run of its own; counting it as a
 * new local change would start a run that writes the next keystrokes again,
 * and so on, every quarter second while someone types.
 */
export function isWritingWaitingEdits(): boolean {
  return writingWaitingEdits > 0;
}

async function runOnce(): Promise<SyncRunResult> {
  writingWaitingEdits++;
  try {
    await flushAllPending();
  } finally {
    writingWaitingEdits--;
  }
  await flushPendingDeletions();
  const key = currentMasterKey();
  if (key) {
    try {
      await healIdenticalConflicts(key);
    } catch (error) {
      console.error('healIdenticalConflicts failed:', error);
    }
  }
  // With local changes waiting, a first pull learns the latest remote stamps,
  // so this device's pushes are stamped after them even when its clock runs
  // behind; the pull after the push picks up what changed meanwhile.
  // Without a watermark this run pulls everything: every local row the server
  // knew comes from that very pull, so comparing the id sets adds nothing.
  const everything = (await getSyncMark(ENTRIES_WATERMARK)) === null;
  const before = (await getDirtyEntries()).length > 0 ? (await pullRemoteEntries()).pulled : 0;
  const pushed = await pushDirtyEntries();
  const pulled = before + (await pullRemoteEntries()).pulled;
  const target = await signedInClient();
  if (target && everything) engineMemory().reconciledUser = target.userId;
  if (target && engineMemory().reconciledUser !== target.userId) {
    try {
      if ((await reconcileRemoteIds()) !== null) engineMemory().reconciledUser = target.userId;
    } catch (error) {
      console.error('Remote id reconciliation failed:', error);
    }
  }
  const conflictCount = await getConflictCount();
  try {
    await pushDirtySettings();
    await pullRemoteSettings();
    await pushDirtyTagOrder();
    await pullRemoteTagOrder();
  } catch (error) {
    console.error('Tag order / settings sync failed:', error);
  }
  return { pushed, pulled, conflictCount };
}
