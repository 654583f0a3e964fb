/**
 * The desktop program places `window.__VELLIQ_HOST__` in the page before any
 * page script runs. Its presence is the one test for running inside the
 * desktop program; no other code inspects the environment.
 */
interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __VELLIQ_HOST__?: HostBridge;
  }
}

/** True inside the desktop program, false in a browser. */
export const isNativeHost: boolean = typeof window !== 'undefined' && window.__VELLIQ_HOST__ !== undefined;

/**
 * Calls a host command. Resolves with the command's JSON result (null for
 * nothing); rejects with the command's error text as a plain string.
 */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = typeof window !== 'undefined' ? window.__VELLIQ_HOST__ : undefined;
  if (!bridge) return Promise.reject('host bridge unavailable');
  return bridge.invoke(command, args) as Promise<T>;
}
