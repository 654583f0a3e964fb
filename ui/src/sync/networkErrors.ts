// Chromium says "Failed to fetch", Node "fetch failed", WebKit "Load failed"
// or "Could not connect …"; the backend client wraps them ("TypeError: …") or
// names them (a failed session refresh is an AuthRetryableFetchError).
const NETWORK_WORDS = ['network', 'fetch', 'load failed', 'could not connect', 'timeout', 'timed out', 'connection', 'offline'];
const NETWORK_ERROR_NAMES = ['AuthRetryableFetchError'];

/** The text of an error value: an error's message, a string itself, otherwise empty. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return '';
}

/** True when the error reads like an unreachable backend rather than a refused request. */
export function isNetworkError(error: unknown): boolean {
  if (error && typeof error === 'object' && NETWORK_ERROR_NAMES.includes(String((error as { name?: unknown }).name))) return true;
  const text = errorText(error).toLowerCase();
  return NETWORK_WORDS.some((word) => text.includes(word));
}
