import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterStartupMark, markStartup } from './startupTrace';

let milestone = 0;
const freshName = () => `test milestone ${++milestone}`;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('work waiting for a start-up milestone', () => {
  it.each([
    { name: 'runs when the milestone comes first', markAt: 100, cancelAt: null, calledAt: 100 },
    { name: 'runs at the latest time when the milestone never comes', markAt: null, cancelAt: null, calledAt: 1000 },
    { name: 'runs once when the milestone comes after the latest time', markAt: 1500, cancelAt: null, calledAt: 1000 },
    { name: 'never runs once cancelled', markAt: 500, cancelAt: 200, calledAt: null },
  ])('$name', ({ markAt, cancelAt, calledAt }) => {
    const name = freshName();
    const calls: number[] = [];
    const started = Date.now();
    const cancel = afterStartupMark(name, 1000, () => calls.push(Date.now() - started));
    if (markAt !== null) setTimeout(() => markStartup(name), markAt);
    if (cancelAt !== null) setTimeout(cancel, cancelAt);
    vi.advanceTimersByTime(3000);
    expect(calls).toEqual(calledAt === null ? [] : [calledAt]);
  });

  it('runs in a later task when the milestone was already reached, and each waiter once', () => {
    const name = freshName();
    markStartup(name);
    const calls: string[] = [];
    afterStartupMark(name, 1000, () => calls.push('first'));
    afterStartupMark(name, 1000, () => calls.push('second'));
    expect(calls).toEqual([]);
    vi.advanceTimersByTime(0);
    markStartup(name);
    vi.advanceTimersByTime(3000);
    expect(calls).toEqual(['first', 'second']);
  });
});
