import type { EntryObserver, EntryRow, EntryStamp, SavedEntryText, SealedText } from '../../store/entries';

/**
 * A document that becomes its text only when asked: the editor's immutable
 * document, or a plain string. Typing hands the session one per key, and the
 * whole text is built only when it is written or shown anew.
 */
export type DocumentText = string | { toString(): string };

/** The store operations a session needs; the app hands in the repository, tests may hand in their own. */
export interface SessionRepository {
  loadCipher(): Promise<void>;
  getEntryById(id: string): Promise<EntryRow | null>;
  /** The row's version stamp only (no sealed text), or null when there is no such row. */
  getEntryStamp(id: string): Promise<EntryStamp | null>;
  /** The row, or null; a stored sealed text exactly equal to `known` may come back as `known`'s own strings. */
  getEntryKnowingSealedText(id: string, known: SealedText): Promise<EntryRow | null>;
  /** A text already opened for the entry under this very key, with the sealed form it was opened from. */
  openedText(id: string, key: Uint8Array): OpenedText | null;
  readEntryContent(row: EntryRow, key: Uint8Array): string;
  /** Seals and stores the text with its tag rows as one unit; resolves with the fields written. */
  saveEntryText(id: string, text: string, tags: readonly string[], key: Uint8Array): Promise<SavedEntryText>;
  extractTags(text: string): string[];
  registerEntryObserver(id: string, observer: EntryObserver): () => void;
  bumpTagVersion(): void;
  bumpSyncVersion(): void;
  /** Tells the user, without blocking, that an entry keeps failing to save. */
  reportSaveTrouble(entryId: string): void;
  /** Keeps a sealed copy of text being written while the page goes away. */
  keepRescueCopy?(entry: EntryRow, text: string, key: Uint8Array): void;
}

/** A clear text together with the exact blob and nonce it is the opened form of. */
export type OpenedText = SealedText & { content: string };

/** Everything a surface draws from a session. */
export interface SessionState {
  entry: EntryRow | null;
  /** The newest text: typed, or else as last read from storage. Typing alone does not make a new state. */
  readonly content: string;
  loading: boolean;
  saving: boolean;
  error: string | null;
  /** The stored text could not be decrypted: nothing may be typed or saved over it. */
  unreadable: boolean;
  /** Raised each time `content` is replaced from storage rather than by typing. */
  contentRevision: number;
  /** The entry id the last finished load was for (so a surface can tell "not found" from "not yet loaded"). */
  loadedFor: string | null;
}

/** What a session is bound to; it reloads when any of these changes. */
export interface SessionContext {
  entryId: string | null;
  dbReady: boolean;
  masterKey: Uint8Array | null;
}

/** The wait after the last change before the text is written. */
export const SAVE_DELAY_MS = 500;

/** Consecutive failed writes after which the user is told. */
export const SAVE_FAILURES_BEFORE_NOTICE = 2;

type SessionFields = Omit<SessionState, 'content'>;

const INITIAL: SessionFields = {
  entry: null,
  loading: true,
  saving: false,
  error: null,
  unreadable: false,
  contentRevision: 0,
  loadedFor: null,
};

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * The editing session of one open entry: loads and decrypts it, keeps the
 * typed text, writes it 500 ms after the last change or at once on a flush,
 * and keeps the tag rows in step. A write that fails keeps its text waiting,
 * so the next trigger writes it again; an entry that cannot be decrypted is
 * never written.
 */
export class EntrySession {
  private fields: SessionFields = INITIAL;
  private state: SessionState = this.snapshot();
  private context: SessionContext = { entryId: null, dbReady: false, masterKey: null };
  // The newest document, and its text once built (null until someone asks).
  private latest: DocumentText = '';
  private latestText: string | null = '';
  private pending: DocumentText | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  // When the newest text was typed (performance.now), for the save timer's deadline.
  private lastChangeAt = 0;
  private writes: Promise<void> = Promise.resolve();
  private failures = 0;
  private loadSequence = 0;
  private refreshSequence = 0;
  private unregister: (() => void) | null = null;
  private listeners = new Set<() => void>();
  private closed = false;

  constructor(private readonly repo: SessionRepository) {}

  /** The current state; a new object after every change. */
  getState = (): SessionState => this.state;

  /** Calls `listener` after every state change; returns the unsubscribe function. */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** True while typed text waits to be written. */
  isPending = (): boolean => this.pending !== null;

  /** The newest text (typed, or else as read); built from the document once per change. */
  currentText = (): string => {
    this.latestText ??= this.latest.toString();
    return this.latestText;
  };

  private textOf(document: DocumentText): string {
    return document === this.latest ? this.currentText() : document.toString();
  }

  private takeDocument(document: DocumentText): void {
    this.latest = document;
    this.latestText = typeof document === 'string' ? document : null;
  }

  // A state object whose `content` is read from the newest document only when asked.
  private snapshot(): SessionState {
    return Object.defineProperty({ ...this.fields }, 'content', { enumerable: true, get: () => this.currentText() }) as SessionState;
  }

  private set(patch: Partial<SessionFields> & { content?: string }): void {
    const { content, ...fields } = patch;
    if (content !== undefined) this.takeDocument(content);
    this.fields = { ...this.fields, ...fields };
    this.state = this.snapshot();
    for (const listener of [...this.listeners]) listener();
  }

  /**
   * Binds the session to an entry, database state and key. When the entry or
   * key changes, waiting text is first written to the entry it was typed in.
   */
  async setContext(next: SessionContext): Promise<void> {
    const previous = this.context;
    if (previous.entryId === next.entryId && previous.dbReady === next.dbReady && previous.masterKey === next.masterKey) return;
    if (previous.entryId !== next.entryId) {
      this.cancelTimer();
      await this.flush();
      // Text that could not be written stays with the entry it belongs to, kept apart
      // and retried until it is stored or the entry is opened again.
      if (this.pending !== null && previous.entryId !== null && previous.masterKey) {
        keepUnsavedEdit(this.repo, previous.entryId, this.textOf(this.pending), previous.masterKey);
      }
      this.pending = null;
      this.failures = 0;
    } else if (previous.masterKey !== next.masterKey && next.masterKey !== null) {
      this.context = next;
      await this.flush();
    }
    this.context = next;
    this.bindObserver(previous.entryId !== next.entryId);
    await this.load();
  }

  private bindObserver(entryChanged: boolean): void {
    if (!entryChanged && this.unregister) return;
    this.unregister?.();
    this.unregister = null;
    const id = this.context.entryId;
    if (id === null || this.closed) return;
    this.unregister = this.repo.registerEntryObserver(id, {
      flushPending: () => this.flush(),
      isPending: () => this.isPending(),
      applyRemote: (row) => this.applyRemote(row),
    });
  }

  /** Loads the entry again from storage (after a date change or a resolved conflict). */
  async load(): Promise<void> {
    const { entryId, dbReady, masterKey } = this.context;
    const sequence = ++this.loadSequence;
    if (!dbReady || !masterKey) {
      this.set({ loading: true });
      return;
    }
    if (entryId === null) {
      this.set({ entry: null, content: '', loading: false, error: null, unreadable: false, loadedFor: null });
      return;
    }
    this.set({ loading: true, error: null });
    // The lists usually opened this entry already: its text is taken over only
    // when the stored row still holds exactly the sealed form it came from.
    const opened = this.repo.openedText(entryId, masterKey);
    let row: EntryRow | null;
    try {
      row = opened ? await this.repo.getEntryKnowingSealedText(entryId, opened) : await this.repo.getEntryById(entryId);
    } catch (error) {
      if (sequence !== this.loadSequence) return;
      console.error('Failed to load entry:', error);
      this.set({ error: messageOf(error), loading: false, loadedFor: entryId });
      return;
    }
    if (sequence !== this.loadSequence) return;
    if (!row) {
      this.set({ entry: null, content: '', loading: false, unreadable: false, loadedFor: entryId });
      return;
    }
    try {
      await this.repo.loadCipher();
      const text =
        opened && row.encrypted_blob === opened.encrypted_blob && row.nonce === opened.nonce
          ? opened.content
          : this.repo.readEntryContent(row, masterKey);
      if (sequence !== this.loadSequence) return;
      const unsaved = takeUnsavedEdit(row.id);
      this.set({
        entry: row,
        content: unsaved ?? text,
        loading: false,
        unreadable: false,
        contentRevision: this.fields.contentRevision + 1,
        loadedFor: entryId,
      });
      if (unsaved !== null) this.updateContent(unsaved);
    } catch (error) {
      if (sequence !== this.loadSequence) return;
      console.error('Failed to load entry:', error);
      this.set({ entry: row, content: '', error: messageOf(error), loading: false, unreadable: true, loadedFor: entryId });
    }
  }

  /**
   * Records the new document and moves the save deadline to 500 ms from now; its text is built
   * only when it is written. Makes no new state, so typing re-renders
   * nothing. Ignored without an entry, without a key, or for an unreadable entry.
   */
  updateContent = (text: DocumentText): void => {
    if (!this.fields.entry || !this.context.masterKey || this.fields.unreadable || this.closed) return;
    this.pending = text;
    this.takeDocument(text);
    // One timer per pause rather than one per key: a key only moves the deadline, and the
    // timer, when it fires early, waits out the rest.
    this.lastChangeAt = performance.now();
    this.timer ??= setTimeout(this.saveWhenQuiet, SAVE_DELAY_MS);
  };

  private saveWhenQuiet = (): void => {
    const rest = this.lastChangeAt + SAVE_DELAY_MS - performance.now();
    if (rest > 0) {
      this.timer = setTimeout(this.saveWhenQuiet, rest);
      return;
    }
    void this.timedSave();
  };

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private async timedSave(): Promise<void> {
    this.timer = null;
    const document = this.pending;
    const entry = this.fields.entry;
    const key = this.context.masterKey;
    if (document === null || !entry || !key) return;
    const text = this.textOf(document);
    this.pending = null;
    this.set({ saving: true });
    try {
      await this.write(entry.id, text, key, 'Save failed:');
    } finally {
      this.set({ saving: false });
    }
  }

  /**
   * The flush for a page that is going away: a sealed copy of the waiting
   * text is kept synchronously before the (asynchronous) write starts.
   */
  flushOnLeave = (): Promise<void> => {
    const entry = this.fields.entry;
    const key = this.context.masterKey;
    if (this.pending !== null && entry && key && !this.fields.unreadable) {
      this.repo.keepRescueCopy?.(entry, this.textOf(this.pending), key);
    }
    return this.flush();
  };

  /** Writes waiting text now; resolves when the write has finished or failed. */
  flush = async (): Promise<void> => {
    const document = this.pending;
    const entry = this.fields.entry;
    const key = this.context.masterKey;
    if (document === null || !entry || !key || this.fields.unreadable) return;
    const text = this.textOf(document);
    this.pending = null;
    this.cancelTimer();
    await this.write(entry.id, text, key, 'Flush save failed:');
  };

  /**
   * Queues one write behind the session's earlier ones, so texts reach the
   * store in the order they were taken. The session learns the version it
   * wrote, so reading it back later is not mistaken for a change from
   * elsewhere. On failure the text becomes pending again unless newer text
   * is already waiting.
   */
  private write(id: string, text: string, key: Uint8Array, failurePrefix: string): Promise<void> {
    const run = async () => {
      try {
        const written = await this.repo.saveEntryText(id, text, this.repo.extractTags(text), key);
        const entry = this.fields.entry;
        if (entry?.id === id) this.set({ entry: { ...entry, ...written } });
        this.failures = 0;
        this.repo.bumpTagVersion();
        this.repo.bumpSyncVersion();
      } catch (error) {
        console.error(failurePrefix, error);
        if (this.pending === null && this.fields.entry?.id === id) this.pending = text;
        this.failures += 1;
        if (this.failures >= SAVE_FAILURES_BEFORE_NOTICE) this.repo.reportSaveTrouble(id);
      }
    };
    const done = this.writes.then(run);
    this.writes = done;
    return done;
  }

  /**
   * Re-reads the entry after stored entries changed, unless text is waiting.
   * Learns a new `updated_at`, icon or date; adopts a different text.
   */
  async refresh(): Promise<void> {
    const { dbReady, masterKey } = this.context;
    const entry = this.fields.entry;
    if (!entry || !dbReady || !masterKey || this.pending !== null) return;
    const sequence = ++this.refreshSequence;
    try {
      // Most refreshes follow the session's own save: the stamp alone shows nothing
      // new, and a large entry's sealed text is not carried over once more.
      const stamp = await this.repo.getEntryStamp(entry.id);
      const seen = this.fields.entry;
      if (sequence !== this.refreshSequence || !stamp || seen?.id !== entry.id || this.pending !== null) return;
      if (stamp.updated_at === seen.updated_at && stamp.sync_status === seen.sync_status) return;
      const row = await this.repo.getEntryById(entry.id);
      // Typing that began during the read wins: it is written and merged by the sync rules.
      const known = this.fields.entry;
      if (sequence !== this.refreshSequence || !row || known?.id !== row.id || this.pending !== null) return;
      if (row.updated_at === known.updated_at && row.sync_status === known.sync_status) return;
      // The same sealed text (the session's own write, or only the sync state moved): nothing to open.
      if (this.fields.unreadable || (row.encrypted_blob === known.encrypted_blob && row.nonce === known.nonce)) {
        this.set({ entry: row });
        return;
      }
      const text = this.repo.readEntryContent(row, masterKey);
      if (this.pending !== null) return;
      if (text === this.currentText()) this.set({ entry: row });
      else this.set({ entry: row, content: text, contentRevision: this.fields.contentRevision + 1 });
    } catch (error) {
      console.error('syncVersion entry refresh failed:', error);
    }
  }

  /** Takes a version the sync engine has just stored, unless text is waiting. */
  applyRemote(row: EntryRow): void {
    const key = this.context.masterKey;
    if (!key || this.pending !== null || this.fields.entry?.id !== row.id) return;
    try {
      const text = this.repo.readEntryContent(row, key);
      this.set({ entry: row, content: text, unreadable: false, contentRevision: this.fields.contentRevision + 1 });
    } catch (error) {
      console.error('applyRemote decrypt failed:', error);
    }
  }

  /** Takes text again after `close` (a surface mounted anew) and registers with the registry. */
  reopen(): void {
    if (!this.closed) return;
    this.closed = false;
    this.bindObserver(true);
  }

  /** Writes waiting text and lets go of the registry; the session takes no more text until reopened. */
  async close(): Promise<void> {
    this.cancelTimer();
    const flushed = this.flush();
    this.closed = true;
    this.unregister?.();
    this.unregister = null;
    await flushed;
  }
}

interface UnsavedEdit {
  text: string;
  release: () => void;
}

const unsavedEdits = new Map<string, UnsavedEdit>();

/**
 * Keeps the text of an entry whose last write failed after its editor moved
 * on. It stays registered as that entry's waiting edit, so the sync engine's
 * flush writes it (and knows not to apply a remote version over it), and a
 * session that opens the entry again takes it back.
 */
export function keepUnsavedEdit(repo: SessionRepository, entryId: string, text: string, key: Uint8Array): void {
  unsavedEdits.get(entryId)?.release();
  let writing: Promise<void> | null = null;
  const release = repo.registerEntryObserver(entryId, {
    isPending: () => unsavedEdits.get(entryId)?.text === text,
    applyRemote: () => {},
    flushPending: () =>
      (writing ??= (async () => {
        try {
          await repo.saveEntryText(entryId, text, repo.extractTags(text), key);
          if (unsavedEdits.get(entryId)?.text === text) takeUnsavedEdit(entryId);
          repo.bumpTagVersion();
          repo.bumpSyncVersion();
        } catch (error) {
          console.error('Flush save failed:', error);
          repo.reportSaveTrouble(entryId);
        } finally {
          writing = null;
        }
      })()),
  });
  unsavedEdits.set(entryId, { text, release });
  repo.reportSaveTrouble(entryId);
}

/** Takes back the kept text of an entry, if any, and stops retrying it on its own. */
export function takeUnsavedEdit(entryId: string): string | null {
  const kept = unsavedEdits.get(entryId);
  if (!kept) return null;
  unsavedEdits.delete(entryId);
  kept.release();
  return kept.text;
}
