import { describe, expect, it } from 'vitest';
import { cssFamily, fontVariables } from './fontVariables';

describe('font variables', () => {
  it.each([
    ['Lexend', 'Lexend'],
    ['JetBrains Mono', "'JetBrains Mono'"],
    ["'Fira Code'", "'Fira Code'"],
    ['"Open Sans"', '"Open Sans"'],
  ])('%s is written as %s', (name, css) => {
    expect(cssFamily(name)).toBe(css);
  });

  it('names the chosen families, falls back to the first of each list for unknown ids, and sizes the editor in px', () => {
    expect(fontVariables({ productFontId: 'inter', editorFontId: 'open-sans', monoFontId: 'fira', editorFontSize: 19 })).toEqual({
      '--velliq-font-product': 'Inter',
      '--velliq-font-editor': "'Open Sans'",
      '--velliq-font-mono': "'Fira Code'",
      '--velliq-editor-size': '19px',
    });
    expect(fontVariables({ productFontId: 'gone', editorFontId: 'gone', monoFontId: 'gone', editorFontSize: 17 })).toMatchObject({
      '--velliq-font-product': 'Lexend',
      '--velliq-font-mono': "'JetBrains Mono'",
    });
  });
});
