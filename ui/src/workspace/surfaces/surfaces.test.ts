import { describe, expect, it } from 'vitest';
import { createSurfacesStore, readSurfaceFlags } from './surfaces';
import { subscribeConfirm } from '../../platform/confirmService';

function memory(initial: Record<string, string>) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    storage: {
      getItem: async (k: string) => data.get(k) ?? null,
      setItem: async (k: string, v: string) => void data.set(k, v),
      removeItem: async (k: string) => void data.delete(k),
    },
  };
}

describe('surfaces shown', () => {
  it.each([
    ['nothing stored shows both', {}, { journalEnabled: true, notesEnabled: true }],
    [
      'both off starts with Journal on',
      { '@velliq/featureJournalEnabled': 'false', '@velliq/featureNotesEnabled': 'false' },
      { journalEnabled: true, notesEnabled: false },
    ],
    ['only "false" turns a surface off', { '@velliq/featureNotesEnabled': 'no' }, { journalEnabled: true, notesEnabled: true }],
    [
      'an earlier key fills an empty current one',
      { '@marnox/featureNotesEnabled': 'false' },
      { journalEnabled: true, notesEnabled: false },
    ],
    [
      'an earlier key never beats a current one',
      { '@marnox/featureNotesEnabled': 'false', '@velliq/featureNotesEnabled': 'true' },
      { journalEnabled: true, notesEnabled: true },
    ],
  ])('%s', async (_name, stored, expected) => {
    const { data, storage } = memory(stored);
    expect(await readSurfaceFlags(storage)).toEqual(expected);
    expect([...data.keys()].some((k) => k.startsWith('@marnox/'))).toBe(false);
    if (!expected.notesEnabled) expect(data.get('@velliq/featureJournalEnabled') ?? 'true').toBe('true');
  });

  it('refuses to hide the only visible surface with the "Can\'t disable" alert, and stores other changes', async () => {
    const { data, storage } = memory({ '@velliq/featureNotesEnabled': 'false' });
    const store = createSurfacesStore(storage);
    await store.getState().load();
    const asked: unknown[] = [];
    const stop = subscribeConfirm((request, resolve) => {
      asked.push(request);
      resolve(true);
    });
    try {
      await store.getState().setJournalEnabled(false);
      expect(asked).toEqual([{ message: 'At least one of Journal or Notes must be enabled.', title: "Can't disable", alert: true }]);
      expect(store.getState().journalEnabled).toBe(true);

      await store.getState().setNotesEnabled(true);
      await store.getState().setJournalEnabled(false);
      expect(store.getState()).toMatchObject({ journalEnabled: false, notesEnabled: true });
      expect(data.get('@velliq/featureJournalEnabled')).toBe('false');
    } finally {
      stop();
    }
  });
});
