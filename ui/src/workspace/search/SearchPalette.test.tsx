// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SearchPalette, type PaletteIndex } from './SearchPalette';
import type { SearchResult } from './searchIndex';

// Previews read entries from the database; these results have none.
vi.mock('../../store/entries', async (original) => ({ ...(await original()), getEntryById: async () => null }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// jsdom lays nothing out, so it has no scrolling.
Element.prototype.scrollIntoView ??= () => {};

/** An index whose answers the test hands out, in any order. */
function heldIndex() {
  const asked: { text: string; answer(results: SearchResult[]): Promise<void> }[] = [];
  const status = { ready: true, building: false, indexed: 0, total: 0, revision: 0 };
  const index: PaletteIndex = {
    subscribe: () => () => {},
    getStatus: () => status,
    isReady: () => true,
    isBuilding: () => false,
    build: async () => {},
    query: (text) =>
      new Promise((resolve) => {
        asked.push({ text, answer: (results) => act(async () => resolve(results)) });
      }),
  };
  const question = (text: string) => {
    const found = asked.filter((q) => q.text === text);
    if (found.length === 0) throw new Error(`"${text}" was never asked (asked: ${asked.map((q) => q.text).join(', ')})`);
    return found[found.length - 1];
  };
  return { index, question };
}

const result = (id: string, title: string): SearchResult => ({
  id,
  title,
  entryType: 'note',
  updatedAt: '2026-01-01T00:00:00.000Z',
  date: null,
  score: 1,
  match: {},
  firstTerm: null,
});

let root: Root | null = null;
let container: HTMLElement | null = null;
afterEach(() => {
  act(() => root?.unmount());
  container?.remove();
  root = null;
});

function mount(index: PaletteIndex) {
  const where = { path: '' };
  function Location() {
    const location = useLocation();
    where.path = location.pathname + location.search;
    return null;
  }
  container = document.body.appendChild(document.createElement('div'));
  root = createRoot(container);
  act(() =>
    root!.render(
      <MemoryRouter initialEntries={['/notes']}>
        <SearchPalette open onClose={() => {}} masterKey={new Uint8Array(32)} dbReady syncVersion={0} index={index} />
        <Location />
      </MemoryRouter>,
    ),
  );
  const input = container.querySelector('input')!;
  const type = (text: string) =>
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  const press = (key: string) => act(() => input.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
  const titles = () => [...container!.querySelectorAll('.velliq-search-row-title')].map((e) => e.textContent);
  return { type, press, titles, where };
}

describe('the palette with answers that come back later', () => {
  it('shows only the newest question’s answer, whatever order answers arrive in', async () => {
    const { index, question } = heldIndex();
    const palette = mount(index);
    palette.type('ha');
    palette.type('harb');
    await question('harb').answer([result('new', 'Harbour')]);
    await question('ha').answer([result('old', 'Hamlet')]);
    expect(palette.titles()).toEqual(['Harbour']);
  });

  it('Enter pressed before the answer to the current text arrived opens that answer’s top result', async () => {
    const { index, question } = heldIndex();
    const palette = mount(index);
    palette.type('mee');
    await question('mee').answer([result('team', 'Meet the team'), result('notes', 'Meeting notes')]);
    palette.press('ArrowDown');
    palette.type('meeting');
    palette.press('Enter');
    expect(palette.where.path).toBe('/notes');
    await question('meeting').answer([result('notes', 'Meeting notes')]);
    expect(palette.where.path).toBe('/notes?id=notes');
  });
});
