// @vitest-environment jsdom
import { act, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it, vi } from 'vitest';
import type { AsyncKeyValueStorage } from '../../platform/asyncStorage';
import { FeatureProvider, readStoredFeatures, useFeatures, type FeatureRemote, type Features } from './FeatureProvider';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function memoryStorage(initial: Record<string, string>): AsyncKeyValueStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: async (key) => data.get(key) ?? null,
    setItem: async (key, value) => void data.set(key, value),
    removeItem: async (key) => void data.delete(key),
  };
}

const J = '@velliq/featureJournalEnabled';
const N = '@velliq/featureNotesEnabled';
const OLD_J = '@marnox/featureJournalEnabled';
const OLD_N = '@marnox/featureNotesEnabled';

describe('readStoredFeatures', () => {
  it.each([
    ['nothing stored: both shown', {}, { journal: true, notes: true }, {}],
    [
      'both off: Journal comes back on and is stored',
      { [J]: 'false', [N]: 'false' },
      { journal: true, notes: false },
      { [J]: 'true', [N]: 'false' },
    ],
    ['anything but "false" reads as on', { [J]: 'nope', [N]: 'false' }, { journal: true, notes: false }, { [J]: 'nope', [N]: 'false' }],
    ['earlier keys move over and are removed', { [OLD_J]: 'false' }, { journal: false, notes: true }, { [J]: 'false' }],
    [
      'a current value wins over an earlier key, which is still removed',
      { [J]: 'true', [OLD_J]: 'false', [OLD_N]: 'false' },
      { journal: true, notes: false },
      { [J]: 'true', [N]: 'false' },
    ],
  ])('%s', async (_name, stored, expected, after) => {
    const storage = memoryStorage(stored);
    expect(await readStoredFeatures(storage)).toEqual(expected);
    expect(Object.fromEntries(storage.data)).toEqual(after);
  });
});

async function mount(props: {
  storage: AsyncKeyValueStorage;
  userId: string | null;
  remote?: FeatureRemote;
  alert: (m: string, t: string) => void;
}) {
  let features!: Features;
  function Probe() {
    const f = useFeatures();
    useEffect(() => void (features = f));
    features = f;
    return null;
  }
  const root = createRoot(document.createElement('div'));
  await act(async () => {
    root.render(
      <FeatureProvider {...props}>
        <Probe />
      </FeatureProvider>,
    );
  });
  await vi.waitFor(() => expect(features.loaded).toBe(true));
  return { current: () => features, unmount: () => act(() => root.unmount()) };
}

describe('FeatureProvider', () => {
  it('refuses to hide the last visible surface with the alert, and stores and uploads accepted changes', async () => {
    const storage = memoryStorage({ [N]: 'false' });
    const alert = vi.fn();
    const remote: FeatureRemote = { fetchPreferences: vi.fn(async () => null), pushPreferences: vi.fn(async () => true) };
    const view = await mount({ storage, userId: 'u1', remote, alert });
    // No remote record: this device's switches are uploaded.
    await vi.waitFor(() => expect(remote.pushPreferences).toHaveBeenCalledWith('u1', true, false));

    await act(async () => view.current().setJournalEnabled(false));
    expect(alert).toHaveBeenCalledWith('At least one of Journal or Notes must be enabled.', "Can't disable");
    expect(view.current().journalEnabled).toBe(true);

    await act(async () => view.current().setNotesEnabled(true));
    await act(async () => view.current().setJournalEnabled(false));
    expect([view.current().journalEnabled, view.current().notesEnabled]).toEqual([false, true]);
    expect(storage.data.get(J)).toBe('false');
    expect(remote.pushPreferences).toHaveBeenLastCalledWith('u1', false, true);
    await view.unmount();
  });

  it('adopts the remote record once per user and stores it locally', async () => {
    const storage = memoryStorage({});
    const remote: FeatureRemote = {
      fetchPreferences: vi.fn(async () => ({ journalEnabled: false, notesEnabled: true })),
      pushPreferences: vi.fn(async () => true),
    };
    const view = await mount({ storage, userId: 'u2', remote, alert: vi.fn() });
    await vi.waitFor(() => expect(view.current().journalEnabled).toBe(false));
    expect(storage.data.get(J)).toBe('false');
    expect(remote.fetchPreferences).toHaveBeenCalledTimes(1);
    expect(remote.pushPreferences).not.toHaveBeenCalled();
    await view.unmount();
  });
});
