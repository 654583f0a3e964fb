import { describe, expect, it, vi } from 'vitest';
import { alert, confirm, subscribeConfirm } from './confirmService';
import { ConfirmQueue } from './confirmQueue';
import { addToast, emitToast, subscribeToast, type ShownToast } from './toastBus';

describe('confirmation service', () => {
  it.each([
    ['a notice', () => alert('Saved.'), true],
    ['a question', () => confirm({ message: 'Delete?' }), false],
    ['a destructive question', () => confirm({ message: 'Delete?', destructive: true }), false],
  ])('with nobody to show it, %s resolves at once with its dismissed answer', async (_name, ask, expected) => {
    await expect(ask()).resolves.toBe(expected);
  });

  it('hands each request to the subscriber with a fresh sequence number, and the first answer wins', async () => {
    const seen: { message: string; sequence: number; resolve: (a: boolean) => void }[] = [];
    const unsubscribe = subscribeConfirm((request, resolve, sequence) => seen.push({ message: request.message, resolve, sequence }));
    const first = confirm({ message: 'One' });
    const second = alert('Two');
    unsubscribe();
    expect(seen.map((s) => s.message)).toEqual(['One', 'Two']);
    expect(seen[1].sequence).toBeGreaterThan(seen[0].sequence);
    seen[0].resolve(true);
    seen[0].resolve(false);
    seen[1].resolve(false);
    await expect(first).resolves.toBe(true);
    await expect(second).resolves.toBe(false);
  });
});

describe('confirmation queue', () => {
  it('shows one request at a time, ignores stale answers and answers every waiting request when drained', async () => {
    const shown: (string | null)[] = [];
    const queue = new ConfirmQueue((current) => shown.push(current?.request.message ?? null));
    const answers: Record<string, boolean> = {};
    const item = (message: string, sequence: number, alertOnly = false) => ({
      request: { message, alert: alertOnly },
      sequence,
      resolve: (a: boolean) => {
        answers[message] = a;
      },
    });
    queue.push(item('first', 1));
    queue.push(item('second', 2));
    queue.push(item('notice', 3, true));
    expect(shown).toEqual(['first']);

    queue.answer(2, true); // not on screen: ignored
    expect(answers).toEqual({});
    queue.answer(1, true);
    expect(shown).toEqual(['first', 'second']);

    queue.drain();
    expect(answers).toEqual({ first: true, second: false, notice: true });
    expect(queue.current).toBeNull();
  });
});

describe('toast bus', () => {
  it('delivers synchronously to current subscribers and drops toasts nobody listens to', () => {
    const listener = vi.fn();
    emitToast({ type: 'info', message: 'lost' });
    const unsubscribe = subscribeToast(listener);
    emitToast({ type: 'info', message: 'kept' });
    unsubscribe();
    emitToast({ type: 'info', message: 'after' });
    expect(listener.mock.calls.map(([t]) => t.message)).toEqual(['kept']);
  });

  it.each([
    { name: 'same key replaces every shown toast with it', keys: ['a', 'b', 'a'], next: 'a', left: ['b', 'a'] },
    { name: 'a different key keeps the others', keys: ['a', 'b'], next: 'c', left: ['a', 'b', 'c'] },
    { name: 'no key never merges', keys: [undefined, undefined], next: undefined, left: [undefined, undefined, undefined] },
    { name: 'no key leaves keyed toasts alone', keys: ['a'], next: undefined, left: ['a', undefined] },
  ])('$name', ({ keys, next, left }) => {
    let shown: ShownToast[] = keys.map((dedupeKey, i) => ({ type: 'info', message: `m${i}`, dedupeKey, id: i, leaving: false }));
    shown = addToast(shown, { type: 'info', message: 'new', dedupeKey: next }, 99);
    expect(shown.map((t) => t.dedupeKey)).toEqual(left);
    expect(shown.at(-1)?.id).toBe(99);
  });
});
