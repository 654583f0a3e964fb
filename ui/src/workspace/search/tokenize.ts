// The one tokenizer of the search index, used for documents and queries
// alike: text is lower-cased and split at every run of white space, line
// breaks, Unicode separators and Unicode punctuation (which includes "#", "/",
// "-" and "_"), so a tag path such as work/project-alpha yields work, project
// and alpha. Symbols such as "+" or "$" stay inside their token.
//
// Lower-casing a whole field before splitting it costs a full copy of the
// text, and in the desktop's engine a noticeable share of the index build.
// So the pass over char codes notes which tokens hold ASCII capitals (the
// consumer folds those itself) and lower-cases only tokens with a character
// outside ASCII, one token at a time. That gives the same tokens as
// lower-casing the field first, because lower-casing never turns a separator
// into a token character or back, and maps each character on its own except
// capital sigma, whose final form depends on the letters around it: a field
// with one is lower-cased whole, as before.

const SEPARATOR = /[\s\p{Z}\p{P}]/u;
const CAPITAL_SIGMA = '\u03a3';

// Class bits of a UTF-16 unit.
const SEPARATOR_UNIT = 1;
const TOKEN_UNIT = 2;
const ASCII_CAPITAL = 4;
const BEYOND_ASCII = 8;

// Per UTF-16 unit: 0 not yet known, else its class bits. Filled on first
// sight so a long text costs one table read per character.
const unitClass = new Uint8Array(65536);

function classOfUnit(code: number): number {
  let known = unitClass[code];
  if (known === 0) {
    if (code >= 0xd800 && code <= 0xdfff) {
      // Surrogate halves are never separators on their own; the pair is judged below.
      known = TOKEN_UNIT | BEYOND_ASCII;
    } else if (SEPARATOR.test(String.fromCharCode(code))) known = SEPARATOR_UNIT;
    else if (code >= 0x80) known = TOKEN_UNIT | BEYOND_ASCII;
    else if (code >= 65 && code <= 90) known = TOKEN_UNIT | ASCII_CAPITAL;
    else known = TOKEN_UNIT;
    unitClass[code] = known;
  }
  return known;
}

/**
 * Calls `onSpan(start, end)` for every token of `lower`, which must already
 * be lower-cased; a span is never empty. Nothing is allocated per token, so
 * the index can look terms up without cutting strings.
 */
export function forEachTokenSpan(lower: string, onSpan: (start: number, end: number) => void): void {
  forEachRawSpan(lower, onSpan);
}

/** Every token span of `text` as it stands, with the class bits of its units or-ed together. */
function forEachRawSpan(text: string, onSpan: (start: number, end: number, classes: number) => void): void {
  const length = text.length;
  let start = -1;
  let classes = 0;
  for (let i = 0; i < length; i++) {
    const code = text.charCodeAt(i);
    let unit: number;
    let width = 1;
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < length) {
      // Punctuation outside the basic plane is rare but exists; judge the whole pair.
      unit = SEPARATOR.test(text.slice(i, i + 2)) ? SEPARATOR_UNIT : TOKEN_UNIT | BEYOND_ASCII;
      width = 2;
    } else unit = classOfUnit(code);
    if (unit === SEPARATOR_UNIT) {
      if (start !== -1) onSpan(start, i, classes);
      start = -1;
    } else {
      if (start === -1) {
        start = i;
        classes = 0;
      }
      classes |= unit;
    }
    i += width - 1;
  }
  if (start !== -1) onSpan(start, length, classes);
}

/**
 * Receives one token: its lower-cased text is `source[start, end)` with, when
 * `foldAscii` is true, the ASCII capitals A–Z in it read as a–z. Only ASCII
 * capitals are ever left to fold.
 */
export type TermSpanVisitor = (source: string, start: number, end: number, foldAscii: boolean) => void;

/**
 * Calls `onTerm` for every token of `text` (any case), in order, with
 * repeats; the tokens are exactly those of the lower-cased text. A token of
 * ASCII alone is handed over as a span of `text`, allocating nothing; a token
 * with any other character is lower-cased as a string of its own.
 */
export function forEachTermSpan(text: string, onTerm: TermSpanVisitor): void {
  if (text.indexOf(CAPITAL_SIGMA) !== -1) {
    const lower = text.toLowerCase();
    forEachRawSpan(lower, (start, end) => onTerm(lower, start, end, false));
    return;
  }
  forEachRawSpan(text, (start, end, classes) => {
    if ((classes & BEYOND_ASCII) !== 0) {
      const lower = text.slice(start, end).toLowerCase();
      onTerm(lower, 0, lower.length, false);
    } else onTerm(text, start, end, (classes & ASCII_CAPITAL) !== 0);
  });
}

/**
 * Calls `onToken` with every lower-cased token of `text`, in order, with
 * repeats. Tokens are never empty.
 */
export function forEachToken(text: string, onToken: (token: string) => void): void {
  forEachTermSpan(text, (source, start, end, foldAscii) => {
    const token = source.slice(start, end);
    onToken(foldAscii ? token.toLowerCase() : token);
  });
}

/** The lower-cased tokens of `text` in order, with repeats. */
export function tokenize(text: string): string[] {
  const tokens: string[] = [];
  forEachToken(text, (token) => tokens.push(token));
  return tokens;
}
