import { parseEntryDate } from '../../store/entries';

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

const two = (n: number) => String(n).padStart(2, '0');

function time12(d: Date): string {
  const hours = d.getHours();
  return `${hours % 12 === 0 ? 12 : hours % 12}:${two(d.getMinutes())} ${hours < 12 ? 'AM' : 'PM'}`;
}

function time24(d: Date): string {
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** "1st", "2nd", "3rd", "4th" … with 11, 12 and 13 taking "th". */
export function ordinal(day: number): string {
  const lastTwo = day % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return `${day}th`;
  return `${day}${['th', 'st', 'nd', 'rd'][day % 10] ?? 'th'}`;
}

/**
 * An entry's date in one of the date formats, in local time ("Tuesday, May
 * 14, 2024 · 11:30 PM" for "verbose-12h"); "No date" when the date is
 * missing or unreadable. Unknown format ids use the default format.
 */
export function formatEntryDateTime(value: string | Date | null | undefined, format: string): string {
  const d = value instanceof Date ? (Number.isNaN(value.getTime()) ? null : value) : parseEntryDate(value);
  if (!d) return 'No date';
  const month = MONTHS[d.getMonth()];
  const short = month.slice(0, 3);
  const [day, year] = [d.getDate(), d.getFullYear()];
  switch (format) {
    case 'verbose-24h':
      return `${WEEKDAYS[d.getDay()]}, ${month} ${day}, ${year} · ${time24(d)}`;
    case 'compact-12h':
      return `${short} ${day}, ${year} · ${time12(d)}`;
    case 'compact-24h':
      return `${day} ${short} ${year}, ${time24(d)}`;
    case 'us-slash-12h':
      return `${d.getMonth() + 1}/${day}/${year}, ${time12(d)}`;
    case 'eu-slash-24h':
      return `${two(day)}/${two(d.getMonth() + 1)}/${year}, ${time24(d)}`;
    case 'iso':
      return `${year}-${two(d.getMonth() + 1)}-${two(day)} ${time24(d)}`;
    case 'verbal-12h':
      return `${time12(d)}, ${ordinal(day)} ${month} ${year}`;
    case 'verbal-24h':
      return `${time24(d)}, ${ordinal(day)} ${month} ${year}`;
    default:
      return `${WEEKDAYS[d.getDay()]}, ${month} ${day}, ${year} · ${time12(d)}`;
  }
}
