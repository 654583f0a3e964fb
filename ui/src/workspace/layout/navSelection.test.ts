import { describe, expect, it } from 'vitest';
import { navMoves, parseNavLocation } from './navSelection';
import { hiddenSurfaceRedirect } from './sections';

describe('workspace location from the address', () => {
  it.each([
    ['/notes', '?tag=work%2Fdeep&id=abc', { section: 'notes', selectedTag: 'work/deep', selectedEntryId: 'abc', viewMode: 'list' }],
    ['/journal', '?id=a&id=b&view=calendar', { section: 'journal', selectedTag: null, selectedEntryId: 'a', viewMode: 'calendar' }],
    ['/journal', '?id=&view=grid', { section: 'journal', selectedTag: null, selectedEntryId: null, viewMode: 'list' }],
    ['/pinned', '', { section: 'pinned', selectedTag: null, selectedEntryId: null, viewMode: 'list' }],
    ['/trash', '?id=x', { section: 'trash', selectedTag: null, selectedEntryId: 'x', viewMode: 'list' }],
    ['/settings', '', { section: 'settings', selectedTag: null, selectedEntryId: null, viewMode: 'list' }],
    ['/others', '', { section: 'journal', selectedTag: null, selectedEntryId: null, viewMode: 'list' }],
  ])('%s%s', (path, search, expected) => {
    expect(parseNavLocation(path, search)).toEqual(expected);
  });
});

describe('location operations', () => {
  const at = (address: string) => {
    const [path, query = ''] = address.split('?');
    return parseNavLocation(path, query ? `?${query}` : '');
  };
  it.each([
    ['/notes?tag=work%2Fdeep&id=abc', (l: ReturnType<typeof at>) => navMoves.setSection(l, 'pinned'), '/pinned'],
    ['/journal?id=abc&view=calendar', (l: ReturnType<typeof at>) => navMoves.setViewMode(l, 'list'), '/journal?id=abc'],
    ['/journal?id=abc', (l: ReturnType<typeof at>) => navMoves.setViewMode(l, 'calendar'), '/journal?id=abc&view=calendar'],
    ['/notes?id=abc', (l: ReturnType<typeof at>) => navMoves.setViewMode(l, 'calendar'), '/journal?id=abc&view=calendar'],
    ['/notes?tag=work&id=a', (l: ReturnType<typeof at>) => navMoves.setSelectedEntryId(l, 'b c'), '/notes?tag=work&id=b%20c'],
    ['/journal?id=a&view=calendar', (l: ReturnType<typeof at>) => navMoves.setSelectedEntryId(l, 'b'), '/journal?id=b&view=calendar'],
    ['/pinned?id=a', (l: ReturnType<typeof at>) => navMoves.setSelectedEntryId(l, null), '/pinned'],
    ['/journal?id=a', (l: ReturnType<typeof at>) => navMoves.setSelectedTag(l, 'a&b=c'), '/notes?tag=a%26b%3Dc'],
    ['/journal', (l: ReturnType<typeof at>) => navMoves.pushEntry(l, 'notes', 'x', 'work'), '/notes?tag=work&id=x'],
    ['/notes?tag=work', (l: ReturnType<typeof at>) => navMoves.pushEntry(l, 'pinned', 'x', 'work'), '/pinned?id=x'],
  ])('from %s', (address, move, expected) => {
    expect(move(at(address))).toBe(expected);
  });

  it.each([
    ['/journal?id=a', false, true, '/notes'],
    ['/notes', true, false, '/journal'],
    ['/journal', true, false, null],
    ['/pinned', false, true, null],
  ])('%s with journal %s, notes %s goes to %s', (path, journal, notes, expected) => {
    expect(hiddenSurfaceRedirect(path, journal, notes)).toBe(expected);
  });
});
