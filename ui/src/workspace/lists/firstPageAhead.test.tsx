// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MemoryConnection } from '../../store/testing/memoryConnection';
import { softDeleteEntry } from '../../store/entries';
import { closeRepositoryDatabase, openRepositoryDatabase } from '../../store/entries/testing/repositoryDatabase';
import { useAppState } from '../../store/appState';
import { resetFirstPageFirst } from '../../store/firstPageFirst';
import { readFirstPageAhead, resetFirstPageAhead } from './firstPageAhead';
import { archiveReader, useArchive, type ListSource } from './listSources';
import { startListReader } from './startList';

/**
 * A live row whose sealed text is never opened: the lists here run without a
 * key (libsodium refuses jsdom's encoder output, so nothing is sealed).
 */
function addEntry(id: string, entryType: 'journal' | 'note', date: string | null) {
  return db.runAsync(
    `INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status)
     VALUES (?, ?, ?, 'x', 'x', '2026-01-01T00:00:00.000Z', ?, 'synced')`,
    [id, date, entryType, date ?? '2026-01-01T00:00:00.000Z'],
  );
}
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let db: MemoryConnection;
let root: Root | null = null;
let pageQueries: number;

beforeEach(async () => {
  resetFirstPageAhead();
  resetFirstPageFirst();
  db = await openRepositoryDatabase();
  for (let day = 1; day <= 3; day++) await addEntry(`j${day}`, 'journal', `2026-03-0${day}T10:00:00.000Z`);
  await addEntry('n1', 'note', null);
  useAppState.setState({ isDbReady: true, notesSortKey: 'editTime', notesSortDir: 'desc' });
  pageQueries = 0;
  const all = db.getAllAsync.bind(db);
  vi.spyOn(db, 'getAllAsync').mockImplementation(((sql: string, ...rest: never[]) => {
    if (/FROM entries/i.test(sql) && /LIMIT/i.test(sql)) pageQueries += 1;
    return all(sql, ...rest);
  }) as typeof db.getAllAsync);
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  vi.restoreAllMocks();
  closeRepositoryDatabase(db);
  useAppState.setState({ isDbReady: false });
});

/** Mounts a list of one entry type; `renders` records the ids of every render, the first render included. */
function mountList(entryType: 'journal' | 'note') {
  const renders: string[][] = [];
  let latest!: ListSource;
  function List() {
    latest = useArchive(entryType);
    renders.push(latest.entries.map((e) => e.id));
    return null;
  }
  const host = document.createElement('div');
  root = createRoot(host);
  act(() => root!.render(<List />));
  return { renders, source: () => latest };
}

async function settle() {
  for (let i = 0; i < 10; i++) await act(async () => await new Promise((resolve) => setTimeout(resolve, 0)));
}

const journalReader = () => archiveReader('journal', 'editTime', 'desc');

describe('the first list page read ahead at start', () => {
  it('is drawn in the list’s first render when it has arrived, and the list asks for nothing more', async () => {
    readFirstPageAhead(journalReader());
    await settle();
    expect(pageQueries).toBe(1);

    const list = mountList('journal');
    expect(list.renders[0]).toEqual(['j3', 'j2', 'j1']);
    await settle();
    expect(pageQueries).toBe(1);
    expect(list.source()).toMatchObject({ loading: false, hasMore: false, totalCount: 3 });
  });

  it('is waited for by a list that mounts before it has arrived, without a second query', async () => {
    readFirstPageAhead(journalReader());
    const list = mountList('journal');
    expect(list.renders[0]).toEqual([]);
    await settle();
    expect(pageQueries).toBe(1);
    expect(list.source().entries.map((e) => e.id)).toEqual(['j3', 'j2', 'j1']);
  });

  it.each([
    ['arrived before the write', true],
    ['still under way at the write', false],
  ])('is never shown once a write was queued after it (%s)', async (_name, waitFirst) => {
    readFirstPageAhead(journalReader());
    if (waitFirst) await settle();
    await softDeleteEntry('j3');
    const list = mountList('journal');
    expect(list.renders[0]).not.toContain('j3');
    await settle();
    expect(list.renders.flat()).not.toContain('j3');
    expect(list.source().entries.map((e) => e.id)).toEqual(['j2', 'j1']);
    expect(pageQueries).toBe(2);
  });

  it('goes only to a list with the same reader; another list reads for itself', async () => {
    readFirstPageAhead(journalReader());
    await settle();
    const notes = mountList('note');
    expect(notes.renders[0]).toEqual([]);
    await settle();
    expect(notes.source().entries.map((e) => e.id)).toEqual(['n1']);
    expect(pageQueries).toBe(2);
  });

  it('is handed over once: a list mounted again reads for itself', async () => {
    readFirstPageAhead(journalReader());
    await settle();
    mountList('journal');
    await settle();
    act(() => root?.unmount());
    await softDeleteEntry('j1');
    const again = mountList('journal');
    expect(again.renders[0]).toEqual([]);
    await settle();
    expect(again.source().entries.map((e) => e.id)).toEqual(['j3', 'j2']);
  });

  it('that failed leaves the list to read for itself', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    readFirstPageAhead({ ...journalReader(), readPage: () => Promise.reject(new Error('disk gone')) });
    const list = mountList('journal');
    await settle();
    expect(list.source().entries.map((e) => e.id)).toEqual(['j3', 'j2', 'j1']);
    expect(error).toHaveBeenCalledWith('[lists] reading the first list page ahead failed', expect.any(Error));
  });
});

describe('the list a start shows', () => {
  it.each([
    ['/', '', 'archive:journal:'],
    ['/welcome', '', 'archive:journal:'],
    ['/settings', '', 'archive:journal:'],
    ['/journal', '?view=calendar', 'archive:journal:'],
    ['/notes', '', 'archive:note:editTime:desc'],
    ['/notes', '?tag=work%2Fplans', 'tag:work/plans:editTime:desc:0'],
    ['/pinned', '', 'pinned'],
    ['/trash', '', 'trash'],
  ])('at %s%s is read with the key its list uses', (pathname, search, key) => {
    expect(startListReader(pathname, search, 'editTime', 'desc').key).toBe(key);
  });

  it('is not read ahead when its list reads everything at once (notes by name)', async () => {
    readFirstPageAhead(startListReader('/notes', '', 'name', 'asc'));
    await settle();
    expect(pageQueries).toBe(0);
  });
});
