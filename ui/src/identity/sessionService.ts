/**
 * The session service behind `useAuth`: one per page. It restores the stored
 * session, then (with a session) the master key from the key store, and only
 * then reports `loading` false, so the route gate never decides on a
 * half-restored state. Signing out wipes the device; a session the backend
 * ends keeps the sealed local data for the same account, and a sign-in by
 * another account wipes it first.
 */
import { useSyncExternalStore } from 'react';
import type { AuthChangeEvent, Session } from '@supabase/supabase-js';
import { useSessionState } from './sessionState';
import { asyncStorage } from '../platform/asyncStorage';
import { getSupabase, SITE_URL } from './backendClient';
import { clearMasterKey, discardStartupKeyRead, getMasterKey } from './keyStore';
import { bumpLastActive, clearLockMetadata, shouldStartLocked } from './lockMetadata';
import { deviceOwner, forgetDeviceOwner, rememberDeviceOwner } from './deviceOwner';

/** Device-only feature switches that belong to the signed-in user. */
export const FEATURE_SWITCH_STORAGE_KEYS = ['@velliq/featureJournalEnabled', '@velliq/featureNotesEnabled'] as const;

interface SessionSnapshot {
  session: Session | null;
  loading: boolean;
}

let snapshot: SessionSnapshot = { session: null, loading: true };
const listeners = new Set<() => void>();
let started: Promise<void> | null = null;

function publish(next: Partial<SessionSnapshot>): void {
  snapshot = { ...snapshot, ...next };
  listeners.forEach((listener) => listener());
}

function adoptSession(session: Session | null): void {
  publish({ session });
  useSessionState.getState().setAuth(session !== null, session?.user.id ?? null);
}

async function databaseModule() {
  return import('../store/database');
}

/** Holds the stored key, unless this page must start locked (browser only). */
async function restoreMasterKey(): Promise<void> {
  if (shouldStartLocked()) {
    try {
      await clearMasterKey();
    } catch (error) {
      console.error('[auth] clearMasterKey on boot lock failed', error);
    }
    clearLockMetadata();
    return;
  }
  try {
    const key = await getMasterKey();
    if (key) {
      useSessionState.getState().setMasterKey(key);
      bumpLastActive();
    }
  } catch (error) {
    console.error('[auth] getMasterKey failed', error);
  }
}

/**
 * After the backend ended the session (revoked, refresh refused): the key is
 * dropped from memory and from the key store, but the local database stays,
 * sealed, for the same account to resume after signing in again.
 */
async function lockAfterSessionEnded(): Promise<void> {
  await clearMasterKey().catch(() => {});
  clearLockMetadata();
  useSessionState.getState().setMasterKey(null);
}

/** Empties the local database and the device-only switches left by another account. */
async function wipePreviousAccount(): Promise<void> {
  const { wipeLocalDb, resetDbState } = await databaseModule();
  await wipeLocalDb().catch((error) => console.error('[auth] wiping the previous account failed', error));
  resetDbState();
  await clearMasterKey().catch((error) => console.error('[auth] sign-out: clearing the key store failed', error));
  clearLockMetadata();
  await Promise.all(FEATURE_SWITCH_STORAGE_KEYS.map((key) => asyncStorage.removeItem(key).catch(() => {})));
}

/** Makes the signed-in account the owner of the local data, wiping another account's data first. */
async function claimDevice(userId: string): Promise<void> {
  const owner = await deviceOwner();
  if (owner !== null && owner !== userId) await wipePreviousAccount();
  if (owner !== userId) await rememberDeviceOwner(userId);
}

let userSigningOut = false;

function onSessionChange(event: AuthChangeEvent, session: Session | null): void {
  if (event === 'SIGNED_IN' && session) {
    // The route gate sees the session only once another account's data is gone.
    void claimDevice(session.user.id)
      .catch((error) => console.error('[auth] claiming the device failed', error))
      .finally(() => adoptSession(session));
    return;
  }
  adoptSession(session);
  if (event === 'SIGNED_OUT' && !userSigningOut) {
    void lockAfterSessionEnded().catch((error) => console.error('[auth] session-end lock failed', error));
  }
}

async function restoreAndListen(): Promise<void> {
  try {
    const client = await getSupabase();
    client.auth.onAuthStateChange(onSessionChange);
    const { data } = await client.auth.getSession();
    if (data.session) await claimDevice(data.session.user.id);
    adoptSession(data.session);
    if (data.session) await restoreMasterKey();
  } catch (error) {
    console.error('[auth] session restore failed', error);
  } finally {
    discardStartupKeyRead();
    publish({ loading: false });
  }
}

/**
 * Starts the page's session service once (later calls return the same run):
 * listens for session changes and restores the stored session and key.
 * Resolves when the restore has finished.
 */
export function startSessionService(): Promise<void> {
  started ??= restoreAndListen();
  return started;
}

function subscribe(listener: () => void): () => void {
  void startSessionService();
  listeners.add(listener);
  return () => listeners.delete(listener);
}

let confirming: Promise<void> | null = null;

/**
 * Asks the backend whether the session still stands, after it refused a
 * request. The client keeps a session whose early refresh was refused while
 * its access token still worked, and answers later refreshes from that cached
 * refusal for a minute or more; asking for the user with the access token
 * settles it at once. When the backend no longer knows the session, the
 * client drops it and the "SIGNED_OUT" handling locks the page; an expired
 * token or an unreachable backend changes nothing. One check runs at a time.
 */
export function confirmSessionWithBackend(): Promise<void> {
  confirming ??= (async () => {
    const client = await getSupabase();
    const { data } = await client.auth.getSession();
    const token = data.session?.access_token;
    if (token) await client.auth.getUser(token);
  })()
    .catch((error) => console.error('[auth] checking the session failed', error))
    .finally(() => {
      confirming = null;
    });
  return confirming;
}

/** Asks the backend to e-mail a sign-in code; throws the backend's error. */
export async function requestOtp(email: string): Promise<void> {
  const client = await getSupabase();
  const { error } = await client.auth.signInWithOtp({
    email: email.trim(),
    options: { shouldCreateUser: true, emailRedirectTo: `${SITE_URL}/auth/callback` },
  });
  if (error) throw error;
}

/** Checks a code; on success the client announces the new session. Throws the backend's error. */
export async function verifyOtp(email: string, code: string): Promise<void> {
  const client = await getSupabase();
  const { error } = await client.auth.verifyOtp({ email: email.trim(), token: code.trim(), type: 'email' });
  if (error) throw error;
}

/**
 * Signs out and wipes the device: local tables, database handle, backend
 * session, search index, key store, lock records, feature switches and the
 * held key. Wipe failures are logged, one line per failed step, and do not
 * stop the sign-out, so the account always ends signed out;
 * a failed key-store clear stops here and the "SIGNED_OUT" handling finishes.
 */
export async function signOut(options: { clearSearchIndex?: () => void } = {}): Promise<void> {
  userSigningOut = true;
  try {
    await signOutAndWipe(options);
  } finally {
    userSigningOut = false;
  }
}

async function signOutAndWipe(options: { clearSearchIndex?: () => void }): Promise<void> {
  const { wipeLocalDb, resetDbState } = await databaseModule();
  await wipeLocalDb().catch((error) => console.error('[auth] sign-out: wiping the local database failed', error));
  resetDbState();
  const client = await getSupabase();
  const { error } = await client.auth.signOut();
  if (error) {
    // The client keeps the stored session when the backend cannot be reached;
    // drop it here so the next start does not come back signed in.
    console.error('[auth] backend sign-out failed', error);
    const storageKey = (client.auth as unknown as { storageKey?: string }).storageKey;
    if (storageKey)
      await asyncStorage
        .removeItem(storageKey)
        .catch((removeError) => console.error('[auth] sign-out: removing the stored session failed', removeError));
  }
  options.clearSearchIndex?.();
  await clearMasterKey();
  clearLockMetadata();
  await Promise.all(
    FEATURE_SWITCH_STORAGE_KEYS.map((key) =>
      asyncStorage.removeItem(key).catch((error) => console.error(`[auth] sign-out: removing ${key} failed`, error)),
    ),
  );
  await forgetDeviceOwner().catch((error) => console.error('[auth] sign-out: forgetting the device owner failed', error));
  useSessionState.getState().setMasterKey(null);
  adoptSession(null);
}

/** What screens read from the session service. */
export interface AuthService {
  session: Session | null;
  loading: boolean;
  requestOtp: typeof requestOtp;
  verifyOtp: typeof verifyOtp;
  signOut: typeof signOut;
}

/** The session service: current session, restore progress and the sign-in operations. */
export function useAuth(): AuthService {
  const current = useSyncExternalStore(subscribe, () => snapshot);
  return { ...current, requestOtp, verifyOtp, signOut };
}
