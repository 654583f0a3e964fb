// @vitest-environment jsdom
import { Text } from '@codemirror/state';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useAppState } from '../../store/appState';
import type { EntryRow } from '../../store/entries';
import { useSessionState } from '../../identity/sessionState';
import type { SessionRepository } from './entrySession';
import { useEntry, type EntrySessionView } from './useEntry';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// A narrow fake of the store: libsodium refuses jsdom's encoder output, and
// what is checked here is only what a render of the hook reads.
const row = {
  id: 'e1',
  date: null,
  entry_type: 'note',
  encrypted_blob: 'blob',
  nonce: 'nonce',
  created_at: '2026-01-01T00:00:00.000Z',
  updated_at: '2026-01-01T00:00:00.000Z',
  sync_status: 'synced',
} as unknown as EntryRow;

const repo: SessionRepository = {
  loadCipher: async () => {},
  getEntryById: async () => row,
  getEntryStamp: async () => ({ updated_at: row.updated_at, sync_status: row.sync_status }) as never,
  getEntryKnowingSealedText: async () => row,
  openedText: () => null,
  readEntryContent: () => '# stored\n',
  saveEntryText: async () => ({ encrypted_blob: 'b2', nonce: 'n2', updated_at: '2026-01-02T00:00:00.000Z' }) as never,
  extractTags: () => [],
  registerEntryObserver: () => () => {},
  bumpTagVersion: () => {},
  bumpSyncVersion: () => {},
  reportSaveTrouble: () => {},
};

let root: Root | null = null;

beforeEach(() => {
  useAppState.setState({ isDbReady: true, syncVersion: 0 });
  useSessionState.getState().setMasterKey(new Uint8Array(32));
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  useSessionState.getState().setMasterKey(null);
  useAppState.setState({ isDbReady: false });
});

/** Mounts a surface that reads what the entry pane reads on every render, but never the text. */
async function mountSurface() {
  let latest!: EntrySessionView;
  let renders = 0;
  function Surface({ tick }: { tick: number }) {
    latest = useEntry('e1', repo);
    renders += 1;
    return (
      <p data-tick={tick}>
        {latest.loading ? 'loading' : 'ready'} {latest.saving ? 'saving' : ''} {latest.entry?.id}
      </p>
    );
  }
  root = createRoot(document.createElement('div'));
  const draw = (tick: number) => act(async () => root!.render(<Surface tick={tick} />));
  await draw(0);
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
  return { view: () => latest, renders: () => renders, draw };
}

describe('entry session hook', () => {
  it('renders while text is typed without building the typed text; the text is built when read', async () => {
    const surface = await mountSurface();
    expect(surface.view().loading).toBe(false);
    expect(surface.view().content).toBe('# stored\n');

    const doc = Text.of(['# stored', 'typed']);
    const typed = { builds: 0, toString: () => (typed.builds++, doc.toString()) };
    surface.view().updateContent(typed);
    const before = surface.renders();
    // A parent's render and the sync counter each draw the surface again.
    await surface.draw(1);
    await act(async () => useAppState.getState().bumpSyncVersion());
    expect(surface.renders()).toBeGreaterThanOrEqual(before + 2);
    expect(typed.builds).toBe(0);

    expect(surface.view().content).toBe('# stored\ntyped');
    expect(typed.builds).toBe(1);
    expect(Object.keys(surface.view())).toEqual(expect.arrayContaining(['content', 'entry', 'updateContent', 'flushSave']));
    await act(async () => surface.view().flushSave());
  });
});
