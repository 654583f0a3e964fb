import { ChevronLeft, Search } from 'lucide-react';
import { useEffect, useMemo, useRef, type ReactNode } from 'react';
import { consumeNewEntry, type EntryRow } from '../../store/entries';
import { Editor, type EditorHandle } from '../editor/Editor';
import { CONFLICT_MESSAGE, EditorSkeleton, EntryNotice, UNREADABLE_MESSAGE } from './EntryNotices';
import { JournalDocHeader } from './JournalDocHeader';
import { textReplacementOf, useEntry } from './useEntry';
import './entry.css';

/** The single-pane screens that open an entry in a narrow window. */
export type EntryScreenKind = 'journal' | 'notes' | 'pinned' | 'trash';

/** Inputs of a single-pane entry screen. */
export interface EntryScreenProps {
  entryId: string;
  screen: EntryScreenKind;
  /** Clears the selection, which leaves the screen. */
  onBack: () => void;
  /** Draws the conflict resolver (Journal and Notes); without it a conflicted entry opens read-only with a notice. */
  renderConflict?: (entry: EntryRow, onResolved: () => void) => ReactNode;
}

const ignoreChange = () => {};

/**
 * An entry on its own screen: Back, a find button, on Notes a pulsing
 * "Saving..." badge while a timed save runs, the date pill (not editable) for
 * journal entries, and the editor in live preview with wrapped lines.
 * Ctrl+F or Cmd+F anywhere in the window opens the editor's find panel.
 */
export function EntryScreen({ entryId, screen, onBack, renderConflict }: EntryScreenProps) {
  const session = useEntry(entryId);
  const editorRef = useRef<EditorHandle>(null);
  const mayFocus = screen === 'journal' || screen === 'notes';
  const autofocus = useMemo(() => mayFocus && consumeNewEntry(entryId), [entryId, mayFocus]);
  const { entry } = session;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'f') {
        event.preventDefault();
        editorRef.current?.openSearch();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const back = (
    <button type="button" className="velliq-icon-button" aria-label="Back" onClick={onBack}>
      <ChevronLeft size={20} aria-hidden="true" />
    </button>
  );

  if (session.loadedFor !== entryId || (session.loading && !entry)) {
    return (
      <section className="velliq-entry-screen" data-testid="entry-screen" data-state="loading">
        <div className="velliq-entry-toolbar">{back}</div>
        <EditorSkeleton />
      </section>
    );
  }
  if (!entry || entry.id !== entryId) {
    return (
      <section className="velliq-entry-screen" data-testid="entry-screen" data-state="not-found">
        <div className="velliq-entry-toolbar">{back}</div>
        <div className="velliq-entry-empty">
          <h2>Entry not found</h2>
        </div>
      </section>
    );
  }

  const inConflict = entry.sync_status === 'conflict';
  if (inConflict && renderConflict && mayFocus) {
    return (
      <section className="velliq-entry-screen" data-testid="entry-screen" data-state="conflict">
        <div className="velliq-entry-toolbar">{back}</div>
        {renderConflict(entry, () => void session.reload())}
      </section>
    );
  }

  const editable = screen !== 'trash' && !inConflict && !session.unreadable;
  return (
    <section
      className="velliq-entry-screen"
      data-testid="entry-screen"
      data-state={inConflict ? 'conflict' : 'open'}
      data-entry-id={entry.id}
    >
      <div className="velliq-entry-toolbar">
        {back}
        <button
          type="button"
          className="velliq-icon-button"
          aria-label={screen === 'notes' ? 'Find in note' : 'Find in entry'}
          onClick={() => editorRef.current?.openSearch()}
        >
          <Search size={18} aria-hidden="true" />
        </button>
        <span className="velliq-toolbar-spacer" />
        {screen === 'notes' && session.saving && (
          <span className="velliq-saving-badge" role="status">
            Saving...
          </span>
        )}
      </div>
      <div key={entry.id} className="velliq-entry-column velliq-fade-in">
        {session.unreadable && <EntryNotice kind="unreadable">{UNREADABLE_MESSAGE}</EntryNotice>}
        {inConflict && <EntryNotice kind="conflict">{CONFLICT_MESSAGE}</EntryNotice>}
        {entry.entry_type === 'journal' && (
          <div className="velliq-entry-date">
            <JournalDocHeader date={entry.date} />
          </div>
        )}
        {!session.unreadable && (
          <div className="velliq-entry-editor">
            <Editor
              key={entry.id}
              ref={editorRef}
              initialContent={() => session.content}
              replacement={textReplacementOf(session)}
              onChange={editable ? session.updateContent : ignoreChange}
              editable={editable}
              mode="simple"
              lineNumbers={false}
              textWrap
              autofocus={autofocus}
            />
          </div>
        )}
      </div>
    </section>
  );
}
