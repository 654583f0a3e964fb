// The entry repository: every store operation on entries and their tag index.
export { TRASH_RETENTION_DAYS, type EntryRow, type EntryType, type SyncStatus, type SortDescriptor, type PinScope } from './entryRow';
export { useRepositoryConnection } from './entryDb';
export { parseEntryDate, toLocalDateKey } from './localDates';
export { readEntryContent, loadCipher } from '../cipher';
export {
  getEntryById,
  getEntryStamp,
  type EntryStamp,
  getEntryKnowingSealedText,
  type SealedText,
  getEntries,
  getAllEntries,
  getEntryCount,
  getPinnedEntries,
  getPinnedEntryCount,
  getDeletedEntries,
  getDeletedEntryCount,
  getEntryByDate,
  getJournalDatesInRange,
} from './entryReads';
export {
  createEntry,
  duplicateEntry,
  updateEntryContent,
  saveEntryText,
  type SavedEntryText,
  updateEntryIcon,
  updateEntryDate,
  softDeleteEntry,
  restoreEntry,
  permanentlyDeleteEntry,
} from './entryWrites';
export { pinEntry, unpinEntry, getPinnedNeighbor, pinMoveUp, pinMoveDown } from './pins';
export {
  updateEntryTags,
  indexDirtyEntryTags,
  getAllTags,
  getTagsByEntry,
  getEntriesForTag,
  getAllEntriesForTag,
  getEntryCountForTag,
} from './tagIndex';
export { renameTag, deleteTag, type TagChangeResult } from './tagChanges';
export { renameTagOrderPath, deleteTagOrderSubtree } from './tagOrderPaths';
export {
  registerEntryObserver,
  flushAllPending,
  hasPendingForEntry,
  notifyRemoteApplied,
  setSyncTrigger,
  triggerSync,
  type EntryObserver,
} from './entryObservers';
export {
  readOpenedEntries,
  getLiveEntryVersions,
  BULK_PAGE_SIZE,
  type OpenedEntry,
  type OpenedPage,
  type EntryFacts,
  type EntryVersion,
  type BulkReadOptions,
} from './bulkReads';
export { markNewEntry, consumeNewEntry } from './newEntryMarks';
