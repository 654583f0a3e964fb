/**
 * The browser's idle lock: after a period without activity, or when another
 * tab of the same origin locks, the held key is forgotten through `onLock`.
 * Inside the desktop program the watcher does nothing.
 */
import { isNativeHost } from '../platform/hostBridge';
import { bumpLastActive, markSessionEnded, shouldStartLocked } from './lockMetadata';

export const DEFAULT_AUTO_LOCK_MINUTES = 15;
export const LOCK_CHANNEL_NAME = 'velliq-lock';
export const LOCK_MESSAGE = 'lock';
const HEARTBEAT_MS = 30000;
const ACTIVITY_EVENTS = ['pointerdown', 'pointermove', 'keydown', 'scroll', 'focus', 'touchstart'] as const;

export interface AutoLockHandle {
  /** Stops the watcher: no timer, listener or channel outlives this call. */
  stop(): void;
}

function openLockChannel(): BroadcastChannel | null {
  try {
    return typeof BroadcastChannel === 'undefined' ? null : new BroadcastChannel(LOCK_CHANNEL_NAME);
  } catch {
    return null;
  }
}

function broadcastLock(): void {
  const channel = openLockChannel();
  if (!channel) return;
  try {
    channel.postMessage(LOCK_MESSAGE);
  } finally {
    channel.close();
  }
}

function pageIsVisible(): boolean {
  return typeof document === 'undefined' || document.visibilityState === 'visible';
}

/**
 * Starts watching for idleness. `onLock` runs at most once per watcher: on
 * idle expiry (then every other tab is told to lock too), when the page is
 * shown after the lock limit passed, or on a "lock" message from another tab.
 * With `minutes` of 0 or less, or on the desktop, the watcher never locks.
 */
export function startAutoLockWatcher(onLock: () => void, minutes: number = DEFAULT_AUTO_LOCK_MINUTES): AutoLockHandle {
  if (!(minutes > 0) || isNativeHost) return { stop() {} };

  const idleLimitMs = minutes * 60 * 1000;
  let stopped = false;
  let locked = false;
  let idleTimer: ReturnType<typeof setTimeout> | undefined;

  const lock = (broadcast: boolean) => {
    if (stopped || locked) return;
    locked = true;
    clearTimeout(idleTimer);
    if (broadcast) broadcastLock();
    try {
      onLock();
    } catch (error) {
      console.error('[autoLock] onLock threw', error);
    }
  };

  const reset = () => {
    if (stopped || locked) return;
    bumpLastActive();
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => lock(true), idleLimitMs);
  };

  const onVisibilityChange = () => {
    if (!pageIsVisible()) return;
    if (shouldStartLocked()) lock(true);
    else reset();
  };
  const onPageHide = () => markSessionEnded();

  const channel = openLockChannel();
  const onChannelMessage = (event: MessageEvent) => {
    if (event.data === LOCK_MESSAGE) lock(false);
  };
  channel?.addEventListener('message', onChannelMessage);

  const heartbeat = setInterval(() => {
    // A visible, unlocked page counts as active even without input; hidden
    // time is not refreshed, so a long-hidden page locks when shown again.
    if (!stopped && !locked && pageIsVisible()) bumpLastActive();
  }, HEARTBEAT_MS);

  const listenerOptions: AddEventListenerOptions = { passive: true };
  for (const name of ACTIVITY_EVENTS) window.addEventListener(name, reset, listenerOptions);
  document.addEventListener('visibilitychange', onVisibilityChange);
  window.addEventListener('pagehide', onPageHide);

  reset();

  return {
    stop() {
      if (stopped) return;
      stopped = true;
      clearTimeout(idleTimer);
      clearInterval(heartbeat);
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, reset, listenerOptions);
      document.removeEventListener('visibilitychange', onVisibilityChange);
      window.removeEventListener('pagehide', onPageHide);
      channel?.removeEventListener('message', onChannelMessage);
      channel?.close();
    },
  };
}
