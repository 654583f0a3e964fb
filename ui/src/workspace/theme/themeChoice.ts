import type { AsyncKeyValueStorage } from '../../platform/asyncStorage';
import { DEFAULT_DARK_THEME_ID, DEFAULT_LIGHT_THEME_ID, isThemeOfMode } from './themes';

export type ThemeMode = 'light' | 'dark' | 'auto';

export const THEME_MODE_KEY = '@velliq/themeMode';
export const LIGHT_THEME_KEY = '@velliq/lightThemeId';
export const DARK_THEME_KEY = '@velliq/darkThemeId';
/** Earlier single theme choice and accent, read once and removed. */
export const LEGACY_THEME_KEY = '@velliq/themeId';
export const LEGACY_ACCENT_KEY = '@velliq/accentColor';

/** The device's theme choice: a mode and one theme per resolved mode. */
export interface ThemeChoice {
  themeMode: ThemeMode;
  lightThemeId: string;
  darkThemeId: string;
}

export const DEFAULT_THEME_CHOICE: ThemeChoice = {
  themeMode: 'auto',
  lightThemeId: DEFAULT_LIGHT_THEME_ID,
  darkThemeId: DEFAULT_DARK_THEME_ID,
};

/** True for the three modes the user can choose. */
export function isThemeMode(value: unknown): value is ThemeMode {
  return value === 'light' || value === 'dark' || value === 'auto';
}

/**
 * Reads the stored choice: a stored id counts only when it names a theme of
 * its own mode, otherwise the earlier single choice fills in when it fits.
 * The earlier keys are then removed. Any read failure leaves the defaults.
 */
export async function readThemeChoice(storage: AsyncKeyValueStorage): Promise<ThemeChoice> {
  const choice = { ...DEFAULT_THEME_CHOICE };
  try {
    const [mode, light, dark, legacy] = await Promise.all([
      storage.getItem(THEME_MODE_KEY),
      storage.getItem(LIGHT_THEME_KEY),
      storage.getItem(DARK_THEME_KEY),
      storage.getItem(LEGACY_THEME_KEY),
    ]);
    if (isThemeMode(mode)) choice.themeMode = mode;
    if (isThemeOfMode(light, 'light')) choice.lightThemeId = light;
    else if (isThemeOfMode(legacy, 'light')) choice.lightThemeId = legacy;
    if (isThemeOfMode(dark, 'dark')) choice.darkThemeId = dark;
    else if (isThemeOfMode(legacy, 'dark')) choice.darkThemeId = legacy;
  } catch (error) {
    console.warn('[theme] stored choice unreadable, using defaults:', error);
    return choice;
  }
  await Promise.all([storage.removeItem(LEGACY_THEME_KEY), storage.removeItem(LEGACY_ACCENT_KEY)]).catch((error) =>
    console.warn('[theme] could not remove earlier theme keys:', error),
  );
  return choice;
}
