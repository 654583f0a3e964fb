import { SANS_FONTS, MONO_FONTS, DEFAULT_PRODUCT_FONT_ID, DEFAULT_EDITOR_FONT_ID, DEFAULT_MONO_FONT_ID } from './fonts';
import { readWebStorage } from '../../platform/webStorage';

/**
 * The user's synced preferences: each lives in web storage under "velliq."
 * plus its synced key (read synchronously at start) and in the `app_settings`
 * table under the synced key (travels between devices).
 */
export interface SyncedPreferences {
  editorViewMode: 'simple' | 'raw';
  showLineNumbers: boolean;
  editorMaxWidth: 'narrow' | 'wide' | 'full';
  editorTextWrap: boolean;
  editorFontSize: number;
  productFontId: string;
  editorFontId: string;
  monoFontId: string;
  notesSortKey: 'editTime' | 'createTime' | 'name';
  notesSortDir: 'asc' | 'desc';
  tagsSortMode: 'name' | 'custom';
  dateTimeFormat: string;
}

export type PreferenceName = keyof SyncedPreferences;

export const DEFAULT_EDITOR_FONT_SIZE = 17;
export const MIN_EDITOR_FONT_SIZE = 13;
export const MAX_EDITOR_FONT_SIZE = 22;
export const DEFAULT_DATE_TIME_FORMAT = 'verbose-12h';

/** Every date format id the lists know how to draw. */
export const DATE_TIME_FORMAT_IDS: readonly string[] = [
  'verbose-12h',
  'verbose-24h',
  'compact-12h',
  'compact-24h',
  'us-slash-12h',
  'eu-slash-24h',
  'iso',
  'verbal-12h',
  'verbal-24h',
];

export const DEFAULT_PREFERENCES: Readonly<SyncedPreferences> = {
  editorViewMode: 'simple',
  showLineNumbers: false,
  editorMaxWidth: 'wide',
  editorTextWrap: true,
  editorFontSize: DEFAULT_EDITOR_FONT_SIZE,
  productFontId: DEFAULT_PRODUCT_FONT_ID,
  editorFontId: DEFAULT_EDITOR_FONT_ID,
  monoFontId: DEFAULT_MONO_FONT_ID,
  notesSortKey: 'editTime',
  notesSortDir: 'desc',
  tagsSortMode: 'name',
  dateTimeFormat: DEFAULT_DATE_TIME_FORMAT,
};

/** The order in which the preferences are listed (and read from `app_settings`). */
export const PREFERENCE_NAMES = Object.keys(DEFAULT_PREFERENCES) as PreferenceName[];

/** The web storage key of a preference: "velliq." plus its synced key. */
export function localPreferenceKey(name: PreferenceName): string {
  return `velliq.${name}`;
}

/** Rounds and clamps an editor font size into 13–22 (non-numbers give 17). */
export function clampEditorFontSize(value: number): number {
  if (!Number.isFinite(value)) return DEFAULT_EDITOR_FONT_SIZE;
  return Math.min(MAX_EDITOR_FONT_SIZE, Math.max(MIN_EDITOR_FONT_SIZE, Math.round(value)));
}

function oneOf<T extends string>(allowed: readonly T[]) {
  return (text: string): T | undefined => ((allowed as readonly string[]).includes(text) ? (text as T) : undefined);
}

function flag(text: string): boolean | undefined {
  return text === 'true' ? true : text === 'false' ? false : undefined;
}

/**
 * How each stored text turns into a value; undefined means "not allowed", so
 * the caller keeps its default (reading) or current value (hydrating).
 */
const PARSERS: { [K in PreferenceName]: (text: string) => SyncedPreferences[K] | undefined } = {
  editorViewMode: oneOf(['simple', 'raw'] as const),
  showLineNumbers: flag,
  editorMaxWidth: oneOf(['narrow', 'wide', 'full'] as const),
  editorTextWrap: flag,
  editorFontSize: (t) => clampEditorFontSize(parseInt(t, 10)),
  productFontId: (t) => (SANS_FONTS.some((f) => f.id === t) ? t : undefined),
  editorFontId: (t) => (SANS_FONTS.some((f) => f.id === t) ? t : undefined),
  monoFontId: (t) => (MONO_FONTS.some((f) => f.id === t) ? t : undefined),
  notesSortKey: oneOf(['editTime', 'createTime', 'name'] as const),
  notesSortDir: oneOf(['asc', 'desc'] as const),
  tagsSortMode: oneOf(['name', 'custom'] as const),
  dateTimeFormat: (t) => (DATE_TIME_FORMAT_IDS.includes(t) ? t : undefined),
};

/** The value a stored text stands for, or undefined when it is not allowed. */
export function parsePreference<K extends PreferenceName>(name: K, text: string | null | undefined): SyncedPreferences[K] | undefined {
  if (text === null || text === undefined) return undefined;
  return PARSERS[name](text) as SyncedPreferences[K] | undefined;
}

/** The stored text of a value (booleans and numbers as their decimal text). */
export function formatPreference<K extends PreferenceName>(_name: K, value: SyncedPreferences[K]): string {
  return String(value);
}

/**
 * Reads every preference from web storage; anything missing, unreadable or
 * not allowed yields its default.
 */
export function readLocalPreferences(): SyncedPreferences {
  const prefs = { ...DEFAULT_PREFERENCES } as Record<PreferenceName, unknown>;
  for (const name of PREFERENCE_NAMES) {
    const value = parsePreference(name, readWebStorage(localPreferenceKey(name)));
    if (value !== undefined) prefs[name] = value;
  }
  return prefs as unknown as SyncedPreferences;
}
