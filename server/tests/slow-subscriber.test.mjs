// Subscribers that stop reading while large change notices queue up, then
// half-close, resume, vanish or overflow their queue. The server must never
// touch a frame's bytes after letting go of them (run this file against the
// AddressSanitizer build with `make test-server-asan`), and must go on
// serving everyone else.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { startServer, stopAll, PUBLISHABLE_KEY } from './harness.mjs';
import { entryRow } from './fixtures.mjs';
import { RawSocket, sleep, subscribeToEntries, waitFor } from './realtime-client.mjs';

after(stopAll);

let server, alice, events;
before(async () => {
  server = await startServer({ maxBodyBytes: 4 * 1024 * 1024 });
  const storage = new Map();
  alice = await server.signIn({ client: server.client({ storage }) });
  events = [];
  const { statuses } = subscribeToEntries(alice.client, alice.user.id, (p) => events.push(p));
  await waitFor(() => statuses.some((s) => s.status === 'SUBSCRIBED'), 10000, 'SUBSCRIBED');
});

/** Writes `count` entries of about `size` bytes each for Alice. */
async function writeLarge(count, size) {
  for (let i = 0; i < count; i++) {
    const row = entryRow(alice.user.id, { encrypted_blob: randomBytes(size).toString('base64') });
    const { error } = await alice.client.from('encrypted_entries').insert(row);
    assert.equal(error, null);
  }
}

test('stalled, half-closed, resumed and vanished subscribers cost nobody else anything', async () => {
  const cases = [
    // name, entries, bytes each, what the peer does once the notices queue up
    ['stops, half-closes, resumes', 12, 600_000, async (s) => {
      s.ws._socket.end();
      s.ws._socket.resume();
      await s.waitClosed(15000).catch(() => {});
    }],
    ['stops, then vanishes mid-write', 12, 600_000, async (s) => {
      s.ws._socket.destroy();
    }],
    ['stops until its queue overflows', 12, 2_000_000, async (s) => {
      await sleep(500);
      s.ws._socket.resume();
      await s.waitClosed(15000).catch(() => {});
    }],
  ];
  for (const [name, count, size, then] of cases) {
    const stalled = await RawSocket.open(server.url, { apikey: PUBLISHABLE_KEY });
    const reply = await stalled.join(`stall-${count}-${size}-${name.length}`, {
      token: alice.session.access_token,
      filter: `user_id=eq.${alice.user.id}`,
    });
    assert.equal(reply[4].status, 'ok', name);
    stalled.ws._socket.pause();
    const before = events.length;
    await writeLarge(count, size);
    await then(stalled);
    stalled.close();
    await waitFor(() => events.length === before + count, 20000, `${name}: the healthy subscriber's notices`);
    assert.equal((await fetch(`${server.url}/auth/v1/health`)).status, 200, name);
    assert.doesNotMatch(server.output, /AddressSanitizer|runtime error/, name);
  }
});
