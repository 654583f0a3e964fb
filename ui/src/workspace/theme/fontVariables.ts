import { useEffect } from 'react';
import { useAppState } from '../../store/appState';
import { findMonoFont, findSansFont } from '../../store/settings/fonts';

/** A family name as CSS needs it: wrapped in single quotes when it holds white space, unless already quoted. */
export function cssFamily(name: string): string {
  if (!/\s/.test(name) || /^(['"]).*\1$/.test(name)) return name;
  return `'${name}'`;
}

/** The root style properties for the chosen fonts and editor size. */
export function fontVariables(choice: {
  productFontId: string;
  editorFontId: string;
  monoFontId: string;
  editorFontSize: number;
}): Record<string, string> {
  return {
    '--velliq-font-product': cssFamily(findSansFont(choice.productFontId).label),
    '--velliq-font-editor': cssFamily(findSansFont(choice.editorFontId).label),
    '--velliq-font-mono': cssFamily(findMonoFont(choice.monoFontId).label),
    '--velliq-editor-size': `${choice.editorFontSize}px`,
  };
}

/**
 * Keeps the document root's font properties in step with the chosen fonts.
 * Every family is carried with the program (the bundled stylesheet), so the
 * font stylesheet link itself never changes.
 */
export function useFontVariables(): void {
  const productFontId = useAppState((s) => s.productFontId);
  const editorFontId = useAppState((s) => s.editorFontId);
  const monoFontId = useAppState((s) => s.monoFontId);
  const editorFontSize = useAppState((s) => s.editorFontSize);
  useEffect(() => {
    const root = document.documentElement.style;
    for (const [name, value] of Object.entries(fontVariables({ productFontId, editorFontId, monoFontId, editorFontSize }))) {
      root.setProperty(name, value);
    }
  }, [productFontId, editorFontId, monoFontId, editorFontSize]);
}
