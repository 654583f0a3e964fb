/**
 * What the key screen does with a typed passphrase: the checks that need no
 * derivation, then derive, verify or create the record, keep the key on the
 * device and hold it. The record of a new key is written before the key is
 * stored anywhere on the device, and a key that is not kept is wiped.
 */
import { useSessionState } from './sessionState';
import type { SealedPayload } from '../store/cipher';
import { getSupabase } from './backendClient';
import { deriveMasterKeyV2 } from './deriveMasterKey';
import { ARGON2ID_DEFAULTS, generateKdfSalt, type Argon2idParams, type KdfParams } from './kdfParams';
import { storeMasterKey } from './keyStore';
import { bumpLastActive, clearLockMetadata } from './lockMetadata';
import { validatePassphrasePolicy } from './passphrasePolicy';
import { createVerificationBlob, verifyMasterKey } from './verification';
import { insertVerificationRecord } from './verificationRecord';
import { seedWelcomeNote } from './welcomeNote';
import { wipeBytes } from './wipeBytes';

export type KeyEntryMode = 'first_time' | 'returning';

export interface KeyEntryRequest {
  mode: KeyEntryMode;
  passphrase: string;
  confirmation: string;
  userId: string | null;
  /** The record's parameters and sealed marker (returning mode). */
  record?: { params: KdfParams; sealed: SealedPayload };
}

/** Thrown with a message meant for the key screen. */
export class KeyEntryRefused extends Error {}

/**
 * The checks made before any derivation, in order; returns the message to
 * show, or null when the request may go on.
 */
export function precheckKeyEntry({ mode, passphrase, confirmation, userId }: KeyEntryRequest): string | null {
  const trimmed = passphrase.trim();
  if (trimmed === '') return 'Please enter a master key.';
  if (mode === 'first_time') {
    const verdict = validatePassphrasePolicy(trimmed);
    if (!verdict.ok) return verdict.reason ?? 'Please choose a stronger master key.';
  } else if (trimmed.length < 8) {
    return 'Master key must be at least 8 characters.';
  }
  if (mode === 'first_time' && passphrase !== confirmation) return 'Master keys do not match.';
  if (!userId) return 'Authentication error. Please sign in again.';
  return null;
}

/**
 * Derives the key and, when it is accepted, keeps and holds it. Resolves with
 * the address to go to; throws `KeyEntryRefused` or any other error with the
 * message to show. Call only after `precheckKeyEntry` passed.
 */
export async function completeKeyEntry(request: KeyEntryRequest): Promise<string> {
  const { mode, userId, record } = request;
  if (!userId) throw new KeyEntryRefused('Authentication error. Please sign in again.');
  if (mode === 'returning' && !record) throw new Error('Something went wrong.');
  const params: KdfParams =
    mode === 'returning' ? record!.params : ({ algo: 'argon2id', salt: generateKdfSalt(), ...ARGON2ID_DEFAULTS } satisfies Argon2idParams);

  const key = await deriveMasterKeyV2(request.passphrase.trim(), params);
  let welcomeId: string | null = null;
  try {
    if (mode === 'returning') {
      if (!(await verifyMasterKey(record!.sealed, key))) throw new KeyEntryRefused('Incorrect master key.');
    } else {
      const sealed = await createVerificationBlob(key);
      const client = await getSupabase();
      const saved = await insertVerificationRecord(client, userId, sealed, params as Argon2idParams & { salt: Uint8Array });
      if (!saved) throw new KeyEntryRefused('Failed to save verification data. Please try again.');
    }
    await storeMasterKey(key);
  } catch (error) {
    wipeBytes(key);
    throw error;
  }

  // Local writes with the key happen before it is held: holding it opens the
  // workspace, and the recovery screen must be the next thing the user sees.
  // The key is already kept at this point, so a failed local write must not
  // keep the user out; the workspace reports database trouble itself.
  try {
    const { migratePlaintextEntries } = await import('../store/plaintextMigration');
    await migratePlaintextEntries(key);
  } catch (error) {
    console.error('plaintext entry migration failed', error);
  }
  if (mode === 'first_time') {
    try {
      welcomeId = await seedWelcomeNote(key);
    } catch (error) {
      console.error('welcome note seed failed', error);
    }
  }

  clearLockMetadata();
  bumpLastActive();
  useSessionState.getState().setMasterKey(key);
  if (mode === 'returning') return '/journal';
  return welcomeId ? `/recovery?welcomeId=${encodeURIComponent(welcomeId)}` : '/recovery';
}
