import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { asyncStorage } from '../platform/asyncStorage';

export type ThemeMode = 'light' | 'dark' | 'auto';
export type ResolvedMode = 'light' | 'dark';

export const THEME_MODE_KEY = '@velliq/themeMode';

interface ThemeView {
  themeMode: ThemeMode;
  resolvedMode: ResolvedMode;
}

const ThemeContext = createContext<ThemeView>({ themeMode: 'auto', resolvedMode: 'light' });

/** The chosen and the resolved light/dark mode. */
export function useThemeMode(): ThemeView {
  return useContext(ThemeContext);
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;
}

async function readStoredMode(): Promise<ThemeMode> {
  try {
    const stored = await asyncStorage.getItem(THEME_MODE_KEY);
    return stored === 'light' || stored === 'dark' || stored === 'auto' ? stored : 'auto';
  } catch (error) {
    console.error('[theme] reading the stored theme mode failed:', error);
    return 'auto';
  }
}

/**
 * Reads the stored theme choice before drawing anything (so the first frame
 * shows only the brand background and never flashes a wrong theme), then
 * writes the resolved mode to the body's data-velliq-theme and follows the
 * system scheme while "auto" is chosen.
 */
export function ThemeProvider({ children }: { children: ReactNode }) {
  const [themeMode, setThemeMode] = useState<ThemeMode | null>(null);
  const [systemDark, setSystemDark] = useState(systemPrefersDark);

  useEffect(() => {
    let live = true;
    void readStoredMode().then((mode) => {
      if (live) setThemeMode(mode);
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

  const resolvedMode: ResolvedMode = themeMode === 'auto' || themeMode === null ? (systemDark ? 'dark' : 'light') : themeMode;

  useEffect(() => {
    if (themeMode !== null) document.body.setAttribute('data-velliq-theme', resolvedMode);
  }, [themeMode, resolvedMode]);

  if (themeMode === null) return null;
  return <ThemeContext.Provider value={{ themeMode, resolvedMode }}>{children}</ThemeContext.Provider>;
}
