// The one tokenizer of the search index, used for documents and queries
// alike: text is lower-cased and split at every run of white space, line
// breaks, Unicode separators and Unicode punctuation (which includes "#", "/",
// "-" and "_"), so a tag path such as work/project-alpha yields work, project
// and alpha. Symbols such as "+" or "$" stay inside their token.

const SEPARATOR = /[\s\p{Z}\p{P}]/u;

// Per UTF-16 unit: 0 not yet known, 1 separator, 2 part of a token. Filled on
// first sight so a long text costs one table read per character.
const unitClass = new Uint8Array(65536);

function isSeparatorUnit(code: number): boolean {
  let known = unitClass[code];
  if (known === 0) {
    // Surrogate halves are never separators on their own; the pair is judged below.
    known = code >= 0xd800 && code <= 0xdfff ? 2 : SEPARATOR.test(String.fromCharCode(code)) ? 1 : 2;
    unitClass[code] = known;
  }
  return known === 1;
}

/**
 * Calls `onSpan(start, end)` for every token of `lower`, which must already
 * be lower-cased; a span is never empty. Nothing is allocated per token, so
 * the index can look terms up without cutting strings.
 */
export function forEachTokenSpan(lower: string, onSpan: (start: number, end: number) => void): void {
  const length = lower.length;
  let start = -1;
  for (let i = 0; i < length; i++) {
    const code = lower.charCodeAt(i);
    let separator: boolean;
    let width = 1;
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < length) {
      // Punctuation outside the basic plane is rare but exists; judge the whole pair.
      separator = SEPARATOR.test(lower.slice(i, i + 2));
      width = 2;
    } else separator = isSeparatorUnit(code);
    if (separator) {
      if (start !== -1) onSpan(start, i);
      start = -1;
    } else if (start === -1) start = i;
    i += width - 1;
  }
  if (start !== -1) onSpan(start, length);
}

/**
 * Calls `onToken` with every lower-cased token of `text`, in order, with
 * repeats. Tokens are never empty.
 */
export function forEachToken(text: string, onToken: (token: string) => void): void {
  const lower = text.toLowerCase();
  forEachTokenSpan(lower, (start, end) => onToken(lower.slice(start, end)));
}

/** The lower-cased tokens of `text` in order, with repeats. */
export function tokenize(text: string): string[] {
  const tokens: string[] = [];
  forEachToken(text, (token) => tokens.push(token));
  return tokens;
}
