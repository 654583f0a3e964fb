// The versions this device wrote to the server in the last few seconds, so a
// pull or a realtime notice does not take this device's own write for news.

/** How long a pushed version is remembered. */
export const ECHO_WINDOW_MS = 5000;

import { engineMemory } from './syncContext';

/** Remembers that this device wrote the version stamped `updatedAt`; forgotten after the window unless replaced. */
export function rememberPush(id: string, updatedAt: string): void {
  const pushed = engineMemory().recentPushes;
  const previous = pushed.get(id);
  if (previous) clearTimeout(previous.timer);
  const timer = setTimeout(() => {
    if (pushed.get(id)?.timer === timer) pushed.delete(id);
  }, ECHO_WINDOW_MS);
  (timer as { unref?: () => void }).unref?.();
  pushed.set(id, { updatedAt, timer });
}

/** True when this device wrote exactly that version within the window. */
export function wasRecentlyPushed(id: string, updatedAt: string): boolean {
  return engineMemory().recentPushes.get(id)?.updatedAt === updatedAt;
}

/** Forgets every remembered push (a new session, or a test starting fresh). */
export function forgetRecentPushes(): void {
  const pushed = engineMemory().recentPushes;
  for (const { timer } of pushed.values()) clearTimeout(timer);
  pushed.clear();
}
