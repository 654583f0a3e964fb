import { describe, expect, it } from 'vitest';
import { coalesceRuns } from './coalescedRuns';

/** Work whose runs end when the test says; logs each start and end. */
function controlledWork(failing: ReadonlySet<number> = new Set()) {
  const log: string[] = [];
  const ends: (() => void)[] = [];
  let runs = 0;
  const work = () => {
    const n = ++runs;
    log.push(`start ${n}`);
    return new Promise<void>((resolve, reject) => {
      ends.push(() => {
        log.push(`end ${n}`);
        if (failing.has(n)) reject(new Error(`run ${n} failed`));
        else resolve();
      });
    });
  };
  const endNext = async () => {
    ends.shift()!();
    // Lets the runner see the end and start what follows.
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { log, work, endNext };
}

describe('coalesceRuns', () => {
  it.each([
    ['one request', 1, ['start 1', 'end 1']],
    ['a burst of 500 requests while the first runs', 500, ['start 1', 'end 1', 'start 2', 'end 2']],
  ])('%s', async (_name, requests, expected) => {
    const { log, work, endNext } = controlledWork();
    const request = coalesceRuns(work, () => {});
    const answers = Array.from({ length: requests }, () => request());
    await endNext();
    if (requests > 1) await endNext();
    await Promise.all(answers);
    expect(log).toEqual(expected);
  });

  it('answers a request only after a run that began after it', async () => {
    const { log, work, endNext } = controlledWork();
    const request = coalesceRuns(work, () => {});
    void request();
    let answered = false;
    void request().then(() => (answered = true));
    await endNext();
    expect(log).toEqual(['start 1', 'end 1', 'start 2']);
    expect(answered).toBe(false);
    await endNext();
    expect(answered).toBe(true);
  });

  it('reports a failed run, still runs what was asked meanwhile, and starts afresh afterwards', async () => {
    const { log, work, endNext } = controlledWork(new Set([1]));
    const errors: string[] = [];
    const request = coalesceRuns(work, (error) => errors.push((error as Error).message));
    const first = request();
    const second = request();
    await endNext();
    await endNext();
    await expect(Promise.all([first, second])).resolves.toBeDefined();
    const third = request();
    await endNext();
    await third;
    expect(errors).toEqual(['run 1 failed']);
    expect(log).toEqual(['start 1', 'end 1', 'start 2', 'end 2', 'start 3', 'end 3']);
  });
});
