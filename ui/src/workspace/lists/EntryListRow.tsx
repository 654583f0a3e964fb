import { memo, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { Bookmark, Circle, CircleCheck } from 'lucide-react';
import { noteIconComponent } from '../actions/noteIcons';
import { renameFieldValue } from '../actions/entryActions';
import { dateColumn, hasReadableDate, relativeTime, summariseEntry } from './entrySummary';
import type { ListedEntry } from './listedEntry';

export interface EntryListRowProps {
  entry: ListedEntry;
  selected: boolean;
  bulkMode: boolean;
  bulkSelected: boolean;
  renaming: boolean;
  onPress(entry: ListedEntry, event: MouseEvent | KeyboardEvent): void;
  onMenu(entry: ListedEntry, x: number, y: number): void;
  onRenameSubmit(entry: ListedEntry, title: string): void;
  onRenameCancel(): void;
}

function DateColumn({ entry }: { entry: ListedEntry }) {
  if (entry.date !== null && (entry.entry_type === 'journal' || hasReadableDate(entry.date))) {
    const { weekday, day } = dateColumn(entry.date);
    return (
      <span className="velliq-entry-row-date" aria-hidden>
        <span className="velliq-entry-row-weekday">{weekday}</span>
        <span className="velliq-entry-row-day">{day}</span>
      </span>
    );
  }
  const Icon = noteIconComponent(entry.icon ?? 'file-text');
  return (
    <span className="velliq-entry-row-date" aria-hidden>
      <Icon size={18} />
    </span>
  );
}

function RenameField({ entry, onSubmit, onCancel }: { entry: ListedEntry; onSubmit(title: string): void; onCancel(): void }) {
  const [value, setValue] = useState(() => renameFieldValue(entry.content));
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  return (
    <input
      ref={ref}
      className="velliq-rename-field"
      aria-label="Rename note"
      value={value}
      onChange={(e) => setValue(e.target.value)}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter' && !done.current) {
          done.current = true;
          onSubmit(value);
        } else if (e.key === 'Escape' && !done.current) {
          done.current = true;
          onCancel();
        }
      }}
      onBlur={() => {
        if (!done.current) {
          done.current = true;
          onCancel();
        }
      }}
    />
  );
}

/** One entry of the list pane: date column (or icon, or bulk marker), title, pin mark, preview and relative time. */
export const EntryListRow = memo(function EntryListRow({
  entry,
  selected,
  bulkMode,
  bulkSelected,
  renaming,
  onPress,
  onMenu,
  onRenameSubmit,
  onRenameCancel,
}: EntryListRowProps) {
  const summary = summariseEntry(entry.content, 'pane');
  return (
    <div
      role="option"
      aria-selected={bulkMode ? bulkSelected : selected}
      aria-label={summary.label}
      tabIndex={0}
      data-entry-id={entry.id}
      className={`velliq-entry-row${selected ? ' velliq-entry-row-selected' : ''}${bulkSelected ? ' velliq-entry-row-bulk' : ''}`}
      onClick={(e) => onPress(entry, e)}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget) return;
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          onPress(entry, e);
        } else if (e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) {
          e.preventDefault();
          const rect = e.currentTarget.getBoundingClientRect();
          onMenu(entry, rect.left + 24, rect.top + rect.height / 2);
        }
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu(entry, e.clientX, e.clientY);
      }}
    >
      {bulkMode ? (
        <span className="velliq-entry-row-date velliq-entry-row-check" aria-hidden>
          {bulkSelected ? <CircleCheck size={20} fill="currentColor" stroke="var(--velliq-surface)" /> : <Circle size={20} />}
        </span>
      ) : (
        <DateColumn entry={entry} />
      )}
      <span className="velliq-entry-row-text">
        {renaming ? (
          <RenameField entry={entry} onSubmit={(title) => onRenameSubmit(entry, title)} onCancel={onRenameCancel} />
        ) : (
          <>
            <span className="velliq-entry-row-title">
              <span className="velliq-entry-row-title-text">{summary.title}</span>
              {entry.pinned_at && <Bookmark size={12} className="velliq-entry-row-pin" aria-label="Pinned" />}
            </span>
            {summary.preview && <span className="velliq-entry-row-preview">{summary.preview}</span>}
          </>
        )}
      </span>
      {!renaming && <span className="velliq-entry-row-time">{relativeTime(entry.updated_at)}</span>}
    </div>
  );
});
