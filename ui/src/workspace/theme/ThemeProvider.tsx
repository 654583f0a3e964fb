import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { asyncStorage } from '../../platform/asyncStorage';
import {
  DARK_THEMES,
  LIGHT_THEMES,
  findTheme,
  isThemeOfMode,
  radius,
  spacing,
  themeVariables,
  type ResolvedMode,
  type Theme,
  type ThemeColors,
} from './themes';
import { DARK_THEME_KEY, LIGHT_THEME_KEY, THEME_MODE_KEY, readThemeChoice, type ThemeChoice, type ThemeMode } from './themeChoice';

/** What every screen reads about the active theme. */
export interface ThemeView {
  colors: ThemeColors;
  resolvedMode: ResolvedMode;
  themeMode: ThemeMode;
  lightThemeId: string;
  darkThemeId: string;
  lightThemes: readonly Theme[];
  darkThemes: readonly Theme[];
  setThemeMode(mode: ThemeMode): void;
  setLightThemeId(id: string): void;
  setDarkThemeId(id: string): void;
  spacing: typeof spacing;
  radius: typeof radius;
}

const noop = () => {};
const ThemeContext = createContext<ThemeView>({
  colors: findTheme('paper').colors,
  resolvedMode: 'light',
  themeMode: 'auto',
  lightThemeId: 'paper',
  darkThemeId: 'ink',
  lightThemes: LIGHT_THEMES,
  darkThemes: DARK_THEMES,
  setThemeMode: noop,
  setLightThemeId: noop,
  setDarkThemeId: noop,
  spacing,
  radius,
});

/** The active theme, its choice and the setters. */
export function useTheme(): ThemeView {
  return useContext(ThemeContext);
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;
}

function store(key: string, value: string): void {
  asyncStorage.setItem(key, value).catch((error) => console.warn('[theme] could not store', key, error));
}

/** Writes the theme's colours onto the root and the body, where the base style's per-mode rules would otherwise win. */
function paint(colors: ThemeColors, mode: ResolvedMode): void {
  const variables = themeVariables(colors);
  for (const element of [document.documentElement, document.body]) {
    for (const [name, value] of Object.entries(variables)) element.style.setProperty(name, value);
    element.style.setProperty('color-scheme', mode);
  }
  document.body.setAttribute('data-velliq-theme', mode);
}

/**
 * Reads the stored theme choice before drawing anything (so the first frame
 * shows only the brand background and never flashes a wrong theme), then
 * paints the active theme's colours onto the document, writes the resolved
 * mode to the body's data-velliq-theme and follows the system scheme while
 * "auto" is chosen.
 */
export function ThemeProvider({ children }: { children: ReactNode }) {
  const [choice, setChoice] = useState<ThemeChoice | null>(null);
  const [systemDark, setSystemDark] = useState(systemPrefersDark);

  useEffect(() => {
    let live = true;
    void readThemeChoice(asyncStorage).then((read) => {
      if (live) setChoice(read);
    });
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia('(prefers-color-scheme: dark)');
    const onChange = () => setSystemDark(query.matches);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);

  const mode = choice?.themeMode ?? 'auto';
  const resolvedMode: ResolvedMode = mode === 'auto' ? (systemDark ? 'dark' : 'light') : mode;
  const colors = findTheme(resolvedMode === 'dark' ? choice?.darkThemeId : choice?.lightThemeId, resolvedMode).colors;

  useEffect(() => {
    if (choice !== null) paint(colors, resolvedMode);
  }, [choice, colors, resolvedMode]);

  const setThemeMode = useCallback((next: ThemeMode) => {
    setChoice((c) => (c ? { ...c, themeMode: next } : c));
    store(THEME_MODE_KEY, next);
  }, []);
  const setLightThemeId = useCallback((id: string) => {
    if (!isThemeOfMode(id, 'light')) return;
    setChoice((c) => (c ? { ...c, lightThemeId: id } : c));
    store(LIGHT_THEME_KEY, id);
  }, []);
  const setDarkThemeId = useCallback((id: string) => {
    if (!isThemeOfMode(id, 'dark')) return;
    setChoice((c) => (c ? { ...c, darkThemeId: id } : c));
    store(DARK_THEME_KEY, id);
  }, []);

  const view = useMemo<ThemeView | null>(
    () =>
      choice && {
        colors,
        resolvedMode,
        themeMode: choice.themeMode,
        lightThemeId: choice.lightThemeId,
        darkThemeId: choice.darkThemeId,
        lightThemes: LIGHT_THEMES,
        darkThemes: DARK_THEMES,
        setThemeMode,
        setLightThemeId,
        setDarkThemeId,
        spacing,
        radius,
      },
    [choice, colors, resolvedMode, setThemeMode, setLightThemeId, setDarkThemeId],
  );

  if (view === null) return null;
  return <ThemeContext.Provider value={view}>{children}</ThemeContext.Provider>;
}

/** The chosen and the resolved light/dark mode (kept for screens that need only these two). */
export function useThemeMode(): { themeMode: ThemeMode; resolvedMode: ResolvedMode } {
  const { themeMode, resolvedMode } = useTheme();
  return { themeMode, resolvedMode };
}
