import { describe, expect, it } from 'vitest';
import { createSyncScheduler, FIRST_RETRY_MS, LONGEST_RETRY_MS, SYNC_INTERVAL_MS, type SchedulerClock } from './syncScheduler';
import { shownSyncStatus } from './SyncIndicator';

/** A clock whose time moves only when the test says so; runs due timers in order. */
function fakeClock() {
  let now = 0;
  let next = 1;
  const timers = new Map<number, { at: number; callback: () => void }>();
  const clock: SchedulerClock = {
    setTimeout: (callback, ms) => {
      const id = next++;
      timers.set(id, { at: now + ms, callback });
      return id;
    },
    clearTimeout: (id) => void timers.delete(id as number),
    now: () => now,
  };
  return {
    clock,
    now: () => now,
    pending: () => [...timers.values()].map((t) => t.at - now).sort((a, b) => a - b),
    /** Moves time forward, firing every timer that comes due, and lets the runs settle. */
    async advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].callback();
        await settle();
      }
      now = end;
    },
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A run function driven by a script of outcomes; records when each run started. */
function scriptedRuns(clock: { now(): number }, outcomes: ('ok' | 'fail')[]) {
  const starts: number[] = [];
  return {
    starts,
    run: async () => {
      starts.push(clock.now());
      const outcome = outcomes.shift() ?? 'ok';
      if (outcome === 'fail') throw new Error('Network request failed');
      return outcome;
    },
  };
}

describe('sync scheduler', () => {
  it('runs at once when enabled and every 30 s after a success', async () => {
    const time = fakeClock();
    const runs = scriptedRuns(time, []);
    const scheduler = createSyncScheduler({ run: runs.run }, time.clock);
    scheduler.setEnabled(true);
    await settle();
    await time.advance(SYNC_INTERVAL_MS * 3);
    expect(runs.starts).toEqual([0, 30_000, 60_000, 90_000]);
  });

  it('backs off 2 s, 4 s, 8 s after failures up to 5 min, and a success returns to 30 s with the delay reset', async () => {
    const time = fakeClock();
    const runs = scriptedRuns(time, ['fail', 'fail', 'fail', 'ok', 'fail']);
    const failures: number[] = [];
    const scheduler = createSyncScheduler({ run: runs.run, onFailure: (_e, wait) => void failures.push(wait) }, time.clock);
    scheduler.setEnabled(true);
    await settle();
    await time.advance(14_000 + SYNC_INTERVAL_MS);
    expect(runs.starts).toEqual([0, 2_000, 6_000, 14_000, 44_000]);
    expect(failures).toEqual([FIRST_RETRY_MS, 4_000, 8_000, FIRST_RETRY_MS]);

    const capped = createSyncScheduler({ run: () => Promise.reject(new Error('down')) }, time.clock);
    capped.setEnabled(true);
    await settle();
    for (let i = 0; i < 12; i++) await time.advance(LONGEST_RETRY_MS);
    expect(capped.state().retryDelayMs).toBe(LONGEST_RETRY_MS);
  });

  it('a success may ask for an earlier next run (entries still waiting to be sent)', async () => {
    const time = fakeClock();
    const runs = scriptedRuns(time, []);
    let waiting = 2;
    const scheduler = createSyncScheduler({ run: runs.run, onSuccess: () => (waiting-- > 0 ? FIRST_RETRY_MS : undefined) }, time.clock);
    scheduler.setEnabled(true);
    await settle();
    await time.advance(40_000);
    expect(runs.starts).toEqual([0, 2_000, 4_000, 34_000]);
  });

  it('a local change brings the next run forward, also when it arrives during a run; a back-off is kept', async () => {
    const time = fakeClock();
    let release: () => void = () => {};
    const starts: number[] = [];
    let fail = false;
    const scheduler = createSyncScheduler(
      {
        run: () => {
          starts.push(time.now());
          if (fail) return Promise.reject(new Error('Network request failed'));
          return new Promise<void>((resolve) => (release = resolve));
        },
      },
      time.clock,
    );
    scheduler.setEnabled(true);
    await settle();
    scheduler.soon(300); // during the first run
    release();
    await settle();
    expect(time.pending()).toEqual([300]);
    await time.advance(300);
    release();
    await settle();
    await time.advance(10_000);
    scheduler.soon(300);
    expect(time.pending()).toEqual([300]);
    fail = true;
    await time.advance(300);
    scheduler.soon(300);
    expect(time.pending()).toEqual([FIRST_RETRY_MS]);
    expect(starts).toEqual([0, 300, 10_600]);
  });

  it('never overlaps runs: a press during a run is dropped and the run schedules the next', async () => {
    const time = fakeClock();
    let release: () => void = () => {};
    let runs = 0;
    const scheduler = createSyncScheduler(
      {
        run: () => {
          runs += 1;
          return new Promise<void>((resolve) => (release = resolve));
        },
      },
      time.clock,
    );
    scheduler.setEnabled(true);
    await settle();
    await scheduler.forceSync();
    void scheduler.runSync();
    await scheduler.foreground();
    expect(runs).toBe(1);
    release();
    await settle();
    await settle();
    expect(time.pending()).toEqual([SYNC_INTERVAL_MS]);
  });

  it('foreground and forced runs reset the back-off and start at once; disabling stops every timer', async () => {
    const time = fakeClock();
    const runs = scriptedRuns(time, ['fail', 'fail', 'fail', 'ok', 'ok']);
    const scheduler = createSyncScheduler({ run: runs.run }, time.clock);
    scheduler.setEnabled(true);
    await settle();
    await time.advance(6_000); // runs at 0, 2 s, 6 s
    expect(scheduler.state().retryDelayMs).toBe(16_000);
    await time.advance(1_000);
    await scheduler.foreground();
    expect(runs.starts.at(-1)).toBe(7_000);
    expect(time.pending()).toEqual([SYNC_INTERVAL_MS]);
    await scheduler.forceSync();
    expect(runs.starts.at(-1)).toBe(7_000);
    expect(time.pending()).toEqual([SYNC_INTERVAL_MS]);

    scheduler.setEnabled(false);
    expect(time.pending()).toEqual([]);
    await scheduler.runSync();
    expect(runs.starts).toHaveLength(5);
  });
});

describe('shown sync status', () => {
  it.each([
    ['idle', 0, 'idle'],
    ['syncing', 0, 'syncing'],
    ['offline', 0, 'offline'],
    ['error', 0, 'error'],
    ['offline', 1, 'conflict'],
    ['conflict', 0, 'idle'],
    ['syncing', 2, 'conflict'],
  ])('status %s with %i conflicts shows %s', (status, count, shown) => {
    expect(shownSyncStatus(status, count)).toBe(shown);
  });
});
