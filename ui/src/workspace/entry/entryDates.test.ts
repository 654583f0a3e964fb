import { describe, expect, it } from 'vitest';
import {
  hour12,
  initialInstant,
  markedMinute,
  monthGrid,
  stepMonth,
  timeButtonText,
  withDay,
  withHour12,
  withMeridiem,
} from './dateTimePicker';
import { formatEntryDateTime, ordinalDay as ordinal } from '../lists/entryDateFormat';

const local = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m, d, h, min, s, ms);

describe('entry date formats', () => {
  const sample = local(2024, 4, 14, 23, 30);
  it.each([
    ['verbose-12h', 'Tuesday, May 14, 2024 · 11:30 PM'],
    ['verbose-24h', 'Tuesday, May 14, 2024 · 23:30'],
    ['compact-12h', 'May 14, 2024 · 11:30 PM'],
    ['compact-24h', '14 May 2024, 23:30'],
    ['us-slash-12h', '5/14/2024, 11:30 PM'],
    ['eu-slash-24h', '14/05/2024, 23:30'],
    ['iso', '2024-05-14 23:30'],
    ['verbal-12h', '11:30 PM, 14th May 2024'],
    ['verbal-24h', '23:30, 14th May 2024'],
  ])('%s', (format, text) => {
    expect(formatEntryDateTime(sample, format)).toBe(text);
    expect(formatEntryDateTime(sample.toISOString(), format)).toBe(text);
  });

  it('writes midnight and noon as 12 AM and 12 PM, and a missing or unreadable date as "No date"', () => {
    expect(formatEntryDateTime(local(2024, 0, 1, 0, 5), 'compact-12h')).toBe('Jan 1, 2024 · 12:05 AM');
    expect(formatEntryDateTime(local(2024, 0, 1, 12, 0), 'compact-12h')).toBe('Jan 1, 2024 · 12:00 PM');
    for (const missing of [null, undefined, '', 'not a date']) expect(formatEntryDateTime(missing, 'iso')).toBe('No date');
  });

  it.each([
    [1, '1st'],
    [2, '2nd'],
    [3, '3rd'],
    [4, '4th'],
    [11, '11th'],
    [12, '12th'],
    [13, '13th'],
    [21, '21st'],
    [22, '22nd'],
    [23, '23rd'],
    [31, '31st'],
  ])('ordinal %i → %s', (day, text) => {
    expect(ordinal(day)).toBe(text);
  });
});

describe('date-and-time picker', () => {
  it('draws 42 days from the Monday on or before the 1st, dimming the neighbours', () => {
    const may = monthGrid(2024, 4); // 1 May 2024 is a Wednesday
    expect(may).toHaveLength(42);
    expect(may[0].date).toEqual(local(2024, 3, 29));
    expect(may.slice(0, 2).every((c) => !c.inMonth)).toBe(true);
    expect(may[2]).toEqual({ date: local(2024, 4, 1), inMonth: true });
    expect(may[41]).toEqual({ date: local(2024, 5, 9), inMonth: false });
    const april2024 = monthGrid(2024, 3); // starts on a Monday: no leading days
    expect(april2024[0]).toEqual({ date: local(2024, 3, 1), inMonth: true });
  });

  it.each([
    [{ year: 2024, month: 0 }, -1, { year: 2023, month: 11 }],
    [{ year: 2024, month: 11 }, 1, { year: 2025, month: 0 }],
    [{ year: 2024, month: 4 }, 1, { year: 2024, month: 5 }],
  ])('steps %j by %i to %j', (from, delta, to) => {
    expect(stepMonth(from, delta)).toEqual(to);
  });

  it.each([
    [58, 0],
    [57, 55],
    [2, 0],
    [3, 5],
    [32, 30],
    [33, 35],
    [0, 0],
  ])('minute %i is marked as %i', (minute, marked) => {
    expect(markedMinute(minute)).toBe(marked);
  });

  it('10:58 keeps its button text while minute 00 is marked', () => {
    const t = local(2024, 4, 14, 10, 58);
    expect(timeButtonText(t)).toBe('10:58');
    expect(markedMinute(t.getMinutes())).toBe(0);
    expect(timeButtonText(local(2024, 4, 14, 21, 5))).toBe('09:05');
    expect(timeButtonText(local(2024, 4, 14, 0, 0))).toBe('12:00');
  });

  it.each([
    ['12 in the morning is hour 0', local(2024, 4, 14, 9, 15), 12, 0],
    ['12 in the afternoon is hour 12', local(2024, 4, 14, 15, 15), 12, 12],
    ['an hour keeps PM', local(2024, 4, 14, 15, 15), 7, 19],
    ['an hour keeps AM', local(2024, 4, 14, 3, 15), 7, 7],
  ])('%s', (_, start, hour, expected) => {
    const next = withHour12(start, hour);
    expect(next.getHours()).toBe(expected);
    expect(hour12(next.getHours())).toBe(hour);
    expect(next.getMinutes()).toBe(15);
  });

  it('AM/PM shifts by twelve hours, choosing a day keeps the time to the millisecond', () => {
    const t = local(2024, 4, 14, 9, 41, 7, 123);
    expect(withMeridiem(t, true).getHours()).toBe(21);
    expect(withMeridiem(t, false).getTime()).toBe(t.getTime());
    expect(withMeridiem(local(2024, 4, 14, 12, 0), false).getHours()).toBe(0);
    expect(withDay(t, local(2024, 5, 2))).toEqual(local(2024, 5, 2, 9, 41, 7, 123));
  });

  it('starts from now when the date is missing or unreadable', () => {
    const now = local(2026, 11, 13, 8, 0);
    expect(initialInstant(null, now)).toBe(now);
    expect(initialInstant('garbage', now)).toBe(now);
    expect(initialInstant('2024-05-14T21:30:00.000Z', now).toISOString()).toBe('2024-05-14T21:30:00.000Z');
  });
});
