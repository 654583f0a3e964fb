import { useRef } from 'react';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { createEntry, getEntryByDate, markNewEntry, toLocalDateKey } from '../../store/entries';
import { localMidnight } from '../../store/entries/localDates';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';
import { monthName } from './entryDateFormat';
import { useJournalDates } from './listSources';
import { useNavStore } from './workspaceSeams';

const DAY_NAMES = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];

/** The weeks of a month, Monday first: each cell is a day of the month or null before the 1st and after the last day. */
export function monthWeeks(year: number, month: number): (number | null)[][] {
  const first = new Date(year, month, 1).getDay(); // 0 = Sunday
  const lead = (first + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  const cells: (number | null)[] = [...Array<null>(lead).fill(null)];
  for (let d = 1; d <= days; d++) cells.push(d);
  while (cells.length % 7 !== 0) cells.push(null);
  const weeks: (number | null)[][] = [];
  for (let i = 0; i < cells.length; i += 7) weeks.push(cells.slice(i, i + 7));
  return weeks;
}

/** The month before or after, wrapping across years. */
export function stepMonth(year: number, month: number, step: -1 | 1): { year: number; month: number } {
  const m = month + step;
  if (m < 0) return { year: year - 1, month: 11 };
  if (m > 11) return { year: year + 1, month: 0 };
  return { year, month: m };
}

/**
 * The journal as a month calendar. Pressing a day opens that day's entry or,
 * when there is none, creates one dated 12:00 local time; a day already being
 * created is not created twice, however quickly it is pressed again.
 */
export function JournalCalendar({ onOpen }: { onOpen(id: string): void }) {
  const { year, month } = useNavStore((s) => s.calendarMonth);
  const setCalendarMonth = useNavStore((s) => s.setCalendarMonth);
  const { datesWithEntries } = useJournalDates(year, month);
  const creating = useRef(new Set<string>());
  const todayKey = toLocalDateKey(new Date());

  async function pressDay(day: number) {
    const key = toLocalDateKey(new Date(year, month, day))!;
    try {
      const existing = await getEntryByDate(key);
      if (existing) {
        onOpen(existing.id);
        return;
      }
      const masterKey = useSessionState.getState().masterKey;
      if (!masterKey || creating.current.has(key)) return;
      creating.current.add(key);
      try {
        const again = await getEntryByDate(key);
        if (again) {
          onOpen(again.id);
          return;
        }
        const noon = localMidnight(key)!;
        noon.setHours(12, 0, 0, 0);
        const row = await createEntry(noon.toISOString(), 'journal', masterKey);
        markNewEntry(row.id);
        useAppState.getState().bumpSyncVersion();
        onOpen(row.id);
      } finally {
        creating.current.delete(key);
      }
    } catch (error) {
      console.error('Calendar day failed:', error);
    }
  }

  const go = (step: -1 | 1) => {
    const next = stepMonth(year, month, step);
    setCalendarMonth(next.year, next.month);
  };

  return (
    <div className="velliq-calendar">
      <div className="velliq-calendar-head">
        <button type="button" className="velliq-icon-button" aria-label="Previous month" onClick={() => go(-1)}>
          <ChevronLeft size={18} aria-hidden />
        </button>
        <span className="velliq-calendar-title">
          {monthName(month)} {year}
        </span>
        <button type="button" className="velliq-icon-button" aria-label="Next month" onClick={() => go(1)}>
          <ChevronRight size={18} aria-hidden />
        </button>
      </div>
      <div className="velliq-calendar-grid" role="grid" aria-label={`${monthName(month)} ${year}`}>
        {DAY_NAMES.map((name) => (
          <span key={name} className="velliq-calendar-dayname" role="columnheader">
            {name}
          </span>
        ))}
        {monthWeeks(year, month).flatMap((week, w) =>
          week.map((day, i) => {
            if (day === null) return <span key={`e${w}-${i}`} />;
            const key = toLocalDateKey(new Date(year, month, day));
            const marked = key !== null && datesWithEntries.has(key);
            const today = key === todayKey;
            return (
              <button
                key={key}
                type="button"
                role="gridcell"
                data-date={key}
                aria-label={`${monthName(month)} ${day}, ${year}${marked ? ', has entries' : ''}`}
                className={`velliq-calendar-day${today ? ' velliq-calendar-today' : ''}`}
                onClick={() => void pressDay(day)}
              >
                <span>{day}</span>
                {marked && <span className="velliq-calendar-dot" aria-hidden />}
              </button>
            );
          }),
        )}
      </div>
    </div>
  );
}
