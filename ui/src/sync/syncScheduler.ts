// When a sync run happens: at once when enabled, 30 s after each success,
// after failures with a delay that doubles from 2 s up to 5 min, and on
// demand. One run at a time; a start requested during a run is dropped and
// the running run schedules the next one when it ends.

/** Delay from the end of a successful run to the next one. */
export const SYNC_INTERVAL_MS = 30_000;
/** Delay before the first retry after a failure, and what every reset returns to. */
export const FIRST_RETRY_MS = 2_000;
/** The longest delay between retries. */
export const LONGEST_RETRY_MS = 300_000;

/** The timer functions the scheduler uses; tests hand in a fake clock. */
export interface SchedulerClock {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** The current time in ms (Date.now when not given). */
  now?(): number;
}

/** What the scheduler runs and whom it tells. */
export interface SchedulerHooks<T> {
  /** One full run; resolves with its result or rejects. */
  run(): Promise<T>;
  /** Called before each run starts. */
  onStart?(): void;
  /**
   * Called after a successful run, before the next run is scheduled; a number
   * it resolves with replaces the 30 s delay before that run.
   */
  onSuccess?(result: T): void | number | Promise<void | number>;
  /** Called after a failed run with the error and the delay before the retry. */
  onFailure?(error: unknown, retryInMs: number): void | Promise<void>;
}

/** A scheduler for one device: its state is plain data the tests can read. */
export interface SyncScheduler {
  /** Starts a run now unless disabled or one is running. */
  runSync(): Promise<void>;
  /** Resets the retry delay, cancels both timers and starts a run. */
  forceSync(): Promise<void>;
  /** The application came to the foreground: reset the delay, cancel the retry timer, run. */
  foreground(): Promise<void>;
  /**
   * Something changed locally: the next run comes within `ms` (sooner when
   * already due). During a run, the run after it comes within `ms` instead.
   */
  soon(ms: number): void;
  /** Turns the scheduler on (first run at once) or off (timers cancelled; a running run finishes). */
  setEnabled(enabled: boolean): void;
  /** What the scheduler holds now. */
  state(): { enabled: boolean; running: boolean; retryDelayMs: number; periodicPending: boolean; retryPending: boolean };
}

/** Builds a scheduler around a run function and a clock. */
export function createSyncScheduler<T>(hooks: SchedulerHooks<T>, clock: SchedulerClock = globalThis): SyncScheduler {
  const now = () => (clock.now ? clock.now() : Date.now());
  let enabled = false;
  let running = false;
  let retryDelay = FIRST_RETRY_MS;
  let periodic: unknown = null;
  let periodicAt = 0;
  let retry: unknown = null;
  let soonAfterRun: number | null = null;

  const cancelPeriodic = () => {
    if (periodic !== null) clock.clearTimeout(periodic);
    periodic = null;
  };
  const cancelRetry = () => {
    if (retry !== null) clock.clearTimeout(retry);
    retry = null;
  };

  function schedulePeriodic(ms: number): void {
    cancelPeriodic();
    if (!enabled) return;
    periodicAt = now() + ms;
    periodic = clock.setTimeout(() => {
      periodic = null;
      void runSync();
    }, ms);
  }

  async function runSync(): Promise<void> {
    if (!enabled || running) return;
    running = true;
    try {
      hooks.onStart?.();
      let result: T;
      try {
        result = await hooks.run();
      } catch (error) {
        soonAfterRun = null;
        const wait = retryDelay;
        retryDelay = Math.min(retryDelay * 2, LONGEST_RETRY_MS);
        cancelPeriodic();
        cancelRetry();
        try {
          await hooks.onFailure?.(error, wait);
        } catch (hookError) {
          console.error('Sync failure handling failed:', hookError);
        }
        if (enabled) {
          retry = clock.setTimeout(() => {
            retry = null;
            void runSync();
          }, wait);
        }
        return;
      }
      retryDelay = FIRST_RETRY_MS;
      cancelRetry();
      let next = SYNC_INTERVAL_MS;
      try {
        const asked = await hooks.onSuccess?.(result);
        if (typeof asked === 'number') next = asked;
      } catch (hookError) {
        console.error('Sync success handling failed:', hookError);
      }
      if (soonAfterRun !== null) next = Math.min(next, soonAfterRun);
      soonAfterRun = null;
      schedulePeriodic(next);
    } finally {
      running = false;
    }
  }

  return {
    runSync,
    forceSync: () => {
      retryDelay = FIRST_RETRY_MS;
      cancelPeriodic();
      cancelRetry();
      return runSync();
    },
    soon: (ms) => {
      if (!enabled) return;
      if (running) {
        soonAfterRun = Math.min(soonAfterRun ?? ms, ms);
        return;
      }
      // A failure's retry keeps its back-off; otherwise bring the next run forward.
      if (retry !== null) return;
      if (periodic === null || periodicAt > now() + ms) schedulePeriodic(ms);
    },
    foreground: () => {
      if (!enabled) return Promise.resolve();
      retryDelay = FIRST_RETRY_MS;
      cancelRetry();
      return runSync();
    },
    setEnabled: (next) => {
      if (next === enabled) return;
      enabled = next;
      if (next) {
        void runSync();
      } else {
        cancelPeriodic();
        cancelRetry();
      }
    },
    state: () => ({ enabled, running, retryDelayMs: retryDelay, periodicPending: periodic !== null, retryPending: retry !== null }),
  };
}
