/**
 * The session service behind `useAuth`: one per page. It restores the stored
 * session, then (with a session) the master key from the key store, and only
 * then reports `loading` false, so the route gate never decides on a
 * half-restored state. A session that ends for any reason wipes the device.
 */
import { useSyncExternalStore } from 'react';
import type { AuthChangeEvent, Session } from '@supabase/supabase-js';
import { useAppStore } from '../shell/appStore';
import { asyncStorage } from '../platform/asyncStorage';
import { getSupabase, SITE_URL } from './backendClient';
import { clearMasterKey, getMasterKey } from './keyStore';
import { bumpLastActive, clearLockMetadata, shouldStartLocked } from './lockMetadata';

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
  useAppStore.getState().setAuth(session !== null, session?.user.id ?? null);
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
      useAppStore.getState().setMasterKey(key);
      bumpLastActive();
    }
  } catch (error) {
    console.error('[auth] getMasterKey failed', error);
  }
}

/** Empties what the device holds for the account after the backend ended the session. */
async function wipeAfterSignedOut(): Promise<void> {
  const { wipeLocalDb, resetDbState } = await databaseModule();
  await wipeLocalDb().catch((error) => console.error('[auth] sign-out: wiping the local database failed', error));
  resetDbState();
  await clearMasterKey().catch((error) => console.error('[auth] sign-out: clearing the key store failed', error));
  clearLockMetadata();
  useAppStore.getState().setMasterKey(null);
}

function onSessionChange(event: AuthChangeEvent, session: Session | null): void {
  adoptSession(session);
  if (event === 'SIGNED_OUT') {
    void wipeAfterSignedOut().catch((error) => console.error('[auth] sign-out wipe failed', error));
  }
}

async function restoreAndListen(): Promise<void> {
  try {
    const client = await getSupabase();
    client.auth.onAuthStateChange(onSessionChange);
    const { data } = await client.auth.getSession();
    adoptSession(data.session);
    if (data.session) await restoreMasterKey();
  } catch (error) {
    console.error('[auth] session restore failed', error);
  } finally {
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
  useAppStore.getState().setMasterKey(null);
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
