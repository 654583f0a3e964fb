/**
 * The account's key verification record on the server: reading it decides
 * whether the key screen creates a new key (no record), unlocks an existing
 * one (record with readable parameters) or refuses to go on. A failed read
 * never counts as "no record", so a network hiccup cannot lead a user to
 * create a second key for an account whose entries are sealed with the first.
 */
import type { SupabaseClient } from '@supabase/supabase-js';
import type { SealedPayload } from '../store/cipher';
import { base64ToBytesStrict } from './recoveryPhrase';
import { ARGON2ID_DEFAULTS, PBKDF2_ITERATIONS_LEGACY, type Argon2idParams, type KdfParams } from './kdfParams';

export const RECORD_LOAD_FAILED_MESSAGE = 'Could not load your encryption record. Please check your connection and try again.';
export const RECORD_INCONSISTENT_MESSAGE =
  "Your account's encryption record is in an inconsistent state. Please contact support before signing in again — do not retry to avoid overwriting your notes.";
export const RECORD_TOO_NEW_MESSAGE =
  'This account uses a newer encryption version than this app supports. Please update Velliq to the latest version and try again.';

export type KeyRecordLookup =
  { mode: 'first_time' } | { mode: 'returning'; params: KdfParams; sealed: SealedPayload } | { mode: 'error'; message: string };

export interface VerificationRow {
  encrypted_blob?: unknown;
  nonce?: unknown;
  kdf_iters?: unknown;
  kdf_algo?: unknown;
  kdf_salt?: unknown;
  kdf_params?: unknown;
}

const HEX_PAIRS = /^(?:[0-9a-fA-F]{2})*$/;

/**
 * Reads a stored salt: "\x"/"\X" followed by hex pairs (the server's text form
 * of a byte column), any other text as standard base64, or a byte array as
 * is. Returns null when the value cannot be read or is empty.
 */
export function readKdfSalt(value: unknown): Uint8Array | null {
  let bytes: Uint8Array | null = null;
  if (value instanceof Uint8Array) bytes = value;
  else if (Array.isArray(value) && value.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) {
    bytes = Uint8Array.from(value as number[]);
  } else if (typeof value === 'string') {
    if (/^\\[xX]/.test(value)) {
      const hex = value.slice(2);
      if (!HEX_PAIRS.test(hex)) return null;
      bytes = Uint8Array.from(hex.match(/../g) ?? [], (pair) => parseInt(pair, 16));
    } else {
      try {
        bytes = base64ToBytesStrict(value);
      } catch {
        return null;
      }
    }
  }
  return bytes && bytes.length > 0 ? bytes : null;
}

/** The salt in the form written to the server: "\x" and lower-case hex. */
export function formatKdfSalt(salt: Uint8Array): string {
  return '\\x' + Array.from(salt, (b) => b.toString(16).padStart(2, '0')).join('');
}

function argon2idCosts(value: unknown): Pick<Argon2idParams, 'm' | 't' | 'p'> {
  const given = value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const pick = (name: 'm' | 't' | 'p') => (typeof given[name] === 'number' ? (given[name] as number) : ARGON2ID_DEFAULTS[name]);
  return { m: pick('m'), t: pick('t'), p: pick('p') };
}

/** Decides the key screen's mode from a found record of the given user. */
export function interpretVerificationRow(row: VerificationRow, userId: string): KeyRecordLookup {
  const sealed = { ciphertext: row.encrypted_blob as string, nonce: row.nonce as string };
  const algo = typeof row.kdf_algo === 'string' ? row.kdf_algo : 'pbkdf2_sha256';
  if (algo === 'argon2id') {
    const salt = readKdfSalt(row.kdf_salt);
    if (!salt) return { mode: 'error', message: RECORD_INCONSISTENT_MESSAGE };
    return { mode: 'returning', sealed, params: { algo, salt, ...argon2idCosts(row.kdf_params) } };
  }
  if (algo === 'pbkdf2_sha256') {
    const iterations = typeof row.kdf_iters === 'number' ? row.kdf_iters : PBKDF2_ITERATIONS_LEGACY;
    return { mode: 'returning', sealed, params: { algo, iterations, salt: new TextEncoder().encode(userId) } };
  }
  return { mode: 'error', message: RECORD_TOO_NEW_MESSAGE };
}

/** Looks up the user's record; never throws. */
export async function lookupVerificationRecord(client: SupabaseClient, userId: string): Promise<KeyRecordLookup> {
  try {
    const { data, error } = await client
      .from('key_verification')
      .select('encrypted_blob, nonce, kdf_iters, kdf_algo, kdf_salt, kdf_params')
      .eq('user_id', userId)
      .maybeSingle();
    if (error) return { mode: 'error', message: RECORD_LOAD_FAILED_MESSAGE };
    if (!data) return { mode: 'first_time' };
    return interpretVerificationRow(data as VerificationRow, userId);
  } catch (error) {
    console.error('[auth] loading the key verification record failed:', error);
    return { mode: 'error', message: RECORD_LOAD_FAILED_MESSAGE };
  }
}

/** Writes the record of a newly created key; resolves false when the server refuses. */
export async function insertVerificationRecord(
  client: SupabaseClient,
  userId: string,
  sealed: SealedPayload,
  params: Argon2idParams & { salt: Uint8Array },
): Promise<boolean> {
  const { error } = await client.from('key_verification').insert({
    user_id: userId,
    encrypted_blob: sealed.ciphertext,
    nonce: sealed.nonce,
    kdf_algo: 'argon2id',
    kdf_salt: formatKdfSalt(params.salt),
    kdf_params: { m: params.m, t: params.t, p: params.p },
    kdf_iters: null,
  });
  return !error;
}
