// Whether the last request to the backend got through. Every request the
// backend client sends passes through `reachabilityObservingFetch`, so a
// request that never reached the server (connection refused, no network) is
// known at once, even while the library that sent it keeps retrying.

/** Told true when a request got an answer, false when one could not reach the server. */
export type ReachabilityListener = (reachable: boolean) => void;

const listeners = new Set<ReachabilityListener>();

/** Tells every current listener, synchronously; a throwing listener is logged and the others still hear. */
export function reportBackendReachability(reachable: boolean): void {
  for (const listener of [...listeners]) {
    try {
      listener(reachable);
    } catch (error) {
      console.error('[reachability] listener threw:', error);
    }
  }
}

/** Subscribes to request outcomes; returns the unsubscribe function. */
export function onBackendReachability(listener: ReachabilityListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/**
 * Wraps `fetchImpl` so that each request reports whether it reached the
 * server: any answer (whatever its status) counts as reached; a rejection
 * with a TypeError (how fetch reports a failed connection) as not reached.
 * An aborted request reports nothing. The answer or rejection is passed on
 * unchanged.
 */
export function reachabilityObservingFetch(fetchImpl: typeof fetch = (...args) => fetch(...args)): typeof fetch {
  return async (input, init) => {
    let response: Response;
    try {
      response = await fetchImpl(input, init);
    } catch (error) {
      if (error instanceof TypeError) reportBackendReachability(false);
      throw error;
    }
    reportBackendReachability(true);
    return response;
  };
}
