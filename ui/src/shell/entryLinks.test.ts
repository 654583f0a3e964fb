import { describe, expect, it, vi } from 'vitest';
import type { EntryRow } from '../store/entries';
import { entryAddress, MISSING_ENTRY_TOAST, openEntry, parseEntryLink } from './entryLinks';

const ID = '6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f';

describe('entry links', () => {
  it.each<[string, string | null]>([
    [`velliq://note/${ID}`, ID],
    // Anything but the exact form "Copy link" writes is refused.
    [`velliq://note/${ID.toUpperCase()}`, null],
    [`VELLIQ://note/${ID}`, null],
    [`velliq://Note/${ID}`, null],
    [`velliq://note/${ID}/`, null],
    [`velliq://note/${ID}?x=1`, null],
    [`velliq://note/${ID}#top`, null],
    [`velliq://note/${ID}\n`, null],
    [` velliq://note/${ID}`, null],
    [`velliq://note//${ID}`, null],
    [`velliq://note/../app/${ID}`, null],
    [`velliq://note/${ID.replace(/-/g, '')}`, null],
    [`velliq://note/${ID.slice(0, -1)}`, null],
    [`velliq://note/${ID}0`, null],
    [`velliq://note/${ID.slice(0, -1)}g`, null],
    [`velliq://note/${encodeURIComponent(ID)}%00`, null],
    [`velliq://tag/${ID}`, null],
    [`velliq://app/notes?id=${ID}`, null],
    ['velliq://note/', null],
    ['velliq:', null],
    [`https://velliq.app/note/${ID}`, null],
    ['', null],
  ])('%j → %s', (link, id) => {
    expect(parseEntryLink(link)).toBe(id);
  });

  it.each<[Partial<EntryRow>, string]>([
    [{ entry_type: 'note', deleted_at: null }, `/notes?id=${ID}`],
    [{ entry_type: 'journal', deleted_at: null }, `/journal?id=${ID}`],
    [{ entry_type: 'note', deleted_at: '2026-12-01T10:00:00.000Z' }, `/trash?id=${ID}`],
    [{ entry_type: 'journal', deleted_at: '2026-12-01T10:00:00.000Z' }, `/trash?id=${ID}`],
  ])('an entry %j opens at %s', (row, address) => {
    expect(entryAddress({ id: ID, entry_type: 'note', deleted_at: null, ...row })).toBe(address);
  });

  it('navigates to a stored entry and only says so when it is missing or the lookup fails', async () => {
    const row = { id: ID, entry_type: 'journal', deleted_at: null } as EntryRow;
    const cases: [string, EntryLinkLookup, string[], number][] = [
      ['found', async () => row, [`/journal?id=${ID}`], 0],
      ['missing', async () => null, [], 1],
      ['lookup fails', async () => Promise.reject(new Error('database is closed')), [], 1],
    ];
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const [name, getEntry, addresses, toasts] of cases) {
      const navigate = vi.fn();
      const toast = vi.fn();
      await openEntry(ID, { getEntry, navigate, toast });
      expect(
        navigate.mock.calls.map(([a]) => a),
        name,
      ).toEqual(addresses);
      expect(toast.mock.calls.length, name).toBe(toasts);
      if (toasts) expect(toast).toHaveBeenCalledWith(MISSING_ENTRY_TOAST);
    }
    expect(logged).toHaveBeenCalledWith('Entry link lookup failed:', expect.any(Error));
    logged.mockRestore();
  });
});

type EntryLinkLookup = (id: string) => Promise<EntryRow | null>;
