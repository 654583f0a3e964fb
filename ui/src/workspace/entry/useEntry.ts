import { useEffect, useLayoutEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { useAppStore } from '../../shell/appStore';
import { emitToast } from '../../shell/toastBus';
import { loadCipher } from '../../store/cipher';
import {
  getEntryById,
  getEntryKnowingSealedText,
  getEntryStamp,
  readEntryContent,
  registerEntryObserver,
  saveEntryText,
  type EntryRow,
} from '../../store/entries';
import { extractTags } from '../../store/tags';
import type { TextReplacement } from '../editor/Editor';
import { openedTextUnderKey, rememberOpenedText } from '../lists/listedEntry';
import { EntrySession, type DocumentText, type SessionRepository, type SessionState } from './entrySession';
import { useBackgroundHeldWhileOpening } from './openingHold';
import { keepRescueCopy, recoverRescuedTexts } from './unsavedRescue';

/** The message shown when an entry keeps failing to save. */
export const SAVE_TROUBLE_MESSAGE = "This entry couldn't be saved. Your text is kept and will be saved again on the next change.";

/** The repository, tag rules and change counters the app's sessions use. */
export const appSessionRepository: SessionRepository = {
  loadCipher,
  getEntryById,
  getEntryStamp,
  getEntryKnowingSealedText,
  // Texts the lists opened for their rows, and the session's own saves.
  openedText: openedTextUnderKey,
  readEntryContent: (row, key) => readEntryContent(row, key),
  // The lists read the saved row right after each save; they take the text
  // from here instead of opening a large entry again.
  saveEntryText: async (id, text, tags, key) => {
    const written = await saveEntryText(id, text, tags, key);
    rememberOpenedText(id, written.encrypted_blob, written.nonce, key, text);
    return written;
  },
  extractTags,
  registerEntryObserver,
  bumpTagVersion: () => useAppStore.getState().bumpTagVersion(),
  bumpSyncVersion: () => useAppStore.getState().bumpSyncVersion(),
  reportSaveTrouble: (entryId) => emitToast({ type: 'error', message: SAVE_TROUBLE_MESSAGE, dedupeKey: `velliq-save-${entryId}` }),
  keepRescueCopy,
};

let recovery: Promise<void> | null = null;

/** Writes texts rescued when a page went away mid-save, once per page with the database and key ready. */
function recoverOnce(key: Uint8Array): Promise<void> {
  recovery ??= recoverRescuedTexts(key).then(
    (ids) => {
      if (ids.length > 0) {
        useAppStore.getState().bumpTagVersion();
        useAppStore.getState().bumpSyncVersion();
      }
    },
    (error) => console.error('[rescue] recovery failed:', error),
  );
  return recovery;
}

/** Stores texts rescued from a page that closed mid-save, once the database and key are ready. */
export function useRescuedTextRecovery(): void {
  const isDbReady = useAppStore((s) => s.isDbReady);
  const masterKey = useAppStore((s) => s.masterKey);
  useEffect(() => {
    if (isDbReady && masterKey) void recoverOnce(masterKey);
  }, [isDbReady, masterKey]);
}

/**
 * The session's text as an open editor's replacement input. The text is read
 * only when the editor sees a new revision: building a long text on every
 * render is costly.
 */
export function textReplacementOf(session: Pick<SessionState, 'content' | 'contentRevision'>): TextReplacement {
  return {
    get text() {
      return session.content;
    },
    revision: session.contentRevision,
  };
}

/** What `useEntry` yields: the session's state and its operations. */
export interface EntrySessionView extends SessionState {
  updateContent(text: DocumentText): void;
  reload(): Promise<void>;
  flushSave(): Promise<void>;
  isPending(): boolean;
  /** The entry row as last read (same as `entry`, typed for callers). */
  entry: EntryRow | null;
}

/**
 * Opens an editing session for the entry with this id (none for null). Text
 * waiting to be saved is written when the id changes, when the surface goes,
 * when the page is hidden or unloaded, and whenever the sync engine asks.
 */
export function useEntry(entryId: string | null, repo: SessionRepository = appSessionRepository): EntrySessionView {
  const [session] = useState(() => new EntrySession(repo));
  const state = useSyncExternalStore(session.subscribe, session.getState, session.getState);
  const isDbReady = useAppStore((s) => s.isDbReady);
  const masterKey = useAppStore((s) => s.masterKey);
  const syncVersion = useAppStore((s) => s.syncVersion);

  // Bound before the surface's first paint, so the row is already being read
  // while that frame is drawn rather than only after it.
  useLayoutEffect(() => {
    const context = { entryId, dbReady: isDbReady, masterKey };
    // Texts rescued from a page that closed mid-save are stored before any entry is read.
    if (isDbReady && masterKey) void recoverOnce(masterKey).then(() => session.setContext(context));
    else void session.setContext(context);
  }, [session, entryId, isDbReady, masterKey]);

  useBackgroundHeldWhileOpening(isDbReady && masterKey ? entryId : null, state.loadedFor === entryId && !state.loading);

  useEffect(() => {
    void session.refresh();
  }, [session, syncVersion]);

  useEffect(() => {
    session.reopen();
    const flush = () => void session.flushOnLeave();
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    window.addEventListener('beforeunload', flush);
    window.addEventListener('pagehide', flush);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('beforeunload', flush);
      window.removeEventListener('pagehide', flush);
      document.removeEventListener('visibilitychange', onVisibility);
      void session.close();
    };
  }, [session]);

  return useMemo(() => sessionViewOf(state, session), [state, session]);
}

/**
 * The session's state with its operations. The state's fields are copied as
 * they are, so `content` stays a getter: spreading the state would build the
 * whole typed text on every render while someone types in a long entry.
 */
function sessionViewOf(state: SessionState, session: EntrySession): EntrySessionView {
  const operations = {
    updateContent: session.updateContent,
    reload: () => session.load(),
    flushSave: session.flush,
    isPending: session.isPending,
  };
  return Object.defineProperties(operations, Object.getOwnPropertyDescriptors(state)) as EntrySessionView;
}
