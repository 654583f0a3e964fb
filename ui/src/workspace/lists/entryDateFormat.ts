import { parseEntryDate } from '../../store/entries';

/** One way of writing a journal entry's date and time, as the settings list offers it. */
export interface DateTimeFormatOption {
  id: string;
  label: string;
}

/** Every date and time format, in the order the settings list shows them. */
export const DATE_TIME_FORMAT_OPTIONS: readonly DateTimeFormatOption[] = [
  { id: 'verbose-12h', label: 'Verbose · 12-hour' },
  { id: 'verbose-24h', label: 'Verbose · 24-hour' },
  { id: 'compact-12h', label: 'Compact · 12-hour' },
  { id: 'compact-24h', label: 'Compact · 24-hour' },
  { id: 'us-slash-12h', label: 'US slash · 12-hour' },
  { id: 'eu-slash-24h', label: 'EU slash · 24-hour' },
  { id: 'iso', label: 'ISO' },
  { id: 'verbal-12h', label: 'Verbal · 12-hour' },
  { id: 'verbal-24h', label: 'Verbal · 24-hour' },
];

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** The English name of a month (0–11). */
export function monthName(month: number): string {
  return MONTHS[month] ?? '';
}

/** The first three letters of a month's English name. */
export function shortMonthName(month: number): string {
  return monthName(month).slice(0, 3);
}

/** The first three letters of a weekday's English name (0 = Sunday). */
export function shortWeekdayName(weekday: number): string {
  return (WEEKDAYS[weekday] ?? '').slice(0, 3);
}

const two = (n: number) => String(n).padStart(2, '0');

/** "11:30 PM": hours 1–12 unpadded; midnight is 12 AM and noon 12 PM. */
function clock12(date: Date): string {
  const h = date.getHours();
  return `${h % 12 === 0 ? 12 : h % 12}:${two(date.getMinutes())} ${h < 12 ? 'AM' : 'PM'}`;
}

function clock24(date: Date): string {
  return `${two(date.getHours())}:${two(date.getMinutes())}`;
}

/** "14th", "1st", "22nd", "3rd"; 11, 12 and 13 take "th". */
export function ordinalDay(day: number): string {
  const lastTwo = day % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return `${day}th`;
  return `${day}${{ 1: 'st', 2: 'nd', 3: 'rd' }[day % 10] ?? 'th'}`;
}

const FORMATTERS: Record<string, (d: Date) => string> = {
  'verbose-12h': (d) => `${WEEKDAYS[d.getDay()]}, ${monthName(d.getMonth())} ${d.getDate()}, ${d.getFullYear()} · ${clock12(d)}`,
  'verbose-24h': (d) => `${WEEKDAYS[d.getDay()]}, ${monthName(d.getMonth())} ${d.getDate()}, ${d.getFullYear()} · ${clock24(d)}`,
  'compact-12h': (d) => `${shortMonthName(d.getMonth())} ${d.getDate()}, ${d.getFullYear()} · ${clock12(d)}`,
  'compact-24h': (d) => `${d.getDate()} ${shortMonthName(d.getMonth())} ${d.getFullYear()}, ${clock24(d)}`,
  'us-slash-12h': (d) => `${d.getMonth() + 1}/${d.getDate()}/${d.getFullYear()}, ${clock12(d)}`,
  'eu-slash-24h': (d) => `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}, ${clock24(d)}`,
  iso: (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${clock24(d)}`,
  'verbal-12h': (d) => `${clock12(d)}, ${ordinalDay(d.getDate())} ${monthName(d.getMonth())} ${d.getFullYear()}`,
  'verbal-24h': (d) => `${clock24(d)}, ${ordinalDay(d.getDate())} ${monthName(d.getMonth())} ${d.getFullYear()}`,
};

/**
 * A journal date in local time in one of the formats above; an unknown format
 * id falls back to "verbose-12h", and a missing or unreadable date reads "No date".
 */
export function formatEntryDateTime(value: string | Date | null | undefined, formatId: string): string {
  const date = value instanceof Date ? (Number.isNaN(value.getTime()) ? null : value) : parseEntryDate(value);
  if (!date) return 'No date';
  return (FORMATTERS[formatId] ?? FORMATTERS['verbose-12h'])(date);
}
