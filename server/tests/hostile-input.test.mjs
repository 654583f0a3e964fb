// Requests built to stop the server: tokens whose header or claims have the
// wrong JSON types, and bodies that nest far deeper than any client sends.
// Each is refused in the protocol's own error shape, writes nothing, and
// afterwards the server is healthy and a well-behaved user still reads and
// hears their own changes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, stopAll, PUBLISHABLE_KEY } from './harness.mjs';
import { entryRow } from './fixtures.mjs';
import { RawSocket, subscribeToEntries, waitFor } from './realtime-client.mjs';

after(stopAll);

const b64 = (value) => Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)).toString('base64url');

let server, secret, alice, bob, bobEvents;

/** A token signed with the server's own secret, so that only the types are wrong. */
function signed(header, claims) {
  const input = `${b64(header)}.${b64(claims)}`;
  return `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
}

/** Opens `depth` arrays around a number: `[[[...1...]]]`. */
const nested = (depth) => '['.repeat(depth) + '1' + ']'.repeat(depth);

before(async () => {
  server = await startServer();
  secret = readFileSync(join(server.dataDir, 'jwt_secret'), 'utf8').trim();
  alice = await server.signIn();
  const storage = new Map();
  bob = await server.signIn({ client: server.client({ storage }) });
  bobEvents = [];
  const { statuses } = subscribeToEntries(bob.client, bob.user.id, (p) => bobEvents.push(p));
  await waitFor(() => statuses.some((s) => s.status === 'SUBSCRIBED'), 10000, "bob's subscription");
});

// The server answers, and a second, well-behaved client reads and hears its
// own write through realtime.
async function othersStillServed(what) {
  const health = await fetch(`${server.url}/auth/v1/health`);
  assert.equal(health.status, 200, `${what}: health`);
  const before = bobEvents.length;
  const row = entryRow(bob.user.id);
  const { error } = await bob.client.from('encrypted_entries').insert(row);
  assert.equal(error, null, `${what}: bob's write`);
  const read = await bob.client.from('encrypted_entries').select('id').eq('id', row.id);
  assert.deepEqual(read.data, [{ id: row.id }], `${what}: bob's read`);
  await waitFor(() => bobEvents.length > before, 5000, `${what}: bob's change notice`);
}

test('wrong-typed tokens and deeply nested bodies are refused and leave the server serving', async () => {
  const good = JSON.parse(Buffer.from(alice.session.access_token.split('.')[1], 'base64url'));
  const wrongTypes = { number: 1, null: null, array: ['HS256'], object: { alg: 'HS256' } };
  const tokens = [];
  for (const [kind, value] of Object.entries(wrongTypes)) {
    tokens.push([`header alg ${kind}`, signed({ alg: value, typ: 'JWT' }, good)]);
    tokens.push([`header typ ${kind}`, signed({ alg: 'HS256', typ: value }, good)]);
    for (const claim of ['exp', 'sub', 'role', 'session_id']) {
      // A number is the right type for exp: text stands in for it there.
      const wrong = claim === 'exp' && kind === 'number' ? String(good.exp) : value;
      tokens.push([`claim ${claim} ${kind}`, signed({ alg: 'HS256', typ: 'JWT' }, { ...good, [claim]: wrong })]);
    }
  }
  tokens.push(['header nested 10 000 deep', `${b64(nested(10000))}.${b64(good)}.AAAA`]);
  tokens.push(['claims nested 1 000 deep', signed({ alg: 'HS256', typ: 'JWT' }, { ...good, app_metadata: JSON.parse(nested(1000)) })]);

  const entriesBefore = (await alice.client.from('encrypted_entries').select('id')).data.length;
  for (const [name, token] of tokens) {
    const bearer = { apikey: PUBLISHABLE_KEY, authorization: `Bearer ${token}` };
    const rest = await fetch(`${server.url}/rest/v1/encrypted_entries?select=id`, { headers: bearer });
    assert.equal(rest.status, 401, `${name}: REST`);
    assert.equal((await rest.json()).code, 'PGRST301', `${name}: REST code`);

    const user = await fetch(`${server.url}/auth/v1/user`, { headers: bearer });
    assert.equal(user.status, 403, `${name}: /user`);
    assert.equal((await user.json()).code, 'bad_jwt', `${name}: /user code`);

    const refused = await RawSocket.open(server.url, { apikey: token }).then(
      (s) => (s.close(), null),
      (e) => e,
    );
    assert.equal(refused?.status, 401, `${name}: socket apikey`);

    const socket = await RawSocket.open(server.url, { apikey: PUBLISHABLE_KEY });
    const join = await socket.join(`bad-${tokens.indexOf(token)}`, { token, filter: `user_id=eq.${alice.user.id}` });
    assert.equal(join[4].status, 'error', `${name}: join`);
    // A channel joined with a good token, then pushed the bad one, is closed.
    const topic = `push-${tokens.indexOf(token)}`;
    const ok = await socket.join(topic, { token: alice.session.access_token, filter: `user_id=eq.${alice.user.id}` });
    assert.equal(ok[4].status, 'ok', `${name}: good join`);
    socket.send([ok[0], '900', `realtime:${topic}`, 'access_token', { access_token: token }]);
    await socket.next((f) => f[2] === `realtime:${topic}` && f[3] === 'phx_close', 5000);
    socket.close();

    await othersStillServed(name);
  }

  const deep = nested(200000);
  const authed = { apikey: PUBLISHABLE_KEY, authorization: `Bearer ${alice.session.access_token}`, 'content-type': 'application/json' };
  const keyRow = (params) =>
    `{"user_id":"${alice.user.id}","encrypted_blob":"b","nonce":"n","kdf_params":${params},"created_at":"2026-01-01T00:00:00Z"}`;
  const existing = entryRow(alice.user.id);
  assert.equal((await alice.client.from('encrypted_entries').insert(existing)).error, null);
  const bodies = [
    ['code request with nested data', '/auth/v1/otp', 'POST', `{"email":"deep@example.test","data":${deep}}`, 400, 'bad_json'],
    ['code request nested one level too deep', '/auth/v1/otp', 'POST', `{"email":"deep@example.test","data":{"a":${nested(64)}}}`, 400, 'bad_json'],
    ['verify with nested body', '/auth/v1/verify', 'POST', `{"type":"email","email":"deep@example.test","token":"1","x":${deep}}`, 400, 'bad_json'],
    ['insert', '/rest/v1/key_verification', 'POST', keyRow(deep), 400, 'PGRST102'],
    ['update', `/rest/v1/encrypted_entries?id=eq.${existing.id}`, 'PATCH', `{"icon":${deep}}`, 400, 'PGRST102'],
    ['upsert', '/rest/v1/key_verification?on_conflict=user_id', 'POST', keyRow(deep), 400, 'PGRST102', { prefer: 'resolution=merge-duplicates' }],
    ['insert array of nested rows', '/rest/v1/encrypted_entries', 'POST', `[${deep}]`, 400, 'PGRST102'],
  ];
  for (const [name, path, method, body, status, code, extra] of bodies) {
    const res = await fetch(`${server.url}${path}`, { method, body, headers: { ...authed, ...extra } });
    assert.equal(res.status, status, name);
    const answer = await res.json();
    assert.equal(answer.code, code, `${name}: ${JSON.stringify(answer)}`);
    assert.ok('message' in answer, name);
    await othersStillServed(name);
  }
  const entriesAfter = (await alice.client.from('encrypted_entries').select('id, icon')).data;
  assert.equal(entriesAfter.length, entriesBefore + 1, 'only the well-formed row was written');
  assert.equal(entriesAfter.find((r) => r.id === existing.id).icon, null, 'the refused update changed nothing');
  assert.equal((await alice.client.from('key_verification').select('user_id')).data.length, 0, 'no key record was written');
});
