import { RotateCcw, Trash2 } from 'lucide-react';
import { useMemo, useRef, useState, type ReactNode } from 'react';
import { useAppStore } from '../../shell/appStore';
import { consumeNewEntry, type EntryRow } from '../../store/entries';
import { Editor, type EditorHandle, type EditorMenuItem } from '../editor/Editor';
import { DateTimePickerModal } from './DateTimePickerModal';
import { deleteEntryForever, moveEntryToTrash, restoreEntryFromTrash, saveEntryDate } from './entryActions';
import { CONFLICT_MESSAGE, EditorSkeleton, EntryNotice, UNREADABLE_MESSAGE } from './EntryNotices';
import { JournalDocHeader } from './JournalDocHeader';
import { textReplacementOf, useEntry } from './useEntry';
import './entry.css';
import { EntryPaneHint } from './EntryPaneHint';

export { warmUpEditorWhenIdle } from '../editor/Editor';

/** The content column's widest extent for each width preference. */
export const EDITOR_MAX_WIDTHS = { narrow: 640, wide: 900, full: undefined } as const;

/** Inputs of the entry pane of the wide workspace. */
export interface EntryPaneProps {
  /** The selected entry, or null when none is selected. */
  entryId: string | null;
  /** The workspace section the entry was opened from; "trash" makes the pane read-only with trash actions. */
  section: string;
  /** Clears the selected entry (after it was trashed, restored or deleted). */
  onClearSelection: () => void;
  /** Opens the icon picker for a note; without it the "Change icon" menu item is not offered. */
  onChangeIcon?: (entry: EntryRow) => void;
  /**
   * Draws the conflict resolver in the editor's place, calling `onResolved`
   * when done. Without it an entry in conflict opens read-only with a notice.
   */
  renderConflict?: (entry: EntryRow, onResolved: () => void) => ReactNode;
}

const ignoreChange = () => {};

/**
 * The entry pane: nothing selected, loading, not found, conflict, or the
 * editor under a toolbar (Restore and Delete forever in the trash) with the
 * journal date pill. The editor is made anew for each entry, view mode,
 * line-number and wrap setting, and fades in when the entry changes.
 */
export function EntryPane({ entryId, section, onClearSelection, onChangeIcon, renderConflict }: EntryPaneProps) {
  const session = useEntry(entryId);
  const viewMode = useAppStore((s) => s.editorViewMode);
  const setViewMode = useAppStore((s) => s.setEditorViewMode);
  const showLineNumbers = useAppStore((s) => s.showLineNumbers);
  const textWrap = useAppStore((s) => s.editorTextWrap);
  const maxWidth = useAppStore((s) => s.editorMaxWidth);
  const editorRef = useRef<EditorHandle>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const autofocus = useMemo(() => (entryId ? consumeNewEntry(entryId) : false), [entryId]);
  const inTrash = section === 'trash';
  const { entry } = session;

  if (entryId === null) {
    return <EntryPaneHint />;
  }
  if (session.loadedFor !== entryId || (session.loading && !entry)) {
    return (
      <section className="velliq-entry-pane" data-testid="entry-pane" data-state="loading">
        <EditorSkeleton />
      </section>
    );
  }
  if (!entry || entry.id !== entryId) {
    return (
      <section className="velliq-entry-pane velliq-entry-empty" data-testid="entry-pane" data-state="not-found">
        <h2>Entry not found</h2>
      </section>
    );
  }

  const inConflict = entry.sync_status === 'conflict';
  if (inConflict && renderConflict) {
    return (
      <section className="velliq-entry-pane" data-testid="entry-pane" data-state="conflict">
        {renderConflict(entry, () => void session.reload())}
      </section>
    );
  }

  const editable = !inTrash && !inConflict && !session.unreadable;
  const clear = () => onClearSelection();
  const prepend: EditorMenuItem[] = inTrash
    ? []
    : [
        viewMode === 'simple'
          ? { label: 'Switch to raw markdown', icon: 'code', action: () => setViewMode('raw') }
          : { label: 'Switch to live preview', icon: 'eye', action: () => setViewMode('simple') },
        ...(entry.entry_type === 'note' && onChangeIcon
          ? [{ label: 'Change icon', icon: entry.icon ?? 'feather', action: () => onChangeIcon(entry) }]
          : []),
      ];
  const append: EditorMenuItem[] = inTrash
    ? []
    : [
        {
          label: 'Move to Trash',
          icon: 'trash-2',
          destructive: true,
          action: () => void session.flushSave().then(() => moveEntryToTrash(entry.id, clear)),
        },
      ];

  return (
    <section className="velliq-entry-pane" data-testid="entry-pane" data-state={inConflict ? 'conflict' : 'open'} data-entry-id={entry.id}>
      <div className="velliq-entry-toolbar">
        {inTrash && (
          <>
            <button
              type="button"
              className="velliq-button"
              aria-label="Restore entry"
              onClick={() => void restoreEntryFromTrash(entry.id, clear)}
            >
              <RotateCcw size={15} aria-hidden="true" />
              Restore
            </button>
            <button
              type="button"
              className="velliq-icon-button velliq-destructive"
              aria-label="Delete forever"
              onClick={() => void deleteEntryForever(entry.id, clear)}
            >
              <Trash2 size={17} aria-hidden="true" />
            </button>
          </>
        )}
      </div>
      <div key={entry.id} className="velliq-entry-column velliq-fade-in" style={{ maxWidth: EDITOR_MAX_WIDTHS[maxWidth] }}>
        {session.unreadable && <EntryNotice kind="unreadable">{UNREADABLE_MESSAGE}</EntryNotice>}
        {inConflict && <EntryNotice kind="conflict">{CONFLICT_MESSAGE}</EntryNotice>}
        {entry.entry_type === 'journal' && (
          <div className="velliq-entry-date">
            <JournalDocHeader date={entry.date} onEdit={inTrash ? undefined : () => setPickerOpen(true)} />
          </div>
        )}
        {!session.unreadable && (
          <div className="velliq-entry-editor">
            <Editor
              key={`${entry.id}|${viewMode}|${showLineNumbers}|${textWrap}`}
              ref={editorRef}
              initialContent={() => session.content}
              replacement={textReplacementOf(session)}
              onChange={editable ? session.updateContent : ignoreChange}
              editable={editable}
              mode={viewMode}
              lineNumbers={showLineNumbers}
              textWrap={textWrap}
              autofocus={autofocus}
              prependMenuItems={prepend}
              appendMenuItems={append}
            />
          </div>
        )}
      </div>
      <DateTimePickerModal
        open={pickerOpen}
        date={entry.date}
        onCancel={() => setPickerOpen(false)}
        onSave={(iso) => {
          setPickerOpen(false);
          void saveEntryDate(entry.id, iso).then(() => session.reload());
        }}
      />
    </section>
  );
}
