// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) in plain
// script. Every sealed entry is stored as two such strings, so reading a
// journal decodes tens of megabytes: a table walk over the characters is many
// times cheaper than a regular-expression check followed by a general decoder
// that first turns the string into bytes.
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const PAD = 61; // "="

// Six-bit value of each character code below 128; -1 for every other character.
// Indexed by byte, so a text read as its UTF-8 bytes needs no range check:
// every byte of 128 or more (any part of a non-ASCII character) is -1 too.
const VALUES = new Int8Array(256).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) VALUES[ALPHABET.charCodeAt(i)] = i;
const CODES = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
// Latin-1 turns the ASCII bytes written below into a string in one native step.
const asciiDecoder = new TextDecoder('latin1');

function sextet(text: string, at: number): number {
  const code = text.charCodeAt(at);
  return code < 128 ? VALUES[code] : -1;
}

type PlatformFromBase64 = (text: string, options: { alphabet: 'base64'; lastChunkHandling: 'strict' }) => Uint8Array;
const platformFromBase64 = (Uint8Array as unknown as { fromBase64?: PlatformFromBase64 }).fromBase64;
// The platform decoder skips ASCII whitespace anywhere; a canonical text has none.
const ASCII_WHITESPACE = /[\t\n\f\r ]/;

/** The decoded size of a text of `length` characters ending in `beforeLast`, `last`; -1 when the length is not whole groups. */
function decodedLength(length: number, beforeLast: number | undefined, last: number | undefined): number {
  if (length % 4 !== 0) return -1;
  let padding = 0;
  if (length > 0 && last === PAD) padding = beforeLast === PAD ? 2 : 1;
  return (length / 4) * 3 - padding;
}

/**
 * Writes the last group of a padded text from its sextets (`c` is read only
 * with one pad) at `out`; false when they are not canonical (a letter outside
 * the alphabet, or unused bits set).
 */
function writeLastGroup(target: Uint8Array, out: number, padding: number, a: number, b: number, c: number): boolean {
  if ((a | b) < 0) return false;
  if (padding === 2) {
    if ((b & 15) !== 0) return false;
    target[out] = (a << 2) | (b >> 4);
    return true;
  }
  if (c < 0 || (c & 3) !== 0) return false;
  target[out] = (a << 2) | (b >> 4);
  target[out + 1] = ((b & 15) << 4) | (c >> 2);
  return true;
}

/** How many bytes `text` decodes to when its length and padding are well formed, otherwise -1. */
export function base64DecodedLength(text: string): number {
  const length = text.length;
  return decodedLength(length, text.charCodeAt(length - 2), text.charCodeAt(length - 1));
}

/**
 * Writes the bytes of `text` into `target` from `offset` when `text` is
 * canonical base64 (standard alphabet, full padding, no whitespace, unused
 * bits zero) and they fit before `offset + room`; returns how many were
 * written, or -1 (the target may then hold part of them). Lets a reader
 * decode straight into a buffer it reuses instead of a new array per text.
 */
export function decodeCanonicalBase64Into(text: string, target: Uint8Array, offset: number, room: number): number {
  const length = text.length;
  const size = base64DecodedLength(text);
  if (size < 0 || size > room || offset + size > target.length) return -1;
  const padding = (length / 4) * 3 - size;
  const fullGroups = padding ? length - 4 : length;
  let out = offset;
  for (let at = 0; at < fullGroups; at += 4) {
    const a = sextet(text, at);
    const b = sextet(text, at + 1);
    const c = sextet(text, at + 2);
    const d = sextet(text, at + 3);
    if ((a | b | c | d) < 0) return -1;
    const group = (a << 18) | (b << 12) | (c << 6) | d;
    target[out++] = group >> 16;
    target[out++] = (group >> 8) & 255;
    target[out++] = group & 255;
  }
  const at = length - 4;
  if (padding && !writeLastGroup(target, out, padding, sextet(text, at), sextet(text, at + 1), sextet(text, at + 2))) return -1;
  return size;
}

/** `base64DecodedLength` of a text given as its UTF-8 bytes. */
export function base64BytesDecodedLength(text: Uint8Array): number {
  const length = text.length;
  return decodedLength(length, text[length - 2], text[length - 1]);
}

/**
 * `decodeCanonicalBase64Into` for a text given as its UTF-8 bytes, as a
 * database can hand over a stored text without making a string of it: the
 * same answer for the same text, byte for byte. The loop over whole groups is
 * written out again rather than shared through an accessor: it runs for every
 * byte of a whole journal, and reading the codes inline keeps it one tight loop.
 */
export function decodeCanonicalBase64BytesInto(text: Uint8Array, target: Uint8Array, offset: number, room: number): number {
  const length = text.length;
  const size = base64BytesDecodedLength(text);
  if (size < 0 || size > room || offset + size > target.length) return -1;
  const padding = (length / 4) * 3 - size;
  const fullGroups = padding ? length - 4 : length;
  let out = offset;
  for (let at = 0; at < fullGroups; at += 4) {
    const a = VALUES[text[at]];
    const b = VALUES[text[at + 1]];
    const c = VALUES[text[at + 2]];
    const d = VALUES[text[at + 3]];
    if ((a | b | c | d) < 0) return -1;
    const group = (a << 18) | (b << 12) | (c << 6) | d;
    target[out++] = group >> 16;
    target[out++] = (group >> 8) & 255;
    target[out++] = group & 255;
  }
  const at = length - 4;
  if (padding && !writeLastGroup(target, out, padding, VALUES[text[at]], VALUES[text[at + 1]], VALUES[text[at + 2]])) return -1;
  return size;
}

/**
 * The bytes of `text` when it is canonical base64 (standard alphabet, full
 * padding, no whitespace, unused bits zero), otherwise null. Exactly one
 * byte sequence has a canonical form, so no two stored strings open the same.
 * Uses the platform's decoder where it has one (its strict mode refuses
 * everything else non-canonical), else `decodeCanonicalBase64InScript`.
 */
export function decodeCanonicalBase64(text: string): Uint8Array | null {
  if (!platformFromBase64) return decodeCanonicalBase64InScript(text);
  if (ASCII_WHITESPACE.test(text)) return null;
  try {
    return platformFromBase64(text, { alphabet: 'base64', lastChunkHandling: 'strict' });
  } catch (error) {
    if (error instanceof SyntaxError) return null;
    throw error;
  }
}

/** `decodeCanonicalBase64` in plain script, for platforms without a native decoder: the same answers. */
export function decodeCanonicalBase64InScript(text: string): Uint8Array | null {
  const size = base64DecodedLength(text);
  if (size < 0) return null;
  const bytes = new Uint8Array(size);
  return decodeCanonicalBase64Into(text, bytes, 0, size) === size ? bytes : null;
}

/** Standard base64 of `bytes` with "=" padding and no line breaks. */
export function encodeStandardBase64(bytes: Uint8Array): string {
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  let at = 0;
  let i = 0;
  for (const whole = bytes.length - (bytes.length % 3); i < whole; i += 3) {
    const group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[at++] = CODES[group >> 18];
    out[at++] = CODES[(group >> 12) & 63];
    out[at++] = CODES[(group >> 6) & 63];
    out[at++] = CODES[group & 63];
  }
  const rest = bytes.length - i;
  if (rest > 0) {
    const group = (bytes[i] << 16) | (rest === 2 ? bytes[i + 1] << 8 : 0);
    out[at++] = CODES[group >> 18];
    out[at++] = CODES[(group >> 12) & 63];
    out[at++] = rest === 2 ? CODES[(group >> 6) & 63] : PAD;
    out[at] = PAD;
  }
  return asciiDecoder.decode(out);
}
