import { afterEach, describe, expect, it, vi } from 'vitest';
import { onBackendReachability, reachabilityObservingFetch } from './backendReachability';

const stops: Array<() => void> = [];
afterEach(() => stops.splice(0).forEach((stop) => stop()));

function heard(): boolean[] {
  const outcomes: boolean[] = [];
  stops.push(onBackendReachability((reachable) => outcomes.push(reachable)));
  return outcomes;
}

describe('reachabilityObservingFetch', () => {
  it.each([
    ['an answer', async () => new Response('{}', { status: 200 }), [true]],
    ['a refusal is still an answer', async () => new Response('{}', { status: 401 }), [true]],
    ['a server error is still an answer', async () => new Response('', { status: 503 }), [true]],
  ])('%s reports the server reached and passes the answer on', async (_case, answer, expected) => {
    const outcomes = heard();
    const response = await reachabilityObservingFetch(answer)('http://127.0.0.1:1/rest/v1/x');
    expect(response).toBeInstanceOf(Response);
    expect(outcomes).toEqual(expected);
  });

  it.each([
    ['a refused connection', new TypeError('Failed to fetch'), [false]],
    ['WebKit’s refused connection', new TypeError('Load failed'), [false]],
    ['an aborted request', new DOMException('The operation was aborted.', 'AbortError'), []],
  ])('%s is passed on unchanged and reported as %j', async (_case, failure, expected) => {
    const outcomes = heard();
    const observed = reachabilityObservingFetch(async () => {
      throw failure;
    });
    await expect(observed('http://127.0.0.1:1/auth/v1/token')).rejects.toBe(failure);
    expect(outcomes).toEqual(expected);
  });

  it('a listener that throws is logged and the others still hear', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    stops.push(
      onBackendReachability(() => {
        throw new Error('broken listener');
      }),
    );
    const outcomes = heard();
    await expect(
      reachabilityObservingFetch(async () => {
        throw new TypeError('Failed to fetch');
      })('http://127.0.0.1:1/'),
    ).rejects.toThrow('Failed to fetch');
    expect(outcomes).toEqual([false]);
    expect(error).toHaveBeenCalledWith('[reachability] listener threw:', expect.any(Error));
    error.mockRestore();
  });
});
