/** The theme provider lives with the themes in the workspace; the shell mounts it from here. */
export { ThemeProvider, useThemeMode, useTheme } from '../workspace/theme/ThemeProvider';
export type { ThemeMode } from '../workspace/theme/themeChoice';
export { THEME_MODE_KEY } from '../workspace/theme/themeChoice';
export type { ResolvedMode } from '../workspace/theme/themes';
