/** One day cell of the picker's month grid. */
export interface DayCell {
  date: Date;
  inMonth: boolean;
}

/**
 * The 42 day cells (6 weeks, Monday first) that show a month: the last days
 * of the previous month, the month itself, then the first days of the next.
 */
export function monthGrid(year: number, month: number): DayCell[] {
  const first = new Date(year, month, 1);
  const lead = (first.getDay() + 6) % 7;
  return Array.from({ length: 42 }, (_, i) => {
    const date = new Date(year, month, 1 - lead + i);
    return { date, inMonth: date.getMonth() === month && date.getFullYear() === first.getFullYear() };
  });
}

/** The month shown after stepping by `delta` months (December ↔ January cross the year). */
export function stepMonth(view: { year: number; month: number }, delta: number): { year: number; month: number } {
  const d = new Date(view.year, view.month + delta, 1);
  return { year: d.getFullYear(), month: d.getMonth() };
}

/** A new instant on the chosen day that keeps the time of day of `instant` to the millisecond. */
export function withDay(instant: Date, day: Date): Date {
  const d = new Date(instant);
  d.setFullYear(day.getFullYear(), day.getMonth(), day.getDate());
  return d;
}

/** The minute the list marks as chosen: rounded to the nearest multiple of 5, with 60 shown as 0. */
export function markedMinute(minutes: number): number {
  return (Math.round(minutes / 5) * 5) % 60;
}

/** The hour on the 12-hour clock, 1–12. */
export function hour12(hours: number): number {
  return hours % 12 === 0 ? 12 : hours % 12;
}

/** The time button's text: 12-hour hour and minutes, two digits each ("09:05"). */
export function timeButtonText(instant: Date): string {
  return `${String(hour12(instant.getHours())).padStart(2, '0')}:${String(instant.getMinutes()).padStart(2, '0')}`;
}

/** Chooses an hour 1–12 and keeps AM or PM (12 AM is hour 0, 12 PM hour 12). */
export function withHour12(instant: Date, hour: number): Date {
  const pm = instant.getHours() >= 12;
  const d = new Date(instant);
  d.setHours((hour % 12) + (pm ? 12 : 0));
  return d;
}

/** Sets the minutes, keeping everything else. */
export function withMinutes(instant: Date, minutes: number): Date {
  const d = new Date(instant);
  d.setMinutes(minutes);
  return d;
}

/** Switches to AM or PM by shifting the hour by 12; choosing the current half changes nothing. */
export function withMeridiem(instant: Date, pm: boolean): Date {
  const isPm = instant.getHours() >= 12;
  if (isPm === pm) return new Date(instant);
  const d = new Date(instant);
  d.setHours(instant.getHours() + (pm ? 12 : -12));
  return d;
}

/** The picker's starting instant: the entry's date, or now when it is missing or unreadable. */
export function initialInstant(date: string | null | undefined, now: Date = new Date()): Date {
  if (!date) return now;
  const d = new Date(date);
  return Number.isNaN(d.getTime()) ? now : d;
}

/** True when both instants fall on the same local calendar day. */
export function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}
