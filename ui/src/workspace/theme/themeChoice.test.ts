import { describe, expect, it } from 'vitest';
import { readThemeChoice } from './themeChoice';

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

describe('stored theme choice', () => {
  it.each([
    ['nothing stored', {}, { themeMode: 'auto', lightThemeId: 'paper', darkThemeId: 'ink' }],
    [
      'a light id under the dark key is ignored',
      { '@velliq/darkThemeId': 'sage' },
      { themeMode: 'auto', lightThemeId: 'paper', darkThemeId: 'ink' },
    ],
    [
      'the earlier single choice fills the light slot',
      { '@velliq/themeId': 'sage' },
      { themeMode: 'auto', lightThemeId: 'sage', darkThemeId: 'ink' },
    ],
    [
      'the earlier choice never beats a current one',
      { '@velliq/themeId': 'forest', '@velliq/darkThemeId': 'midnight' },
      { themeMode: 'auto', lightThemeId: 'paper', darkThemeId: 'midnight' },
    ],
    [
      'an unknown mode stays auto',
      { '@velliq/themeMode': 'sepia', '@velliq/lightThemeId': 'mist' },
      { themeMode: 'auto', lightThemeId: 'mist', darkThemeId: 'ink' },
    ],
    ['a chosen mode is kept', { '@velliq/themeMode': 'dark' }, { themeMode: 'dark', lightThemeId: 'paper', darkThemeId: 'ink' }],
  ])('%s', async (_name, stored, expected) => {
    const { data, storage } = memory({ ...stored, '@velliq/accentColor': '#ff0000' });
    expect(await readThemeChoice(storage)).toEqual(expected);
    expect(data.has('@velliq/themeId') || data.has('@velliq/accentColor')).toBe(false);
  });

  it('a storage that cannot be read leaves the defaults', async () => {
    const failing = { getItem: async () => Promise.reject(new Error('denied')), setItem: async () => {}, removeItem: async () => {} };
    const warn = console.warn;
    console.warn = () => {};
    try {
      expect(await readThemeChoice(failing)).toEqual({ themeMode: 'auto', lightThemeId: 'paper', darkThemeId: 'ink' });
    } finally {
      console.warn = warn;
    }
  });
});
