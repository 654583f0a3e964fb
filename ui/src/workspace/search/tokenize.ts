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
//
// The same pass also hashes each token as the dictionary files it (see
// termTable.ts), so a term is looked up without reading its characters again.
import { TERM_HASH_FACTOR, TERM_HASH_START, termHash } from './termTable';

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

/**
 * Every token span of `text` as it stands, with the class bits of its units
 * or-ed together and the hash of its units with A–Z read as a–z.
 */
function forEachRawSpan(text: string, onSpan: (start: number, end: number, classes: number, hash: number) => void): void {
  const length = text.length;
  let start = -1;
  let classes = 0;
  let hash = TERM_HASH_START;
  for (let i = 0; i < length; i++) {
    const code = text.charCodeAt(i);
    let unit: number;
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < length) {
      // Punctuation outside the basic plane is rare but exists; judge the whole pair.
      unit = SEPARATOR.test(text.slice(i, i + 2)) ? SEPARATOR_UNIT : TOKEN_UNIT | BEYOND_ASCII;
      if (unit !== SEPARATOR_UNIT) {
        if (start === -1) {
          start = i;
          classes = 0;
          hash = TERM_HASH_START;
        }
        classes |= unit;
        hash = Math.imul(Math.imul(hash ^ code, TERM_HASH_FACTOR) ^ text.charCodeAt(i + 1), TERM_HASH_FACTOR);
        i++;
        continue;
      }
      if (start !== -1) onSpan(start, i, classes, hash >>> 0);
      start = -1;
      i++;
      continue;
    }
    unit = classOfUnit(code);
    if (unit === SEPARATOR_UNIT) {
      if (start !== -1) onSpan(start, i, classes, hash >>> 0);
      start = -1;
    } else {
      if (start === -1) {
        start = i;
        classes = 0;
        hash = TERM_HASH_START;
      }
      classes |= unit;
      hash = Math.imul(hash ^ ((unit & ASCII_CAPITAL) !== 0 ? code + 32 : code), TERM_HASH_FACTOR);
    }
  }
  if (start !== -1) onSpan(start, length, classes, hash >>> 0);
}

/**
 * Receives one token: its lower-cased text is `source[start, end)` with, when
 * `foldAscii` is true, the ASCII capitals A–Z in it read as a–z. Only ASCII
 * capitals are ever left to fold. `hash` is `termHash` of the lower-cased text.
 */
export type TermSpanVisitor = (source: string, start: number, end: number, foldAscii: boolean, hash: number) => void;

/**
 * Calls `onTerm` for every token of `text` (any case), in order, with
 * repeats; the tokens are exactly those of the lower-cased text. A token of
 * ASCII alone is handed over as a span of `text`, allocating nothing; a token
 * with any other character is lower-cased as a string of its own.
 */
export function forEachTermSpan(text: string, onTerm: TermSpanVisitor): void {
  if (text.indexOf(CAPITAL_SIGMA) !== -1) {
    const lower = text.toLowerCase();
    forEachRawSpan(lower, (start, end, _classes, hash) => onTerm(lower, start, end, false, hash));
    return;
  }
  forEachRawSpan(text, (start, end, classes, hash) => {
    if ((classes & BEYOND_ASCII) !== 0) {
      const lower = text.slice(start, end).toLowerCase();
      onTerm(lower, 0, lower.length, false, termHash(lower, 0, lower.length));
    } else onTerm(text, start, end, (classes & ASCII_CAPITAL) !== 0, hash);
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
