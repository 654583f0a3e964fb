// Realtime sockets that misbehave: refused upgrades, malformed and oversized
// frames, unknown events, bad and expiring tokens, and peers that stop
// answering. Each gets its protocol error while a well-behaved subscriber on
// the same server keeps receiving its changes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { randomBytes } from 'node:crypto';
import { startServer, stopAll, PUBLISHABLE_KEY } from './harness.mjs';
import { entryRow } from './fixtures.mjs';
import { RawSocket, sleep, subscribeToEntries, waitFor } from './realtime-client.mjs';

after(stopAll);

const IDLE_TIMEOUT_S = 3;

// Changes one character inside the signature. Not the last one: its low bits
// are padding, so changing it can leave the signature bytes as they were or
// make the text non-canonical base64url instead of a wrong signature.
function tamper(token) {
  const at = token.lastIndexOf('.') + 5;
  const swapped = token[at] === 'A' ? 'B' : 'A';
  return token.slice(0, at) + swapped + token.slice(at + 1);
}

describe('realtime bad input', () => {
  let server;
  let alice; // { client, user, session }
  let writer;
  let events;

  // Proves the server still serves others: a REST write reaches Alice's feed.
  async function othersStillServed() {
    const before = events.length;
    const { error } = await writer.from('encrypted_entries').insert(entryRow(alice.user.id));
    assert.equal(error, null);
    await waitFor(() => events.length === before + 1, 5000, "the healthy subscriber's event");
  }

  before(async () => {
    server = await startServer({ extraArgs: [`--realtime-idle-timeout=${IDLE_TIMEOUT_S}`] });
    const storage = new Map();
    alice = await server.signIn({ client: server.client({ storage }) });
    writer = server.client({ storage });
    events = [];
    const { statuses } = subscribeToEntries(alice.client, alice.user.id, (p) => events.push(p));
    await waitFor(() => statuses.some((s) => s.status === 'SUBSCRIBED'), 10000, 'SUBSCRIBED');
  });

  test('upgrades without a usable key or protocol version are refused over HTTP', async () => {
    const cases = [
      { name: 'no apikey', options: { apikey: undefined }, status: 401, error: 'API key is missing' },
      { name: 'unknown key', options: { apikey: 'sb_publishable_other' }, status: 401, error: 'The token provided is not a valid JWT' },
      { name: 'forged JWT key', options: { apikey: tamper(alice.session.access_token) }, status: 401, error: 'The token provided is not a valid JWT' },
      { name: 'unknown vsn', options: { apikey: PUBLISHABLE_KEY, vsn: '9.9.9' }, status: 400, error: /Unsupported protocol version/ },
    ];
    for (const c of cases) {
      const refused = await RawSocket.open(server.url, c.options).then(
        () => assert.fail(`${c.name}: upgrade was accepted`),
        (e) => e,
      );
      assert.equal(refused.status, c.status, c.name);
      assert.match(JSON.parse(refused.body).error, c.error instanceof RegExp ? c.error : new RegExp(`^${c.error}$`), c.name);
    }
    // A signed-in user's token is as good as the publishable key.
    const withToken = await RawSocket.open(server.url, { apikey: alice.session.access_token });
    withToken.close();
    await othersStillServed();
  });

  test('frames that are not messages close only their own socket, with the WebSocket error code', async () => {
    const cases = [
      { name: 'not JSON', frame: '{"topic":', code: 1007 },
      { name: 'object frame under vsn 2.0.0', frame: '{"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"}', code: 1007 },
      { name: 'wrong element types', frame: '[1,2,3,4,5]', code: 1007 },
      { name: 'payload not an object', frame: '[null,"1","phoenix","heartbeat","x"]', code: 1007 },
      { name: 'too deeply nested', frame: `[null,"1","phoenix","heartbeat",{"a":${'['.repeat(100)}${']'.repeat(100)}}]`, code: 1007 },
      { name: 'binary frame', frame: Buffer.from([1, 2, 3]), code: 1003 },
      // The server answers 1009 while the peer is still sending the rest, so
      // the peer may see its connection reset before it reads that (1006).
      { name: 'message over 1 MiB', frame: `[null,"1","phoenix","heartbeat",{"pad":"${'x'.repeat((1 << 20) + 10)}"}]`, code: [1009, 1006] },
    ];
    for (const c of cases) {
      const socket = await RawSocket.open(server.url, { apikey: PUBLISHABLE_KEY });
      socket.ws.send(c.frame);
      const closed = await socket.waitClosed();
      if (Array.isArray(c.code)) assert.ok(c.code.includes(closed.code), `${c.name}: closed with ${closed.code}`);
      else assert.equal(closed.code, c.code, c.name);
    }
    await othersStillServed();
  });

  test('unknown events and topics get error replies and the channel keeps working', async () => {
    const socket = await RawSocket.open(server.url, { apikey: PUBLISHABLE_KEY });
    const topic = `encrypted_entries_changes:${alice.user.id}:raw`;
    const joined = await socket.join(topic, { token: alice.session.access_token, filter: `user_id=eq.${alice.user.id}` });
    assert.equal(joined[4].status, 'ok');
    const joinRef = joined[0];

    const cases = [
      { frame: [joinRef, '901', `realtime:${topic}`, 'shout', {}], reason: 'unknown event: shout' },
      { frame: ['1', '902', `realtime:${topic}`, 'phx_leave', {}], reason: 'unmatched topic' },
      { frame: ['903', '903', 'realtime:never-joined', 'access_token', {}], reason: 'unmatched topic' },
      { frame: [null, '904', 'phoenix', 'shutdown', {}], reason: 'unmatched topic' },
    ];
    for (const c of cases) {
      socket.send(c.frame);
      const reply = await socket.next((f) => f[1] === c.frame[1]);
      assert.deepEqual(reply[4], { status: 'error', response: { reason: c.reason } });
    }
    socket.send([null, '905', 'phoenix', 'heartbeat', {}]);
    assert.deepEqual((await socket.next((f) => f[1] === '905'))[4], { status: 'ok', response: {} });

    await othersStillServed();
    const change = await socket.next((f) => f[3] === 'postgres_changes');
    assert.equal(change[2], `realtime:${topic}`);
    assert.equal(change[4].data.type, 'INSERT');
    socket.close();
  });

  test('bad tokens are refused at join, and a tampered token push ends the channel', async () => {
    const socket = await RawSocket.open(server.url, { apikey: PUBLISHABLE_KEY });
    const filter = `user_id=eq.${alice.user.id}`;
    const refusals = [
      { token: tamper(alice.session.access_token), reason: /^JwtSignatureError/ },
      { token: 'not-a-jwt', reason: /^MalformedJWT/ },
      { token: undefined, reason: /^Unauthorized/ },
    ];
    for (const r of refusals) {
      const reply = await socket.join('feed', { token: r.token, filter });
      assert.equal(reply[4].status, 'error');
      assert.match(reply[4].response.reason, r.reason);
    }

    const joined = await socket.join('feed', { token: alice.session.access_token, filter });
    assert.equal(joined[4].status, 'ok');
    socket.send([joined[0], '950', 'realtime:feed', 'access_token', { access_token: tamper(alice.session.access_token) }]);
    const system = await socket.next((f) => f[3] === 'system' && f[4].status === 'error');
    assert.match(system[4].message, /^JwtSignatureError/);
    const closed = await socket.next((f) => f[3] === 'phx_close');
    assert.deepEqual(closed.slice(0, 3), [joined[0], joined[0], 'realtime:feed']);

    // The channel is gone: its changes no longer arrive, the socket still answers.
    await othersStillServed();
    await sleep(200);
    assert.equal(socket.frames.filter((f) => f[3] === 'postgres_changes').length, 0);
    socket.send([null, '951', 'phoenix', 'heartbeat', {}]);
    assert.equal((await socket.next((f) => f[1] === '951'))[4].status, 'ok');
    socket.close();
  });

  test('a peer that stops answering is dropped after the idle timeout', async () => {
    // A hand-made upgrade over a bare TCP socket that reads but never answers
    // the server's pings, as a peer behind a dead link would.
    const port = new URL(server.url).port;
    const tcp = net.connect(Number(port), '127.0.0.1');
    await new Promise((r) => tcp.once('connect', r));
    let ended = false;
    let received = '';
    tcp.on('data', (d) => (received += d.toString('latin1')));
    tcp.on('close', () => (ended = true));
    tcp.on('error', () => {});
    tcp.write(
      `GET /realtime/v1/websocket?apikey=${PUBLISHABLE_KEY}&vsn=2.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\n` +
        `Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n` +
        `Sec-WebSocket-Key: ${randomBytes(16).toString('base64')}\r\n\r\n`,
    );
    await waitFor(() => received.includes('\r\n\r\n'), 5000, 'the upgrade answer');
    assert.match(received, /^HTTP\/1\.1 101/);

    const started = Date.now();
    await waitFor(() => ended, (IDLE_TIMEOUT_S + 5) * 1000, 'the server to drop the silent peer');
    const waited = (Date.now() - started) / 1000;
    assert.ok(waited >= IDLE_TIMEOUT_S - 1, `dropped after ${waited}s, before the idle timeout`);
    await othersStillServed();
  });
});

describe('realtime token expiry', () => {
  test('a channel whose token expires without a refresh is closed with a system error', async () => {
    const server = await startServer({ accessTokenTtl: 3 });
    const bob = await server.signIn();
    const socket = await RawSocket.open(server.url, { apikey: PUBLISHABLE_KEY });
    const joined = await socket.join('feed', { token: bob.session.access_token, filter: `user_id=eq.${bob.user.id}` });
    assert.equal(joined[4].status, 'ok');

    const system = await socket.next((f) => f[3] === 'system' && f[4].status === 'error', 8000);
    assert.match(system[4].message, /^InvalidJWTToken: Token has expired/);
    assert.equal(system[4].channel, 'feed');
    const closed = await socket.next((f) => f[3] === 'phx_close');
    assert.equal(closed[0], joined[0]);

    // Joining again with the expired token is refused.
    const again = await socket.join('feed', { token: bob.session.access_token, filter: `user_id=eq.${bob.user.id}` });
    assert.equal(again[4].status, 'error');
    assert.match(again[4].response.reason, /^InvalidJWTToken: Token has expired \d+ seconds ago$/);
    socket.close();
  });
});
