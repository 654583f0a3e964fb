import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useEffect, useState } from 'react';
import {
  hour12,
  initialInstant,
  markedMinute,
  monthGrid,
  sameDay,
  stepMonth,
  timeButtonText,
  withDay,
  withHour12,
  withMeridiem,
  withMinutes,
} from './dateTimePicker';
import './entry.css';

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
const DAY_LETTERS = ['M', 'T', 'W', 'T', 'F', 'S', 'S'];
const HOURS = Array.from({ length: 12 }, (_, i) => i + 1);
const MINUTES = Array.from({ length: 12 }, (_, i) => i * 5);
const two = (n: number) => String(n).padStart(2, '0');

/**
 * The date-and-time picker for an entry. Each opening starts again from the
 * entry's date (now when it has none); "Save" hands the chosen instant as UTC
 * ISO text, "Cancel" or a press outside the card closes without change.
 */
export function DateTimePickerModal({
  open,
  date,
  onCancel,
  onSave,
}: {
  open: boolean;
  date: string | null;
  onCancel: () => void;
  onSave: (iso: string) => void;
}) {
  const [chosen, setChosen] = useState(() => initialInstant(date));
  const [view, setView] = useState(() => ({ year: chosen.getFullYear(), month: chosen.getMonth() }));
  const [timeListOpen, setTimeListOpen] = useState(false);

  useEffect(() => {
    if (!open) return;
    const start = initialInstant(date);
    setChosen(start);
    setView({ year: start.getFullYear(), month: start.getMonth() });
    setTimeListOpen(false);
  }, [open, date]);

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onCancel]);

  if (!open) return null;
  const today = new Date();
  const pm = chosen.getHours() >= 12;

  return (
    <div className="velliq-picker-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <div className="velliq-picker" role="dialog" aria-modal="true" aria-label="Edit date & time">
        <h2 className="velliq-picker-title">Edit date &amp; time</h2>
        <div className="velliq-picker-month">
          <button type="button" className="velliq-icon-button" aria-label="Previous month" onClick={() => setView((v) => stepMonth(v, -1))}>
            <ChevronLeft size={18} aria-hidden="true" />
          </button>
          <span data-testid="picker-month">
            {MONTHS[view.month]} {view.year}
          </span>
          <button type="button" className="velliq-icon-button" aria-label="Next month" onClick={() => setView((v) => stepMonth(v, 1))}>
            <ChevronRight size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="velliq-picker-grid" role="grid">
          {DAY_LETTERS.map((letter, i) => (
            <span key={`h${i}`} className="velliq-picker-weekday" aria-hidden="true">
              {letter}
            </span>
          ))}
          {monthGrid(view.year, view.month).map(({ date: day, inMonth }) => {
            const isChosen = sameDay(day, chosen);
            const isToday = !isChosen && sameDay(day, today);
            const classes = [
              'velliq-picker-day',
              inMonth ? '' : 'velliq-picker-day-outside',
              isChosen ? 'velliq-picker-day-chosen' : '',
              isToday ? 'velliq-picker-day-today' : '',
            ];
            return (
              <button
                key={day.toDateString()}
                type="button"
                role="gridcell"
                aria-selected={isChosen}
                aria-label={day.toDateString()}
                className={classes.filter(Boolean).join(' ')}
                onClick={() => {
                  setChosen((c) => withDay(c, day));
                  if (!inMonth) setView({ year: day.getFullYear(), month: day.getMonth() });
                }}
              >
                {day.getDate()}
              </button>
            );
          })}
        </div>
        <div className="velliq-picker-time">
          <span>Time:</span>
          <button
            type="button"
            className="velliq-picker-time-button"
            aria-expanded={timeListOpen}
            onClick={() => setTimeListOpen((o) => !o)}
          >
            {timeButtonText(chosen)}
          </button>
          <div className="velliq-picker-meridiem" role="group">
            {(['AM', 'PM'] as const).map((half) => (
              <button
                key={half}
                type="button"
                aria-pressed={(half === 'PM') === pm}
                className={(half === 'PM') === pm ? 'velliq-chip velliq-chip-on' : 'velliq-chip'}
                onClick={() => setChosen((c) => withMeridiem(c, half === 'PM'))}
              >
                {half}
              </button>
            ))}
          </div>
          <button
            type="button"
            className="velliq-link-button"
            onClick={() => {
              const now = new Date();
              setChosen(now);
              setView({ year: now.getFullYear(), month: now.getMonth() });
            }}
          >
            Today
          </button>
        </div>
        {timeListOpen && (
          <div className="velliq-picker-time-list">
            <div role="listbox" aria-label="Hour">
              {HOURS.map((h) => (
                <button
                  key={h}
                  type="button"
                  role="option"
                  aria-selected={hour12(chosen.getHours()) === h}
                  className={hour12(chosen.getHours()) === h ? 'velliq-chip velliq-chip-on' : 'velliq-chip'}
                  onClick={() => setChosen((c) => withHour12(c, h))}
                >
                  {two(h)}
                </button>
              ))}
            </div>
            <div role="listbox" aria-label="Minute">
              {MINUTES.map((m) => (
                <button
                  key={m}
                  type="button"
                  role="option"
                  aria-selected={markedMinute(chosen.getMinutes()) === m}
                  className={markedMinute(chosen.getMinutes()) === m ? 'velliq-chip velliq-chip-on' : 'velliq-chip'}
                  onClick={() => {
                    setChosen((c) => withMinutes(c, m));
                    setTimeListOpen(false);
                  }}
                >
                  {two(m)}
                </button>
              ))}
            </div>
          </div>
        )}
        <div className="velliq-picker-actions">
          <button type="button" className="velliq-button" onClick={onCancel}>
            Cancel
          </button>
          <button
            type="button"
            className="velliq-button velliq-button-primary"
            aria-label="Save date"
            onClick={() => onSave(chosen.toISOString())}
          >
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
