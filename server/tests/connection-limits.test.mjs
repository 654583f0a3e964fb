// What one client can hold: a capped number of connections (beyond it HTTP
// 503 and realtime close 1013 while connected clients go on), and a bounded
// total time to send a request however slowly the bytes arrive.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { startServer, stopAll, PUBLISHABLE_KEY } from './harness.mjs';
import { entryRow } from './fixtures.mjs';
import { RawSocket, sleep, subscribeToEntries, waitFor } from './realtime-client.mjs';

after(stopAll);

/** A raw TCP connection that records what it receives and when it closes. */
function rawConnection(port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const state = { socket, received: '', closedAt: null };
    socket.setEncoding('utf8');
    socket.on('data', (d) => (state.received += d));
    socket.on('close', () => (state.closedAt = Date.now()));
    socket.on('error', () => {});
    socket.once('connect', () => resolve(state));
    socket.once('error', reject);
  });
}

test('connections beyond the cap are refused with 503 or 1013 while connected clients keep working', async () => {
  const CAP = 6;
  const server = await startServer({ maxConnectionsPerAddress: CAP });
  const alice = await server.signIn();
  const events = [];
  // One realtime socket of the cap.
  const { statuses } = subscribeToEntries(alice.client, alice.user.id, (p) => events.push(p));
  await waitFor(() => statuses.some((s) => s.status === 'SUBSCRIBED'), 10000, 'SUBSCRIBED');

  // Keep-alive connections fill the rest (the client library may hold a
  // pooled one or two as well): each asks once and stays open, until the
  // first one is refused.
  const held = [];
  let refused;
  for (;;) {
    const c = await rawConnection(server.port);
    c.socket.write('GET /auth/v1/health HTTP/1.1\r\nHost: x\r\n\r\n');
    await waitFor(() => /^HTTP\/1\.1 \d+/.test(c.received), 8000, 'an answer');
    if (!c.received.startsWith('HTTP/1.1 200')) {
      refused = c;
      break;
    }
    held.push(c);
    assert.ok(held.length < CAP, 'the cap was never reached');
  }
  assert.match(refused.received, /^HTTP\/1\.1 503/);
  assert.match(refused.received, /Too many connections/);
  await waitFor(() => refused.closedAt !== null, 5000, 'the refused connection to close');
  const refusedSocket = await RawSocket.open(server.url, { apikey: PUBLISHABLE_KEY });
  assert.equal((await refusedSocket.waitClosed()).code, 1013);

  // The subscriber already connected still hears changes, and its own
  // writes go through once a place is free again.
  held.pop().socket.destroy();
  await sleep(200);
  const { error } = await alice.client.from('encrypted_entries').insert(entryRow(alice.user.id));
  assert.equal(error, null);
  await waitFor(() => events.length === 1, 5000, 'the change notice');

  for (const h of held) h.socket.destroy();
  await sleep(200);
  const again = await rawConnection(server.port);
  again.socket.write('GET /auth/v1/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  await waitFor(() => again.closedAt !== null, 5000, 'the answer');
  assert.match(again.received, /^HTTP\/1\.1 200/, 'served again below the cap');
});

test('a client that trickles its request is dropped after the request time, however it trickles', async () => {
  const LIMIT_S = 2;
  const server = await startServer({ requestTimeout: LIMIT_S, maxBodyBytes: 1024 });
  const head = (extra) => `POST /rest/v1/encrypted_entries HTTP/1.1\r\nHost: x\r\napikey: ${PUBLISHABLE_KEY}\r\n${extra}`;
  const cases = [
    ['slow headers', 'GET /auth/v1/health HTTP/1.1\r\nHost: x\r\n', 'X-Slow: a\r\n'],
    ['slow body', head('Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n'), ' '],
    ['slow drain after 413', head('Content-Type: application/json\r\nContent-Length: 5000\r\n\r\n'), 'x'.repeat(10)],
  ];
  const started = Date.now();
  const runs = cases.map(async ([name, opening, drip]) => {
    const c = await rawConnection(server.port);
    const opened = Date.now();
    c.socket.write(opening);
    // One small piece every 300 ms: each read makes progress, so only a
    // deadline for the whole request ends it.
    while (c.closedAt === null && Date.now() - opened < LIMIT_S * 1000 + 8000) {
      c.socket.write(drip);
      await sleep(300);
    }
    assert.notEqual(c.closedAt, null, `${name}: still open after ${Date.now() - opened} ms`);
    assert.ok(c.closedAt - opened <= LIMIT_S * 1000 + 4000, `${name}: closed only after ${c.closedAt - opened} ms`);
    return [name, c.received];
  });
  const results = await Promise.all(runs);
  assert.match(Object.fromEntries(results)['slow drain after 413'], /^HTTP\/1\.1 413/);
  assert.ok(Date.now() - started < 15000);
  assert.equal((await fetch(`${server.url}/auth/v1/health`)).status, 200);
});
