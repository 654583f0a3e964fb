// The one tokenizer of the search index, used for documents and queries
// alike: text is lower-cased and split at every run of white space, line
// breaks, Unicode separators and Unicode punctuation (which includes "#", "/",
// "-" and "_"), so a tag path such as work/project-alpha yields work, project
// and alpha. Symbols such as "+" or "$" stay inside their token.

const SEPARATOR = /[\s\p{Z}\p{P}]/u;

// Per UTF-16 unit: 0 not yet known, 1 separator, 2 part of a token. Filled on
// first sight so a long text costs one table read per character.
const unitClass = new Uint8Array(65536);

// The same answer for ASCII, filled up front: most text is ASCII, and a
// table that is never written is read without a check for the unknown case.
const ASCII_SEPARATOR = Uint8Array.from({ length: 128 }, (_, code) => (SEPARATOR.test(String.fromCharCode(code)) ? 1 : 0));

function isSeparatorUnit(code: number): boolean {
  let known = unitClass[code];
  if (known === 0) {
    // Surrogate halves are never separators on their own; the pair is judged below.
    known = code >= 0xd800 && code <= 0xdfff ? 2 : SEPARATOR.test(String.fromCharCode(code)) ? 1 : 2;
    unitClass[code] = known;
  }
  return known === 1;
}

/** The hash of the empty span; `hashUnit` folds in one UTF-16 unit at a time (FNV-1a). */
export const SPAN_HASH_START = 0x811c9dc5;

/** `hash` with one more UTF-16 unit folded in; the terms' hash is this over every unit, unsigned at the end. */
export function hashUnit(hash: number, code: number): number {
  return Math.imul(hash ^ code, 0x01000193);
}

/** The hash `forEachTokenSpan` reports for text[start, end). */
export function hashSpan(text: string, start: number, end: number): number {
  let hash = SPAN_HASH_START;
  for (let i = start; i < end; i++) hash = hashUnit(hash, text.charCodeAt(i));
  return hash >>> 0;
}

/**
 * Calls `onSpan(start, end, hash)` for every token of `lower`, which must
 * already be lower-cased; a span is never empty and `hash` is
 * `hashSpan(lower, start, end)`, worked out in the same pass that finds the
 * token. Nothing is allocated per token, so the index can look terms up
 * without cutting strings or reading their characters a second time.
 */
export function forEachTokenSpan(lower: string, onSpan: (start: number, end: number, hash: number) => void): void {
  const length = lower.length;
  let start = -1;
  let hash = SPAN_HASH_START;
  for (let i = 0; i < length; i++) {
    const code = lower.charCodeAt(i);
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < length) {
      // Punctuation outside the basic plane is rare but exists; judge the whole pair.
      if (SEPARATOR.test(lower.slice(i, i + 2))) {
        if (start !== -1) onSpan(start, i, hash >>> 0);
        start = -1;
      } else {
        if (start === -1) {
          start = i;
          hash = SPAN_HASH_START;
        }
        hash = hashUnit(hashUnit(hash, code), lower.charCodeAt(i + 1));
      }
      i++;
    } else if ((code < 128 ? ASCII_SEPARATOR[code] : isSeparatorUnit(code) ? 1 : 0) === 1) {
      if (start !== -1) onSpan(start, i, hash >>> 0);
      start = -1;
    } else {
      if (start === -1) {
        start = i;
        hash = SPAN_HASH_START;
      }
      hash = hashUnit(hash, code);
    }
  }
  if (start !== -1) onSpan(start, length, hash >>> 0);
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
