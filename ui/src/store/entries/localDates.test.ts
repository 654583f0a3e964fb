import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { MemoryConnection } from '../testing/memoryConnection';
import { getEntryById, getEntryByDate, getJournalDatesInRange } from './entryReads';
import { createEntry, updateEntryDate } from './entryWrites';
import { parseEntryDate, toLocalDateKey } from './localDates';
import { closeRepositoryDatabase, insertEntry, openRepositoryDatabase, TEST_KEY } from './testing/repositoryDatabase';

// Every case runs in two zones on either side of UTC. Node re-reads TZ when it
// is assigned, so the zone changes for this test file's process only.
// `edge` is a local time of 2026-03-01 whose UTC date is another day there.
const zones = [
  { zone: 'America/Los_Angeles', winterOffsetMinutes: 480, edge: [23, 30] },
  { zone: 'Asia/Tokyo', winterOffsetMinutes: -540, edge: [0, 30] },
];

describe.each(zones)('in $zone', ({ zone, winterOffsetMinutes, edge }) => {
  const savedZone = process.env.TZ;
  let db: MemoryConnection;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (savedZone === undefined) delete process.env.TZ;
    else process.env.TZ = savedZone;
  });
  beforeEach(async () => {
    db = await openRepositoryDatabase();
  });
  afterEach(() => closeRepositoryDatabase(db));

  /** The UTC ISO text of a local wall-clock time in the current zone. */
  const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).toISOString();

  it('is really running in that zone', () => {
    expect(new Date(2026, 0, 15).getTimezoneOffset()).toBe(winterOffsetMinutes);
  });

  describe('parseEntryDate and toLocalDateKey', () => {
    it.each([
      ['a bare day is local midnight', '2026-03-01', '2026-03-01', 0],
      ['a timestamp keeps its instant', '2026-03-01T12:00:00.000Z', null, null],
      ['an impossible day gives none', '2026-02-30', undefined, undefined],
      ['garbage gives none', 'soon', undefined, undefined],
      ['empty gives none', '', undefined, undefined],
    ])('%s', (_name, value, key, hour) => {
      const date = parseEntryDate(value);
      if (key === undefined) {
        expect(date).toBeNull();
        expect(toLocalDateKey(value)).toBeNull();
        return;
      }
      expect(date).not.toBeNull();
      if (hour !== null) expect(date!.getHours()).toBe(hour);
      expect(toLocalDateKey(value)).toBe(key ?? toLocalDateKey(new Date(value)));
    });

    it('names the local day of an instant near midnight, not the UTC day', () => {
      const nearMidnight = local(2026, 3, 1, edge[0], edge[1]);
      expect(nearMidnight.slice(0, 10)).not.toBe('2026-03-01');
      expect(toLocalDateKey(nearMidnight)).toBe('2026-03-01');
      expect(toLocalDateKey(new Date(nearMidnight))).toBe('2026-03-01');
    });
  });

  describe('getEntryByDate', () => {
    it('finds the entry of a local day whose UTC date is another day', async () => {
      const date = local(2026, 3, 1, edge[0], edge[1]);
      expect(date.slice(0, 10)).not.toBe('2026-03-01');
      const row = await insertEntry(db, { entry_type: 'journal', date });
      expect((await getEntryByDate('2026-03-01'))?.id).toBe(row.id);
      expect(await getEntryByDate('2026-03-02')).toBeNull();
      expect(await getEntryByDate('2026-02-28')).toBeNull();
    });

    it('ignores neighbouring days inside the search window and picks the latest update', async () => {
      await insertEntry(db, { entry_type: 'journal', date: local(2026, 3, 2, 0, 0) });
      await insertEntry(db, { entry_type: 'journal', date: local(2026, 2, 28, 23, 59) });
      await insertEntry(db, { entry_type: 'note', date: local(2026, 3, 1, 8), updated_at: '2026-03-01T00:00:00.000Z' });
      const newest = await insertEntry(db, {
        entry_type: 'journal',
        date: local(2026, 3, 1, 0, 0),
        updated_at: '2026-03-05T00:00:00.000Z',
      });
      await insertEntry(db, {
        entry_type: 'journal',
        date: local(2026, 3, 1, 12),
        deleted_at: '2026-03-06T00:00:00.000Z',
        updated_at: '2026-03-06T00:00:00.000Z',
      });
      expect((await getEntryByDate('2026-03-01'))?.id).toBe(newest.id);
    });

    it('gives null for a key that is not a day', async () => {
      expect(await getEntryByDate('2026-3-1')).toBeNull();
    });
  });

  describe('getJournalDatesInRange', () => {
    it('gives the local days of live journal entries inside the range, once each, ascending', async () => {
      const journal = (d: Date | string, extra = {}) =>
        insertEntry(db, { entry_type: 'journal', date: typeof d === 'string' ? d : d.toISOString(), ...extra });
      await journal(local(2026, 3, 31, 23, 59)); // last day, late evening
      await journal(local(2026, 3, 1, 0, 0)); // first day, first minute
      await journal(local(2026, 3, 1, 18, 0)); // same day again
      await journal(local(2026, 2, 28, 23, 59)); // the day before the range
      await journal(local(2026, 4, 1, 0, 0)); // the day after the range
      await journal(local(2026, 3, 10, 12), { deleted_at: '2026-03-11T00:00:00.000Z' });
      await insertEntry(db, { entry_type: 'note', date: local(2026, 3, 15, 12) });
      expect(await getJournalDatesInRange('2026-03-01', '2026-03-31')).toEqual(['2026-03-01', '2026-03-31']);
    });

    it('gives an empty list for an invalid key', async () => {
      await insertEntry(db, { entry_type: 'journal', date: local(2026, 3, 5, 12) });
      expect(await getJournalDatesInRange('2026-03-01', 'March')).toEqual([]);
    });
  });

  describe('dates written by the repository', () => {
    it('stores a bare day as local midnight and a timestamp unchanged', async () => {
      const row = await createEntry(null, 'note', TEST_KEY);
      await updateEntryDate(row.id, '2026-05-04');
      const stored = (await getEntryById(row.id))!.date!;
      expect(stored).toBe(local(2026, 5, 4));
      expect(stored).toHaveLength(24);
      expect(toLocalDateKey(stored)).toBe('2026-05-04');
      await updateEntryDate(row.id, '2026-05-04T09:15:00.000Z');
      expect((await getEntryById(row.id))!.date).toBe('2026-05-04T09:15:00.000Z');
      await updateEntryDate(row.id, null);
      expect((await getEntryById(row.id))!.date).toBeNull();
    });

    it('finds an entry created at noon of a calendar day on that day', async () => {
      const noon = new Date(2026, 6, 14, 12).toISOString();
      const row = await createEntry(noon, 'journal', TEST_KEY);
      expect((await getEntryByDate('2026-07-14'))?.id).toBe(row.id);
      expect(await getJournalDatesInRange('2026-07-01', '2026-07-31')).toEqual(['2026-07-14']);
    });
  });
});
