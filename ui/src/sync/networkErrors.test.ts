import { describe, expect, it } from 'vitest';
import { isNetworkError } from './networkErrors';

/** An error as the backend client hands it over: a name and a message. */
function named(name: string, message: string): Error {
  const error = new Error(message);
  error.name = name;
  return error;
}

describe('isNetworkError', () => {
  it.each([
    ['Chromium, refused connection', new TypeError('Failed to fetch'), true],
    ['Chromium through the REST client', { message: 'TypeError: Failed to fetch', details: '', hint: '', code: '' }, true],
    ['WebKit, refused connection', new TypeError('Load failed'), true],
    ['WebKit through the REST client', { message: 'TypeError: Load failed', code: '' }, true],
    ['WebKitGTK with the reason', new TypeError('Could not connect: Connection refused'), true],
    ['a session refresh that could not reach the server', named('AuthRetryableFetchError', ''), true],
    ['a request that ran out of time', named('TimeoutError', 'The operation timed out.'), true],
    ['a refused write', { message: 'new row violates row-level security policy', code: '42501' }, false],
    ['an ended session', named('AuthApiError', 'Invalid Refresh Token: Refresh Token Not Found'), false],
    ['a conflict on insert', new Error('duplicate key value violates unique constraint'), false],
    ['nothing to read', null, false],
  ])('%s → %s', (_case, error, expected) => {
    expect(isNetworkError(error)).toBe(expected);
  });
});
