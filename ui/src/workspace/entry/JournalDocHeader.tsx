import { Calendar } from 'lucide-react';
import { useAppStore } from '../../shell/appStore';
import { formatEntryDateTime } from '../lists/entryDateFormat';

/**
 * The journal entry's date pill. Where the date may be edited it is a button
 * ("Edit date and time") with a calendar icon; elsewhere it is plain text.
 */
export function JournalDocHeader({ date, onEdit }: { date: string | null; onEdit?: () => void }) {
  const format = useAppStore((s) => s.dateTimeFormat);
  const text = formatEntryDateTime(date, format);
  if (!onEdit) {
    return (
      <div className="velliq-date-pill" data-testid="date-pill">
        {text}
      </div>
    );
  }
  return (
    <button
      type="button"
      className="velliq-date-pill velliq-date-pill-button"
      aria-label="Edit date and time"
      data-testid="date-pill"
      onClick={onEdit}
    >
      <span>{text}</span>
      <Calendar size={15} aria-hidden="true" />
    </button>
  );
}
