/** The colour roles every screen paints with. */
export interface ThemeColors {
  bg: string;
  surface: string;
  text: string;
  textSecondary: string;
  textMuted: string;
  border: string;
  accent: string;
  accentLight: string;
  destructive: string;
  saving: string;
  synced: string;
}

export type ResolvedMode = 'light' | 'dark';

/** A colour theme the user can pick for light or for dark mode. */
export interface Theme {
  id: string;
  label: string;
  description: string;
  mode: ResolvedMode;
  colors: ThemeColors;
}

const STATUS: Record<ResolvedMode, Pick<ThemeColors, 'destructive' | 'saving' | 'synced'>> = {
  light: { destructive: '#CE5E4D', saving: '#C08B3A', synced: '#5B8F63' },
  dark: { destructive: '#E58B7A', saving: '#D8AC63', synced: '#86BE8E' },
};

function hexToRgb(hex: string): [number, number, number] {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function rgbToHsl([r, g, b]: [number, number, number]): [number, number, number] {
  const [rn, gn, bn] = [r / 255, g / 255, b / 255];
  const max = Math.max(rn, gn, bn);
  const min = Math.min(rn, gn, bn);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l * 100];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  const h = max === rn ? (gn - bn) / d + (gn < bn ? 6 : 0) : max === gn ? (bn - rn) / d + 2 : (rn - gn) / d + 4;
  return [h * 60, s * 100, l * 100];
}

function hslToHex(h: number, s: number, l: number): string {
  const sn = s / 100;
  const ln = l / 100;
  const k = (n: number) => (n + h / 30) % 12;
  const a = sn * Math.min(ln, 1 - ln);
  const channel = (n: number) => Math.round(255 * (ln - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)))));
  return '#' + [channel(0), channel(8), channel(4)].map((c) => c.toString(16).padStart(2, '0').toUpperCase()).join('');
}

/**
 * The selection and highlight colour of a theme: the accent's hue with its
 * saturation capped (42 light, 36 dark) at lightness 90 (light) or 20 (dark).
 */
export function deriveAccentLight(accent: string, mode: ResolvedMode): string {
  const [h, s] = rgbToHsl(hexToRgb(accent));
  return mode === 'light' ? hslToHex(h, Math.min(s, 42), 90) : hslToHex(h, Math.min(s, 36), 20);
}

type Row = [
  id: string,
  label: string,
  description: string,
  mode: ResolvedMode,
  bg: string,
  surface: string,
  text: string,
  textSecondary: string,
  textMuted: string,
  border: string,
  accent: string,
];

const ROWS: Row[] = [
  ['paper', 'Paper', 'Warm paper, ink, rust', 'light', '#F4EAD9', '#FFFBF1', '#2A1F14', '#6E5E4B', '#9B8A75', '#E7D9C0', '#D97742'],
  ['honey', 'Honey', 'Soft amber on cream', 'light', '#F8ECC8', '#FFFAEA', '#2A2014', '#6B5A3F', '#998669', '#E8D9B5', '#B26A28'],
  ['sage', 'Sage', 'Cool sage with mauve', 'light', '#E8E6D4', '#F6F5E8', '#26302A', '#5C6A5F', '#8B978E', '#D7D6C2', '#8A5A7A'],
  ['mist', 'Mist', 'Slate fog, deep blue', 'light', '#E6E7E4', '#F5F6F3', '#1F2528', '#566066', '#8A949A', '#D3D5D1', '#4A7AA3'],
  ['cocoa', 'Cocoa', 'Dark roast, honey accent', 'dark', '#1A130C', '#2A1F14', '#F4EAD9', '#C8B69A', '#8E7E68', '#3A2C1E', '#F6C95A'],
  ['ink', 'Ink', 'Charcoal with rust', 'dark', '#14120F', '#1F1D1A', '#F3ECE4', '#BFB6AB', '#8C857C', '#2E2A26', '#E48450'],
  ['forest', 'Forest', 'Deep moss, low light', 'dark', '#0F1714', '#1A221C', '#E8EEE8', '#B5C2B7', '#7B8A7E', '#28302A', '#8FBE8F'],
  ['midnight', 'Midnight', 'Inky blue, cool steel', 'dark', '#0E1320', '#1A2030', '#E6EAF2', '#B0B9C9', '#7A8392', '#28304A', '#7DB4D6'],
];

/** The eight themes, light ones first, in menu order. */
export const THEMES: readonly Theme[] = ROWS.map(
  ([id, label, description, mode, bg, surface, text, textSecondary, textMuted, border, accent]) => ({
    id,
    label,
    description,
    mode,
    colors: { bg, surface, text, textSecondary, textMuted, border, accent, accentLight: deriveAccentLight(accent, mode), ...STATUS[mode] },
  }),
);

export const LIGHT_THEMES: readonly Theme[] = THEMES.filter((t) => t.mode === 'light');
export const DARK_THEMES: readonly Theme[] = THEMES.filter((t) => t.mode === 'dark');
export const DEFAULT_LIGHT_THEME_ID = 'paper';
export const DEFAULT_DARK_THEME_ID = 'ink';

/** The theme with this id among the given mode's themes (or all), else the first of that list. */
export function findTheme(id: string | null | undefined, mode?: ResolvedMode): Theme {
  const list = mode === 'light' ? LIGHT_THEMES : mode === 'dark' ? DARK_THEMES : THEMES;
  return list.find((t) => t.id === id) ?? list[0];
}

/** True when the id names a theme of that mode. */
export function isThemeOfMode(id: string | null | undefined, mode: ResolvedMode): id is string {
  return THEMES.some((t) => t.id === id && t.mode === mode);
}

/** The spacing scale shared by every screen, in pixels. */
export const spacing = { xs: 4, sm: 8, md: 16, lg: 24, xl: 32, xxl: 48 } as const;
/** Corner radii shared by every screen, in pixels. */
export const radius = { sm: 8, md: 12, lg: 16, full: 999 } as const;

/**
 * The root style properties of a theme. The short brand names the shell's
 * base style already uses (ink, muted) are kept next to the role names.
 */
export function themeVariables(colors: ThemeColors): Record<string, string> {
  return {
    '--velliq-bg': colors.bg,
    '--velliq-surface': colors.surface,
    '--velliq-text': colors.text,
    '--velliq-ink': colors.text,
    '--velliq-text-secondary': colors.textSecondary,
    '--velliq-text-muted': colors.textMuted,
    '--velliq-muted': colors.textMuted,
    '--velliq-border': colors.border,
    '--velliq-accent': colors.accent,
    '--velliq-accent-light': colors.accentLight,
    '--velliq-destructive': colors.destructive,
    '--velliq-saving': colors.saving,
    '--velliq-synced': colors.synced,
  };
}
