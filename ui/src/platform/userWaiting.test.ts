import { afterEach, describe, expect, it, vi } from 'vitest';
import { holdBackgroundWork, isUserWaiting, whenUserNotWaiting } from './userWaiting';

afterEach(() => vi.useRealTimers());

/** Whether `promise` has settled once pending callbacks have run. */
async function settled(promise: Promise<unknown>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  await Promise.resolve();
  await Promise.resolve();
  return done;
}

describe('background work held back while the user waits', () => {
  it('waits until every hold is released; releasing twice counts once', async () => {
    expect(await settled(whenUserNotWaiting())).toBe(true);
    const first = holdBackgroundWork();
    const second = holdBackgroundWork();
    const waiting = whenUserNotWaiting();
    first();
    first();
    expect(isUserWaiting()).toBe(true);
    expect(await settled(waiting)).toBe(false);
    second();
    expect(isUserWaiting()).toBe(false);
    expect(await settled(waiting)).toBe(true);
  });

  it('a hold never released lapses, so background work is not stopped for good', async () => {
    vi.useFakeTimers();
    const forgotten = holdBackgroundWork();
    const waiting = whenUserNotWaiting();
    vi.advanceTimersByTime(2999);
    expect(await settled(waiting)).toBe(false);
    vi.advanceTimersByTime(1);
    expect(await settled(waiting)).toBe(true);
    // Releasing it late changes nothing for holds taken since.
    const later = holdBackgroundWork();
    forgotten();
    expect(isUserWaiting()).toBe(true);
    later();
    expect(isUserWaiting()).toBe(false);
  });
});
