import { describe, expect, it } from 'vitest';
import { deriveAccentLight, findTheme, THEMES } from './themes';

// The accentLight column of the theme table, as published.
const PUBLISHED_ACCENT_LIGHT: Record<string, string> = {
  paper: '#F0E2DB',
  honey: '#F0E5DB',
  sage: '#EBE0E7',
  mist: '#DCE6EF',
  cocoa: '#453B21',
  ink: '#452E21',
  forest: '#254125',
  midnight: '#213745',
};

describe('themes', () => {
  it.each(THEMES.map((t) => [t.id, t.colors.accent, t.mode] as const))(
    '%s: the highlight derived from %s matches the table',
    (id, accent, mode) => {
      expect(deriveAccentLight(accent, mode)).toBe(PUBLISHED_ACCENT_LIGHT[id]);
    },
  );

  it.each([
    ['sage', 'light', 'sage'],
    ['sage', 'dark', 'cocoa'],
    ['nope', 'light', 'paper'],
    ['midnight', undefined, 'midnight'],
    [null, undefined, 'paper'],
  ] as const)('find %s in %s gives %s', (id, mode, expected) => {
    expect(findTheme(id, mode).id).toBe(expected);
  });
});
