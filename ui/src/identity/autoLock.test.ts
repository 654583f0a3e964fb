// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const MINUTE = 60 * 1000;

const running: { stop(): void }[] = [];

async function loadLockModules({ desktop = false } = {}) {
  vi.resetModules();
  if (desktop) window.__VELLIQ_HOST__ = { invoke: async () => null };
  const lockMetadata = await import('./lockMetadata');
  const autoLock = await import('./autoLock');
  // Every watcher a test starts is stopped afterwards, so none leaks listeners into the next.
  const startAutoLockWatcher: typeof autoLock.startAutoLockWatcher = (onLock, minutes) => {
    const handle = autoLock.startAutoLockWatcher(onLock, minutes);
    running.push(handle);
    return handle;
  };
  return { ...lockMetadata, ...autoLock, startAutoLockWatcher };
}

function pretendNavigation(type: string | null) {
  vi.spyOn(performance, 'getEntriesByType').mockImplementation(() =>
    type === null ? [] : ([{ type }] as unknown as PerformanceEntryList),
  );
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ now: new Date('2026-03-01T10:00:00.000Z') });
});
afterEach(() => {
  running.splice(0).forEach((watcher) => watcher.stop());
  delete window.__VELLIQ_HOST__;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('shouldStartLocked', () => {
  const now = Date.parse('2026-03-01T10:00:00.000Z');
  it.each([
    { label: 'nothing recorded', ended: null, lastActive: null, navigation: 'navigate', locked: false },
    { label: 'tab closed, fresh navigation', ended: '1', lastActive: String(now), navigation: 'navigate', locked: true },
    { label: 'tab closed, navigation timing unreadable', ended: '1', lastActive: String(now), navigation: null, locked: true },
    { label: 'tab closed, then reloaded', ended: '1', lastActive: String(now), navigation: 'reload', locked: false },
    { label: 'tab closed, back/forward', ended: '1', lastActive: String(now), navigation: 'back_forward', locked: false },
    { label: 'reload with activity 15 min + 1 ms ago', ended: '1', lastActive: String(now - 900001), navigation: 'reload', locked: true },
    { label: 'activity exactly 15 min ago', ended: null, lastActive: String(now - 900000), navigation: 'navigate', locked: false },
    { label: 'unparsable last-active value', ended: null, lastActive: '12abc', navigation: 'navigate', locked: false },
    { label: 'fractional last-active value', ended: null, lastActive: '1.5', navigation: 'navigate', locked: false },
  ])('$label → $locked', async ({ ended, lastActive, navigation, locked }) => {
    const { shouldStartLocked } = await loadLockModules();
    if (ended !== null) localStorage.setItem('velliq_lock_session_ended', ended);
    if (lastActive !== null) localStorage.setItem('velliq_lock_last_active_at', lastActive);
    pretendNavigation(navigation);
    expect(shouldStartLocked()).toBe(locked);
  });

  it('always says no on the desktop and writes no lock records there', async () => {
    const { shouldStartLocked, bumpLastActive, markSessionEnded } = await loadLockModules({ desktop: true });
    localStorage.setItem('velliq_lock_session_ended', '1');
    localStorage.setItem('velliq_lock_last_active_at', '0');
    pretendNavigation('navigate');
    expect(shouldStartLocked()).toBe(false);
    localStorage.clear();
    bumpLastActive();
    markSessionEnded();
    expect(localStorage.length).toBe(0);
  });
});

describe('auto-lock watcher', () => {
  it('locks once after the idle limit; activity before it postpones the lock, activity after it is ignored', async () => {
    const { startAutoLockWatcher } = await loadLockModules();
    const onLock = vi.fn();
    const watcher = startAutoLockWatcher(onLock, 1);
    vi.advanceTimersByTime(50 * 1000);
    window.dispatchEvent(new Event('keydown'));
    expect(localStorage.getItem('velliq_lock_last_active_at')).toBe(String(Date.now()));
    vi.advanceTimersByTime(50 * 1000);
    expect(onLock).not.toHaveBeenCalled();
    vi.advanceTimersByTime(10 * 1000 + 1);
    expect(onLock).toHaveBeenCalledTimes(1);
    const stamp = localStorage.getItem('velliq_lock_last_active_at');
    vi.advanceTimersByTime(MINUTE);
    window.dispatchEvent(new Event('pointermove'));
    vi.advanceTimersByTime(5 * MINUTE);
    expect(onLock).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('velliq_lock_last_active_at')).toBe(stamp);
    watcher.stop();
  });

  it.each([
    { label: '0 minutes', minutes: 0, desktop: false },
    { label: 'negative minutes', minutes: -5, desktop: false },
    { label: 'the desktop', minutes: 15, desktop: true },
  ])('never locks with $label, even after hours', async ({ minutes, desktop }) => {
    const { startAutoLockWatcher } = await loadLockModules({ desktop });
    const onLock = vi.fn();
    startAutoLockWatcher(onLock, minutes);
    vi.advanceTimersByTime(5 * 60 * MINUTE);
    document.dispatchEvent(new Event('visibilitychange'));
    expect(onLock).not.toHaveBeenCalled();
  });

  it('locks when the page is shown after being hidden past the limit', async () => {
    const { startAutoLockWatcher } = await loadLockModules();
    const onLock = vi.fn();
    startAutoLockWatcher(onLock, 60);
    // While hidden the heartbeat does not refresh the record; pretend 16 minutes passed.
    localStorage.setItem('velliq_lock_last_active_at', String(Date.now() - 16 * MINUTE));
    document.dispatchEvent(new Event('visibilitychange'));
    expect(onLock).toHaveBeenCalledTimes(1);
  });

  it('records activity on the heartbeat while visible and marks the session ended on pagehide', async () => {
    const { startAutoLockWatcher } = await loadLockModules();
    const watcher = startAutoLockWatcher(vi.fn(), 60);
    const started = Date.now();
    vi.advanceTimersByTime(30 * 1000);
    expect(Number(localStorage.getItem('velliq_lock_last_active_at'))).toBe(started + 30 * 1000);
    window.dispatchEvent(new Event('pagehide'));
    expect(localStorage.getItem('velliq_lock_session_ended')).toBe('1');
    watcher.stop();
  });

  it('after stop: no lock, no heartbeat, no listeners', async () => {
    const { startAutoLockWatcher } = await loadLockModules();
    const onLock = vi.fn();
    startAutoLockWatcher(onLock, 1).stop();
    localStorage.clear();
    window.dispatchEvent(new Event('keydown'));
    window.dispatchEvent(new Event('pagehide'));
    vi.advanceTimersByTime(10 * MINUTE);
    expect(onLock).not.toHaveBeenCalled();
    expect(localStorage.length).toBe(0);
  });

  it('logs an exception thrown by onLock and still counts as locked', async () => {
    const { startAutoLockWatcher } = await loadLockModules();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const onLock = vi.fn(() => {
      throw new Error('boom');
    });
    startAutoLockWatcher(onLock, 1);
    vi.advanceTimersByTime(MINUTE + 1);
    vi.advanceTimersByTime(MINUTE + 1);
    expect(onLock).toHaveBeenCalledTimes(1);
    expect(logged).toHaveBeenCalledWith('[autoLock] onLock threw', expect.any(Error));
  });
});
