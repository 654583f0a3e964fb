import { describe, expect, it } from 'vitest';
import { routeGateRedirect } from './routeGate';

type Row = [string, { session: boolean; key: boolean; native?: boolean; loading?: boolean }, string | null];

describe('route gate', () => {
  it.each<Row>([
    // Nothing moves while the restore is in progress.
    ['/journal', { session: false, key: false, loading: true }, null],
    ['/welcome', { session: true, key: true, loading: true }, null],
    // Index, legal and download pages are never redirected.
    ['/', { session: false, key: false }, null],
    ['/', { session: true, key: false }, null],
    ['/legal/terms', { session: false, key: false }, null],
    ['/legal/terms', { session: true, key: true }, null],
    ['/download', { session: true, key: false, native: true }, null],
    // Signed out: the sign-in group stays, everything else goes home.
    ['/journal', { session: false, key: false, native: true }, '/welcome'],
    ['/journal', { session: false, key: false, native: false }, '/'],
    ['/settings', { session: false, key: true, native: false }, '/'],
    ['/no/such/page', { session: false, key: false, native: true }, '/welcome'],
    ['/welcome', { session: false, key: false, native: true }, null],
    ['/login', { session: false, key: false }, null],
    ['/masterkey', { session: false, key: false }, null],
    // Signed in with the key: the sign-in group leads to the journal, except the recovery phrase.
    ['/welcome', { session: true, key: true }, '/journal'],
    ['/login', { session: true, key: true }, '/journal'],
    ['/confirmed', { session: true, key: true }, '/journal'],
    ['/masterkey', { session: true, key: true }, '/journal'],
    ['/recovery', { session: true, key: true }, null],
    ['/notes', { session: true, key: true }, null],
    // Signed in without the key: everything but the key screen leads to it.
    ['/journal', { session: true, key: false }, '/masterkey'],
    ['/recovery', { session: true, key: false }, '/masterkey'],
    ['/welcome', { session: true, key: false, native: true }, '/masterkey'],
    ['/masterkey', { session: true, key: false }, null],
    // A trailing slash is the same place and does not loop.
    ['/masterkey/', { session: true, key: false }, null],
  ])('%s with %j → %s', (pathname, s, expected) => {
    expect(
      routeGateRedirect({
        pathname,
        hasSession: s.session,
        hasMasterKey: s.key,
        nativeHost: s.native ?? false,
        loading: s.loading ?? false,
      }),
    ).toBe(expected);
  });
});
