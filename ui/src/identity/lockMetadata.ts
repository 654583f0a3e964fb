/**
 * Browser-only bookkeeping that decides whether a page must start locked:
 * the last time the user was active and whether a tab of this origin was
 * closed (hidden for unload). Inside the desktop program the key stays in the
 * keychain until sign-out, so every operation here does nothing there.
 */
import { isNativeHost } from '../platform/hostBridge';
import { readWebStorage, removeWebStorage, writeWebStorage } from '../platform/webStorage';

export const LAST_ACTIVE_STORAGE_KEY = 'velliq_lock_last_active_at';
export const SESSION_ENDED_STORAGE_KEY = 'velliq_lock_session_ended';

/** Idle limit used at start-up and when a page becomes visible again. */
export const AUTO_LOCK_MS = 900000;

/** Records "now" as the last moment of activity (browser only). */
export function bumpLastActive(): void {
  if (isNativeHost) return;
  writeWebStorage(LAST_ACTIVE_STORAGE_KEY, String(Date.now()));
}

/** Records that a page of this origin was hidden for unloading (browser only). */
export function markSessionEnded(): void {
  if (isNativeHost) return;
  writeWebStorage(SESSION_ENDED_STORAGE_KEY, '1');
}

/** Forgets both lock records (browser only). */
export function clearLockMetadata(): void {
  if (isNativeHost) return;
  removeWebStorage(LAST_ACTIVE_STORAGE_KEY);
  removeWebStorage(SESSION_ENDED_STORAGE_KEY);
}

function isReloadOrHistoryNavigation(): boolean {
  try {
    const [entry] = performance.getEntriesByType('navigation') as PerformanceNavigationTiming[];
    return entry?.type === 'reload' || entry?.type === 'back_forward';
  } catch {
    return false;
  }
}

function lastActiveAt(): number | null {
  const raw = readWebStorage(LAST_ACTIVE_STORAGE_KEY);
  if (raw === null || !/^-?\d+$/.test(raw.trim())) return null;
  const value = Number(raw.trim());
  return Number.isSafeInteger(value) ? value : null;
}

/**
 * Whether a page starting now must forget the stored key: never on the
 * desktop; in a browser when a tab was closed and this load is a fresh
 * navigation (not a reload or history step), or when the last activity is
 * more than 15 minutes ago.
 */
export function shouldStartLocked(): boolean {
  if (isNativeHost) return false;
  if (readWebStorage(SESSION_ENDED_STORAGE_KEY) === '1' && !isReloadOrHistoryNavigation()) return true;
  const last = lastActiveAt();
  return last !== null && Date.now() - last > AUTO_LOCK_MS;
}
