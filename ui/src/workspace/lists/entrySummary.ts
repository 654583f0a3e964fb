import { parseEntryDate } from '../../store/entries';
import { extractNoteSubtitle, extractNoteTitle } from '../../store/titles';
import { shortMonthName, shortWeekdayName } from './entryDateFormat';

/** A text cut to `max` characters with "..." after it when it was longer. */
export function cutText(text: string, max: number): string {
  return text.length > max ? `${text.slice(0, max)}...` : text;
}

/** Where a summary is drawn: the workspace list pane or a card of the narrow screens. */
export type SummaryPlace = 'pane' | 'card';

const LIMITS: Record<SummaryPlace, { title: number; preview: number }> = {
  pane: { title: 60, preview: 80 },
  card: { title: 80, preview: 120 },
};

/** Title and preview of a listed entry as they are drawn, plus its accessibility label. */
export interface EntrySummary {
  title: string;
  preview: string;
  label: string;
}

/** Summarises a decrypted text: "Untitled" when it has no title; no preview when it has no further line. */
export function summariseEntry(content: string, place: SummaryPlace): EntrySummary {
  const limits = LIMITS[place];
  const title = cutText(extractNoteTitle(content) || 'Untitled', limits.title);
  const subtitle = extractNoteSubtitle(content);
  const preview = subtitle ? cutText(subtitle, limits.preview) : '';
  return { title, preview, label: preview ? `${title}. ${preview}` : title };
}

/** The date column of a dated entry: upper-cased short weekday over the day of month; "-" twice when unreadable. */
export function dateColumn(date: string): { weekday: string; day: string } {
  const parsed = parseEntryDate(date);
  if (!parsed) return { weekday: '-', day: '-' };
  return { weekday: shortWeekdayName(parsed.getDay()).toUpperCase(), day: String(parsed.getDate()) };
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/**
 * How long ago an entry changed, in whole units rounded down: "Just now",
 * "5m ago", "3h ago", "Yesterday", "6d ago", then the short month and day.
 */
export function relativeTime(updatedAt: string, now: Date = new Date()): string {
  const then = new Date(updatedAt);
  if (Number.isNaN(then.getTime())) return '';
  const elapsed = Math.max(0, now.getTime() - then.getTime());
  if (elapsed < MINUTE) return 'Just now';
  if (elapsed < HOUR) return `${Math.floor(elapsed / MINUTE)}m ago`;
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)}h ago`;
  const days = Math.floor(elapsed / DAY);
  if (days === 1) return 'Yesterday';
  if (days < 7) return `${days}d ago`;
  return `${shortMonthName(then.getMonth())} ${then.getDate()}`;
}

/** Whether a stored date can be read as an instant. */
export function hasReadableDate(date: string | null): boolean {
  return parseEntryDate(date) !== null;
}
