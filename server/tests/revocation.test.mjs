// A session that ends (sign-out of any scope, or a stolen refresh token used
// again) takes its access tokens with it at once: REST refuses them, an open
// realtime channel is closed and hears nothing more, and joins and token
// pushes with them are refused. Other sessions are untouched.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { newAddress, startServer, stopAll, PUBLISHABLE_KEY } from './harness.mjs';
import { entryRow } from './fixtures.mjs';
import { RawSocket, sleep } from './realtime-client.mjs';

after(stopAll);

let server;
before(async () => {
  server = await startServer({ codeResendGap: 0, refreshReuseInterval: 1 });
});

const restWith = (token) =>
  fetch(`${server.url}/rest/v1/encrypted_entries?select=id`, {
    headers: { apikey: PUBLISHABLE_KEY, authorization: `Bearer ${token}` },
  });

/** A raw socket with one channel on the user's entries, joined with `token`. */
async function openChannel(token, userId, topic) {
  const socket = await RawSocket.open(server.url, { apikey: PUBLISHABLE_KEY });
  const reply = await socket.join(topic, { token, filter: `user_id=eq.${userId}` });
  assert.equal(reply[4].status, 'ok');
  return { socket, joinRef: reply[0] };
}

test('ended sessions are refused by REST and realtime within a second, other sessions go on', async () => {
  const logout = (session, scope) =>
    fetch(`${server.url}/auth/v1/logout?scope=${scope}`, {
      method: 'POST',
      headers: { apikey: PUBLISHABLE_KEY, authorization: `Bearer ${session.access_token}` },
    });
  // Refresh, wait past the reuse window, and use the old refresh token again.
  const reuseRefreshToken = async (session) => {
    const client = server.client();
    assert.equal((await client.auth.refreshSession({ refresh_token: session.refresh_token })).error, null);
    await sleep(2100);
    const reused = await server.client().auth.refreshSession({ refresh_token: session.refresh_token });
    assert.equal(reused.error?.code, 'refresh_token_already_used');
  };
  const cases = [
    ['sign-out of this session', (ended) => logout(ended, 'local')],
    ['sign-out everywhere', (ended) => logout(ended, 'global')],
    ['sign-out of the other sessions', (_ended, kept) => logout(kept, 'others')],
    ['refresh token used again', (ended) => reuseRefreshToken(ended)],
  ];
  for (const [name, end] of cases) {
    const email = newAddress('revoked');
    const ended = await server.signIn({ email });
    const kept = name === 'sign-out of the other sessions' ? await server.signIn({ email }) : null;
    const token = ended.session.access_token;
    const userId = ended.user.id;
    assert.equal((await restWith(token)).status, 200, `${name}: before`);
    const open = await openChannel(token, userId, `before-${name}`);

    await end(ended.session, kept?.session);
    const endedAt = Date.now();

    const refused = await restWith(token);
    assert.equal(refused.status, 401, `${name}: REST`);
    assert.equal((await refused.json()).code, 'PGRST301', `${name}: REST code`);
    const closed = await open.socket.next((f) => f[3] === 'phx_close', 1000);
    assert.ok(Date.now() - endedAt <= 1000, `${name}: channel closed only after ${Date.now() - endedAt} ms`);
    assert.equal(closed[2], `realtime:before-${name}`);

    // A write now reaches nobody speaking for the ended session.
    const writer = kept ? kept.client : null;
    if (writer) {
      const listening = await openChannel(kept.session.access_token, userId, `kept-${name}`);
      assert.equal((await writer.from('encrypted_entries').insert(entryRow(userId))).error, null);
      await listening.socket.next((f) => f[3] === 'postgres_changes', 5000);
      listening.socket.close();
      assert.equal((await restWith(kept.session.access_token)).status, 200, `${name}: the kept session`);
    }
    await sleep(100);
    assert.equal(open.socket.frames.filter((f) => f[3] === 'postgres_changes').length, 0, `${name}: no notice after the end`);

    const rejoin = await open.socket.join(`after-${name}`, { token, filter: `user_id=eq.${userId}` });
    assert.equal(rejoin[4].status, 'error', `${name}: join`);
    assert.match(rejoin[4].response.reason, /session/i, `${name}: join reason`);
    const refusedSocket = await RawSocket.open(server.url, { apikey: token }).then(
      (s) => (s.close(), null),
      (e) => e,
    );
    assert.equal(refusedSocket?.status, 401, `${name}: socket key`);
    open.socket.close();
  }
});

test('a revoked session stays revoked after a restart', async () => {
  const { session } = await server.signIn();
  const res = await fetch(`${server.url}/auth/v1/logout?scope=local`, {
    method: 'POST',
    headers: { apikey: PUBLISHABLE_KEY, authorization: `Bearer ${session.access_token}` },
  });
  assert.equal(res.status, 204);
  await server.restart();
  assert.equal((await restWith(session.access_token)).status, 401);
});
