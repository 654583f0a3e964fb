import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { decrypt, encrypt, loadCipher } from './cipher';
import {
  OFF_THREAD_FROM,
  WORKER_ANSWER_LIMIT_MS,
  sealForSave,
  useSealWorkerForTests,
  type SealAnswer,
  type SealRequest,
  type SealWorker,
} from './offThreadSeal';

const key = Uint8Array.from({ length: 32 }, (_, i) => i + 3);
const LONG = 'a long entry line\n'.repeat(Math.ceil(OFF_THREAD_FROM / 18));
const SHORT = 'a short note';

/** A worker stand-in that holds requests until the test answers them, sealing with the real cipher. */
function heldWorker() {
  const asked: SealRequest[] = [];
  let started = 0;
  const worker: SealWorker = {
    onmessage: null,
    onerror: null,
    postMessage: (request) => asked.push(request),
    terminate: vi.fn(),
  };
  const answer = (request: SealRequest, reply?: SealAnswer) =>
    worker.onmessage?.({ data: reply ?? { id: request.id, sealed: encrypt(request.text, request.key) } } as MessageEvent<SealAnswer>);
  const make = () => {
    started += 1;
    return worker;
  };
  return { worker, asked, answer, make, starts: () => started };
}

const settledOrder = (promises: Promise<unknown>[]) => {
  const order: number[] = [];
  promises.forEach(
    (p, i) =>
      void p.then(
        () => order.push(i),
        () => order.push(i),
      ),
  );
  return order;
};

beforeAll(() => loadCipher());
afterEach(() => {
  vi.restoreAllMocks();
  useSealWorkerForTests(null);
});

describe('sealing for saves', () => {
  it('sends only long texts to the worker and settles every seal in the order asked', async () => {
    const fake = heldWorker();
    useSealWorkerForTests(fake.make);
    const seals = [sealForSave(LONG, key), sealForSave(SHORT, key), sealForSave(`${LONG}!`, key)];
    const order = settledOrder(seals);
    // The short text was sealed in place at once, yet must not overtake the long one before it.
    expect(fake.asked.map((r) => r.text.length)).toEqual([LONG.length, LONG.length + 1]);
    await new Promise((r) => setTimeout(r, 0));
    expect(order).toEqual([]);
    fake.answer(fake.asked[1]);
    fake.answer(fake.asked[0]);
    const sealed = await Promise.all(seals);
    expect(order).toEqual([0, 1, 2]);
    expect(sealed.map((s) => decrypt(s, key))).toEqual([LONG, SHORT, `${LONG}!`]);
    expect(fake.starts()).toBe(1);
  });

  it.each([
    [
      'the worker reports an error event',
      (fake: ReturnType<typeof heldWorker>) => fake.worker.onerror?.({ message: 'gone' } as ErrorEvent),
    ],
    [
      'posting to the worker throws',
      (fake: ReturnType<typeof heldWorker>) => {
        fake.worker.postMessage = () => {
          throw new Error('cannot clone');
        };
      },
    ],
  ])('loses no seal when %s: held and later texts are sealed in the page', async (_, fail) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = heldWorker();
    useSealWorkerForTests(fake.make);
    const first = sealForSave(LONG, key);
    fail(fake);
    const later = sealForSave(`${LONG}?`, key);
    expect(decrypt(await first, key)).toBe(LONG);
    expect(decrypt(await later, key)).toBe(`${LONG}?`);
    expect(fake.starts()).toBe(1);
  });

  it('gives up a worker that never answers: the held text is sealed in the page once the limit passes', async () => {
    vi.useFakeTimers();
    try {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const fake = heldWorker();
      useSealWorkerForTests(fake.make);
      const held = sealForSave(LONG, key);
      let settled = false;
      void held.then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(WORKER_ANSWER_LIMIT_MS - 1);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(decrypt(await held, key)).toBe(LONG);
      expect(fake.worker.terminate).toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it('seals in the page when no worker can be made', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useSealWorkerForTests(() => {
      throw new Error('workers are not allowed');
    });
    expect(decrypt(await sealForSave(LONG, key), key)).toBe(LONG);
  });

  it("rejects with the worker's message for that seal only; the seals after it still settle", async () => {
    const fake = heldWorker();
    useSealWorkerForTests(fake.make);
    const refused = sealForSave(LONG, key);
    const next = sealForSave(SHORT, key);
    fake.answer(fake.asked[0], { id: fake.asked[0].id, error: 'The text cannot be encoded as UTF-8' });
    await expect(refused).rejects.toThrow('The text cannot be encoded as UTF-8');
    expect(decrypt(await next, key)).toBe(SHORT);
  });

  it('throws what sealing in place throws for a short text, as encrypt does', async () => {
    await expect(sealForSave('lone \ud800 surrogate', key)).rejects.toThrow('The text cannot be encoded as UTF-8');
    await expect(sealForSave(SHORT, new Uint8Array(5))).rejects.toThrow('The master key must be 32 bytes');
  });
});
