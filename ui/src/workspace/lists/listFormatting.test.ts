import { describe, expect, it } from 'vitest';
import { formatEntryDateTime, ordinalDay } from './entryDateFormat';
import { groupEntriesByMonth } from './monthGroups';
import { dateColumn, relativeTime, summariseEntry } from './entrySummary';

// Local-time constructors keep every case independent of the machine's zone.
const may14 = new Date(2024, 4, 14, 23, 30);

describe('formatEntryDateTime', () => {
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
    ['an unknown id falls back to verbose-12h', 'Tuesday, May 14, 2024 · 11:30 PM'],
  ])('%s', (id, expected) => {
    expect(formatEntryDateTime(may14, id)).toBe(expected);
  });

  it.each([
    ['midnight is 12 AM', new Date(2024, 0, 1, 0, 5), '1/1/2024, 12:05 AM'],
    ['noon is 12 PM', new Date(2024, 0, 1, 12, 0), '1/1/2024, 12:00 PM'],
    ['one in the afternoon is 1 PM', new Date(2024, 0, 1, 13, 7), '1/1/2024, 1:07 PM'],
  ])('%s', (_name, date, expected) => {
    expect(formatEntryDateTime(date, 'us-slash-12h')).toBe(expected);
  });

  it.each([null, undefined, '', 'not a date', '2026-02-30'])('%s reads "No date"', (value) => {
    expect(formatEntryDateTime(value as string | null, 'iso')).toBe('No date');
  });

  it('reads a bare stored day as local midnight', () => {
    expect(formatEntryDateTime('2024-05-14', 'iso')).toBe('2024-05-14 00:00');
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
  ])('ordinal of %i is %s', (day, expected) => {
    expect(ordinalDay(day)).toBe(expected);
  });
});

describe('groupEntriesByMonth', () => {
  it('starts a new group whenever the month changes, so an interrupted month appears twice', () => {
    const entries = [
      { id: 'pin', date: new Date(2026, 2, 3).toISOString() },
      { id: 'a', date: new Date(2026, 3, 20).toISOString() },
      { id: 'b', date: new Date(2026, 3, 2).toISOString() },
      { id: 'c', date: new Date(2026, 2, 30).toISOString() },
      { id: 'u', date: null },
      { id: 'bad', date: 'garbage' },
    ];
    const groups = groupEntriesByMonth(entries).map((g) => [g.label, g.entries.map((e) => e.id)]);
    expect(groups).toEqual([
      ['March 2026', ['pin']],
      ['April 2026', ['a', 'b']],
      ['March 2026', ['c']],
      ['Undated', ['u', 'bad']],
    ]);
  });
});

describe('summaries', () => {
  it.each([
    ['empty text', '', 'pane', 'Untitled', '', 'Untitled'],
    ['title and preview', '# Trip\n\nPack the tent', 'pane', 'Trip', 'Pack the tent', 'Trip. Pack the tent'],
    ['long title cut in the pane', 'x'.repeat(61), 'pane', `${'x'.repeat(60)}...`, '', `${'x'.repeat(60)}...`],
    ['long title kept on a card up to 80', 'x'.repeat(80), 'card', 'x'.repeat(80), '', 'x'.repeat(80)],
    ['long preview cut on a card', `T\n${'y'.repeat(121)}`, 'card', 'T', `${'y'.repeat(120)}...`, `T. ${'y'.repeat(120)}...`],
  ] as const)('%s', (_name, text, place, title, preview, label) => {
    expect(summariseEntry(text, place)).toEqual({ title, preview, label });
  });

  it('date column: weekday over the day, dashes when unreadable', () => {
    expect(dateColumn(new Date(2024, 4, 14, 9).toISOString())).toEqual({ weekday: 'TUE', day: '14' });
    expect(dateColumn('nonsense')).toEqual({ weekday: '-', day: '-' });
  });

  const now = new Date(2026, 5, 20, 12, 0);
  const ago = (ms: number) => new Date(now.getTime() - ms).toISOString();
  const H = 3_600_000;
  it.each([
    ['under a minute', ago(59_000), 'Just now'],
    ['minutes round down', ago(5 * 60_000 + 59_000), '5m ago'],
    ['hours round down', ago(23 * H + 59 * 60_000), '23h ago'],
    ['25 hours is yesterday', ago(25 * H), 'Yesterday'],
    ['6 days', ago(6 * 24 * H), '6d ago'],
    ['8 days shows month and day', ago(8 * 24 * H), 'Jun 12'],
    ['a future stamp (clock skew) is just now', ago(-5 * 60_000), 'Just now'],
  ])('relative time: %s', (_name, stamp, expected) => {
    expect(relativeTime(stamp, now)).toBe(expected);
  });
});
