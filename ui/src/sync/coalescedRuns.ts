/**
 * Makes one job out of a burst of requests for the same work: at most one run
 * is under way at a time, and every request made while one runs is answered
 * by exactly one more run after it, however many requests came meanwhile.
 *
 * The returned function resolves once a run that began after the request has
 * ended; it never rejects. A run that throws is reported to `onError`, and a
 * run asked for meanwhile still follows it.
 */
export function coalesceRuns(work: () => Promise<void>, onError: (error: unknown) => void): () => Promise<void> {
  let active: Promise<void> | null = null;
  let again = false;
  const runUntilNoneAsked = async () => {
    try {
      do {
        again = false;
        try {
          await work();
        } catch (error) {
          onError(error);
        }
      } while (again);
    } finally {
      active = null;
    }
  };
  return () => {
    if (active) {
      again = true;
      return active;
    }
    active = runUntilNoneAsked();
    return active;
  };
}
