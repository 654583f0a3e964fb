/** A font the user can pick; its label is also its CSS family name. */
export interface FontChoice {
  id: string;
  label: string;
  weights: readonly number[];
}

/** Sans-serif choices for product text and the editor, in menu order. */
export const SANS_FONTS: readonly FontChoice[] = [
  { id: 'lexend', label: 'Lexend', weights: [300, 400, 500, 600, 700] },
  { id: 'inter', label: 'Inter', weights: [400, 500, 600, 700] },
  { id: 'roboto', label: 'Roboto', weights: [400, 500, 700] },
  { id: 'open-sans', label: 'Open Sans', weights: [400, 500, 600, 700] },
  { id: 'poppins', label: 'Poppins', weights: [400, 500, 600, 700] },
];

/** Monospace choices for code, gutters and small labels, in menu order. */
export const MONO_FONTS: readonly FontChoice[] = [
  { id: 'jetbrains', label: 'JetBrains Mono', weights: [400, 500] },
  { id: 'fira', label: 'Fira Code', weights: [400, 500] },
  { id: 'source-code-pro', label: 'Source Code Pro', weights: [400, 500] },
  { id: 'roboto-mono', label: 'Roboto Mono', weights: [400, 500] },
  { id: 'ibm-plex-mono', label: 'IBM Plex Mono', weights: [400, 500] },
];

export const DEFAULT_PRODUCT_FONT_ID = 'lexend';
export const DEFAULT_EDITOR_FONT_ID = 'lexend';
export const DEFAULT_MONO_FONT_ID = 'jetbrains';

/** The sans-serif font with this id, or the first of the list for an unknown id. */
export function findSansFont(id: string): FontChoice {
  return SANS_FONTS.find((f) => f.id === id) ?? SANS_FONTS[0];
}

/** The monospace font with this id, or the first of the list for an unknown id. */
export function findMonoFont(id: string): FontChoice {
  return MONO_FONTS.find((f) => f.id === id) ?? MONO_FONTS[0];
}
