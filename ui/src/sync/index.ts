// The sync engine's public surface: what the shell, the scheduler and the
// entry screens use.
export { configureSync, createEngineMemory, type SyncContext, type EngineMemory } from './syncContext';
export { fullSync, resetSessionReconciliation, type SyncRunResult } from './fullSync';
export { pushDirtyEntries } from './pushEntries';
export { pullRemoteEntries, ENTRIES_WATERMARK, type PullResult } from './pullEntries';
export { flushPendingDeletions, applyRemoteDeletion, handleRealtimeChange, reconcileRemoteIds } from './deletions';
export { wasRecentlyPushed, rememberPush, ECHO_WINDOW_MS } from './recentPushes';
export { resetColumnAwareCache } from './remoteEntries';
export { isNetworkError } from './networkErrors';
export { pushDirtySettings, pullRemoteSettings, pushDirtyTagOrder, pullRemoteTagOrder } from './settingsExchange';
export { fetchPreferences, pushPreferences, reconcilePreferences, type RemotePreferences } from './featurePreferences';
export {
  setOrphanedEntryHandler,
  askAboutOrphanedEntries,
  orphanQuestion,
  type OrphanedEntryHandler,
  type OrphanQuestion,
  type AskUser,
} from './orphanedEntries';
export { pushBeforeSignOut, signOutWarning } from './signOutFlush';
export { buildHunks, applyDecisions, defaultDecisions, countConflicts, type Hunk, type HunkModel, type HunkDecisions } from './hunks';
export { ConflictResolver, UNDO_WINDOW_MS, type ConflictResolverProps } from './ConflictResolver';
export { ConflictGate, type ConflictGateProps } from './ConflictGate';
