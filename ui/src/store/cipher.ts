// The entry cipher: an entry's whole Markdown text sealed with the master key
// as a NaCl secretbox in combined form (16-byte Poly1305 authenticator, then
// the XSalsa20 ciphertext) under a fresh 24-byte random nonce. Both strings are
// standard base64 with padding, exactly as stored locally and remotely.
import type Sodium from 'libsodium-wrappers';
import {
  base64BytesDecodedLength,
  base64DecodedLength,
  decodeCanonicalBase64,
  decodeCanonicalBase64BytesInto,
  decodeCanonicalBase64Into,
  encodeStandardBase64,
} from './base64';
import { markStartup } from '../platform/startupTrace';

type SodiumApi = typeof Sodium;

/** The two stored strings of a sealed entry text. */
export interface SealedPayload {
  ciphertext: string;
  nonce: string;
}

/** The minimum of an entry row the readers need. */
export interface SealedRow {
  encrypted_blob: string;
  nonce: string;
}

/**
 * A sealed row as a bulk read may deliver it: `encrypted_blob` either as the
 * stored text or as that text's UTF-8 bytes (as the database holds it).
 */
export interface SealedRowRead {
  encrypted_blob: string | Uint8Array;
  nonce: string;
}

/** The nonce text of legacy rows whose `encrypted_blob` holds clear text. */
export const PLAINTEXT_NONCE = 'PLAINTEXT';

/** The message of every failed authentication (wrong key, altered blob or nonce). */
export const DECRYPTION_FAILED = 'Decryption failed - wrong key or corrupted data';

export const KEY_BYTES = 32;
export const NONCE_BYTES = 24;
const MAC_BYTES = 16;

// With the u flag a well-formed pair is one code point, so this matches only lone surrogates.
const LONE_SURROGATE = /\p{Cs}/u;

// One of each for the process: opening a journal decodes thousands of texts.
const utf8Encoder = new TextEncoder();
const strictUtf8Decoder = new TextDecoder('utf-8', { fatal: true });
// Reads a stored text handed over as bytes exactly as the database would have
// made it a string (malformed sequences become U+FFFD there too).
const storedTextDecoder = new TextDecoder('utf-8');

let sodium: SodiumApi | null = null;
let loading: Promise<void> | null = null;

/**
 * Loads the secretbox library (kept out of the first paint). It is
 * libsodium's standard build: the cipher needs only the secretbox, and every
 * start waits for this load, so the larger build with the password hashes is
 * loaded only where a key is derived in the page. Resolves once
 * `encrypt` and `decrypt` can be called; safe to call any number of times.
 */
export function loadCipher(): Promise<void> {
  loading ??= import('libsodium-wrappers')
    .then(async (module) => {
      markStartup('libsodium script evaluated');
      const api = ((module as { default?: SodiumApi }).default ?? module) as SodiumApi;
      await api.ready;
      sodium = api;
      markStartup('libsodium ready');
    })
    .catch((error) => {
      loading = null;
      throw error;
    });
  return loading;
}

function loaded(): SodiumApi {
  if (!sodium) throw new Error('The entry cipher is not loaded yet');
  return sodium;
}

function requireKey(key: Uint8Array): void {
  if (!(key instanceof Uint8Array) || key.length !== KEY_BYTES) throw new Error(`The master key must be ${KEY_BYTES} bytes`);
}

/** Random bytes from the platform's secure generator; there is no weaker fallback. */
function secureRandomBytes(length: number): Uint8Array {
  const source = globalThis.crypto;
  if (!source?.getRandomValues) throw new Error('No secure random source is available');
  return source.getRandomValues(new Uint8Array(length));
}

/** Standard base64 with padding and no line breaks. */
export function encodeBase64(bytes: Uint8Array): string {
  return encodeStandardBase64(bytes);
}

/**
 * Decodes strict base64: only the canonical form (standard alphabet, full
 * padding, no whitespace, unused bits zero) is accepted; anything else throws
 * before any decryption is tried.
 */
export function decodeBase64(text: string, what: string = 'value'): Uint8Array {
  const bytes = typeof text === 'string' ? decodeCanonicalBase64(text) : null;
  if (!bytes) throw new Error(`Malformed ${what}: not canonical base64`);
  return bytes;
}

/** Seals the text under the key with a fresh random nonce; two calls never share a nonce. */
export function encrypt(plaintext: string, key: Uint8Array): SealedPayload {
  const api = loaded();
  requireKey(key);
  if (typeof plaintext !== 'string' || LONE_SURROGATE.test(plaintext)) {
    throw new Error('The text cannot be encoded as UTF-8');
  }
  const nonce = secureRandomBytes(NONCE_BYTES);
  const sealed = api.crypto_secretbox_easy(utf8Encoder.encode(plaintext), nonce, key);
  if (!sealed || sealed.length < MAC_BYTES) throw new Error('Encryption failed');
  return { ciphertext: encodeBase64(sealed), nonce: encodeBase64(nonce) };
}

/**
 * Opens a sealed payload. Throws on malformed base64, a nonce that is not 24
 * bytes or a key that is not 32, with DECRYPTION_FAILED when authentication
 * fails, and on bytes that are not valid UTF-8.
 */
export function decrypt(payload: SealedPayload, key: Uint8Array): string {
  const api = loaded();
  const box = decodeBase64(payload.ciphertext, 'ciphertext');
  const nonce = decodeBase64(payload.nonce, 'nonce');
  if (nonce.length !== NONCE_BYTES) throw new Error(`The nonce must be ${NONCE_BYTES} bytes`);
  requireKey(key);
  let opened: Uint8Array;
  try {
    opened = api.crypto_secretbox_open_easy(box, nonce, key);
  } catch {
    throw new Error(DECRYPTION_FAILED);
  }
  if (!opened) throw new Error(DECRYPTION_FAILED);
  return strictUtf8Decoder.decode(opened);
}

/**
 * The clear text of an entry row: `encrypted_blob` unchanged for a legacy
 * "PLAINTEXT" row (whatever the key), otherwise the opened payload.
 */
export function readEntryContent(row: SealedRow, key: Uint8Array): string {
  if (row.nonce === PLAINTEXT_NONCE) return row.encrypted_blob;
  return decrypt({ ciphertext: row.encrypted_blob, nonce: row.nonce }, key);
}

/** The library's own module under the wrappers: its memory and exported C functions. */
interface SodiumModule {
  HEAPU8: Uint8Array;
  _malloc(size: number): number;
  _free(pointer: number): void;
  /** The C function; the 64-bit length is passed as its low and high halves. */
  _crypto_secretbox_open_easy(
    message: number,
    box: number,
    boxLengthLow: number,
    boxLengthHigh: number,
    nonce: number,
    key: number,
  ): number;
}

/** A legacy row's stored text, as a string whichever way it was read. */
function storedText(blob: string | Uint8Array): string {
  return blob instanceof Uint8Array ? storedTextDecoder.decode(blob) : blob;
}

/**
 * The clear texts of many entry rows opened with one key, in order; null
 * for each row that `readEntryContent` would refuse (malformed base64, a
 * nonce that is not 24 bytes, failed authentication, text that is not
 * UTF-8); with a key that is not 32 bytes every sealed row is null. A row's
 * `encrypted_blob` may be its stored text or that text's UTF-8 bytes: the
 * answer is the same.
 *
 * Where `readEntryContent` decodes both strings into new arrays and the
 * library's wrapper copies them and the key into its memory and the text
 * out again, this takes one block of the library's memory for the whole
 * batch: the key is copied in once, each row is decoded straight into the
 * block, and its text is read from the block where it was opened. The block
 * is wiped before it is given back, so neither the key nor a text stays in
 * the library's memory.
 */
export function readEntryContents(rows: readonly SealedRowRead[], key: Uint8Array): (string | null)[] {
  const api = loaded();
  if (!(key instanceof Uint8Array) || key.length !== KEY_BYTES) {
    return rows.map((row) => (row.nonce === PLAINTEXT_NONCE ? storedText(row.encrypted_blob) : null));
  }
  const library = (api as unknown as { libsodium: SodiumModule }).libsodium;
  let boxRoom = MAC_BYTES;
  for (const { nonce, encrypted_blob: blob } of rows) {
    if (nonce === PLAINTEXT_NONCE) continue;
    if (typeof blob === 'string') boxRoom = Math.max(boxRoom, base64DecodedLength(blob));
    else if (blob instanceof Uint8Array) boxRoom = Math.max(boxRoom, base64BytesDecodedLength(blob));
  }
  const keyAt = library._malloc(KEY_BYTES + NONCE_BYTES + 2 * boxRoom);
  if (keyAt === 0) throw new Error('Out of memory for opening entries');
  const nonceAt = keyAt + KEY_BYTES;
  const boxAt = nonceAt + NONCE_BYTES;
  const messageAt = boxAt + boxRoom;
  // Read after the allocation: growing the library's memory replaces the view.
  const heap = library.HEAPU8;
  try {
    heap.set(key, keyAt);
    return rows.map((row) => {
      const blob = row.encrypted_blob;
      if (row.nonce === PLAINTEXT_NONCE) return storedText(blob);
      if (typeof row.nonce !== 'string') return null;
      if (decodeCanonicalBase64Into(row.nonce, heap, nonceAt, NONCE_BYTES) !== NONCE_BYTES) return null;
      let boxLength: number;
      if (typeof blob === 'string') boxLength = decodeCanonicalBase64Into(blob, heap, boxAt, boxRoom);
      else if (blob instanceof Uint8Array) boxLength = decodeCanonicalBase64BytesInto(blob, heap, boxAt, boxRoom);
      else return null;
      if (boxLength < MAC_BYTES) return null;
      if (library._crypto_secretbox_open_easy(messageAt, boxAt, boxLength, 0, nonceAt, keyAt) !== 0) return null;
      try {
        return strictUtf8Decoder.decode(heap.subarray(messageAt, messageAt + boxLength - MAC_BYTES));
      } catch {
        return null;
      }
    });
  } finally {
    heap.fill(0, keyAt, messageAt + boxRoom);
    library._free(keyAt);
  }
}
