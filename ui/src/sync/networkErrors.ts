const NETWORK_WORDS = ['network', 'fetch', 'failed to fetch', 'timeout', 'connection', 'offline'];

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
  const text = errorText(error).toLowerCase();
  return NETWORK_WORDS.some((word) => text.includes(word));
}
