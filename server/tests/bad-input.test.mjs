// Malformed and hostile requests get PostgREST's or the auth service's error,
// write nothing, and leave the server serving others.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { startServer, stopAll, PUBLISHABLE_KEY } from './harness.mjs';
import { entryRow } from './fixtures.mjs';

let server, alice, headers;
const LIMIT = 64 * 1024;
before(async () => {
  server = await startServer({ maxBodyBytes: LIMIT });
  alice = await server.signIn();
  headers = { apikey: PUBLISHABLE_KEY, authorization: `Bearer ${alice.session.access_token}`, 'content-type': 'application/json' };
});
after(stopAll);

const rest = (path, init = {}) => fetch(`${server.url}/rest/v1/${path}`, { ...init, headers: { ...headers, ...init.headers } });

async function countEntries() {
  const { data } = await alice.client.from('encrypted_entries').select('id');
  return data.length;
}

test('table requests with bad bodies, types, names or queries', async () => {
  const good = entryRow(alice.user.id);
  const cases = [
    ['malformed JSON', 'encrypted_entries', { method: 'POST', body: '{"id": ' }, 400, 'PGRST102'],
    ['body is a number', 'encrypted_entries', { method: 'POST', body: '42' }, 400, 'PGRST102'],
    ['array with a non-object', 'encrypted_entries', { method: 'POST', body: JSON.stringify([good, 3]) }, 400, 'PGRST102'],
    ['id is not a uuid', 'encrypted_entries', { method: 'POST', body: JSON.stringify({ ...good, id: 'nope' }) }, 400, '22P02'],
    ['timestamp is not a timestamp', 'encrypted_entries', { method: 'POST', body: JSON.stringify({ ...entryRow(alice.user.id), updated_at: 'yesterday' }) }, 400, '22007'],
    ['timestamp is a number', 'encrypted_entries', { method: 'POST', body: JSON.stringify({ ...entryRow(alice.user.id), updated_at: 5 }) }, 400, '22007'],
    ['position is text', 'tag_order', { method: 'POST', body: JSON.stringify({ user_id: alice.user.id, parent_path: '', name: 'a', position: 'first', updated_at: good.updated_at }) }, 400, '22P02'],
    ['position out of range', 'tag_order', { method: 'POST', body: JSON.stringify({ user_id: alice.user.id, parent_path: '', name: 'a', position: 2 ** 40, updated_at: good.updated_at }) }, 400, '22003'],
    ['flag is a string', 'user_preferences', { method: 'POST', body: JSON.stringify({ user_id: alice.user.id, journal_enabled: 'maybe', notes_enabled: true, updated_at: good.updated_at }) }, 400, '22P02'],
    ['required column missing', 'encrypted_entries', { method: 'POST', body: JSON.stringify({ id: good.id, user_id: alice.user.id }) }, 400, '23502'],
    ['unknown table', 'secrets', { method: 'GET' }, 404, 'PGRST205'],
    ['unknown filter column', 'encrypted_entries?select=id&colour=eq.red', { method: 'GET' }, 400, '42703'],
    ['unknown order column', 'encrypted_entries?order=colour.asc', { method: 'GET' }, 400, '42703'],
    ['unknown operator', 'encrypted_entries?id=like.x', { method: 'GET' }, 400, 'PGRST100'],
    ['filter value of the wrong type', 'encrypted_entries?updated_at=gt.soon', { method: 'GET' }, 400, '22007'],
    ['bad select', 'encrypted_entries?select=id,(', { method: 'GET' }, 400, 'PGRST100'],
    ['other schema', 'encrypted_entries', { method: 'GET', headers: { 'accept-profile': 'auth' } }, 406, 'PGRST106'],
    ['second of two rows fails', 'encrypted_entries?columns=%22id%22,%22user_id%22,%22encrypted_blob%22,%22nonce%22,%22created_at%22,%22updated_at%22', { method: 'POST', body: JSON.stringify([entryRow(alice.user.id), { ...entryRow(alice.user.id), updated_at: 'bad' }]) }, 400, '22007'],
  ];
  const before = await countEntries();
  for (const [name, path, init, status, code] of cases) {
    const res = await rest(path, init);
    assert.equal(res.status, status, name);
    const body = await res.json();
    assert.equal(body.code, code, `${name}: ${JSON.stringify(body)}`);
    assert.ok('message' in body && 'details' in body && 'hint' in body, name);
  }
  assert.equal(await countEntries(), before, 'nothing was written half');
});

test('missing, tampered and foreign tokens are refused', async () => {
  const [h, p, s] = alice.session.access_token.split('.');
  const claims = JSON.parse(Buffer.from(p, 'base64url'));
  const forged = `${h}.${Buffer.from(JSON.stringify({ ...claims, sub: '00000000-0000-4000-8000-000000000000' })).toString('base64url')}.${s}`;
  const cases = [
    ['tampered payload', `Bearer ${forged}`, 'PGRST301'],
    ['two parts', `Bearer ${h}.${p}`, 'PGRST301'],
    ['garbage', 'Bearer not-a-token', 'PGRST301'],
    ['alg none', `Bearer ${Buffer.from('{"alg":"none","typ":"JWT"}').toString('base64url')}.${p}.`, 'PGRST301'],
    ['wrong scheme', `Basic ${alice.session.access_token}`, 'PGRST301'],
  ];
  for (const [name, authorization, code] of cases) {
    const res = await rest('encrypted_entries?select=id', { headers: { authorization } });
    assert.equal(res.status, 401, name);
    assert.equal((await res.json()).code, code, name);
    assert.match(res.headers.get('www-authenticate') ?? '', /invalid_token/, name);
  }
  const user = await fetch(`${server.url}/auth/v1/user`, { headers: { apikey: PUBLISHABLE_KEY, authorization: `Bearer ${forged}` } });
  assert.equal(user.status, 403);
  assert.equal((await user.json()).code, 'bad_jwt');
});

test('bodies over the limit get 413 and the server keeps serving', async () => {
  const big = JSON.stringify(entryRow(alice.user.id, { encrypted_blob: 'x'.repeat(LIMIT + 1) }));
  const res = await rest('encrypted_entries', { method: 'POST', body: big });
  assert.equal(res.status, 413);
  const auth = await fetch(`${server.url}/auth/v1/otp`, { method: 'POST', headers: { apikey: PUBLISHABLE_KEY, 'content-type': 'application/json' }, body: big });
  assert.equal(auth.status, 413);
  const { error } = await alice.client.from('encrypted_entries').select('id');
  assert.equal(error, null);
});

test('auth endpoints refuse malformed bodies', async () => {
  const post = (path, body) => fetch(`${server.url}/auth/v1/${path}`, { method: 'POST', headers: { apikey: PUBLISHABLE_KEY, 'content-type': 'application/json' }, body });
  for (const [path, body, status, code] of [
    ['otp', '{not json', 400, 'bad_json'],
    ['otp', '{"email": 12}', 400, 'validation_failed'],
    ['verify', '{"email":"a@example.test","token":"123456"}', 400, 'validation_failed'],
    ['token?grant_type=password', '{"refresh_token":"x"}', 400, 'validation_failed'],
    ['token?grant_type=refresh_token', '[]', 400, 'bad_json'],
  ]) {
    const res = await post(path, body);
    assert.equal(res.status, status, `${path} ${body}`);
    assert.equal((await res.json()).code, code, `${path} ${body}`);
  }
});

test('broken HTTP and half-open sockets do not stop the server', async () => {
  const raw = (text) =>
    new Promise((resolve) => {
      const socket = net.connect(server.port, '127.0.0.1', () => socket.write(text));
      let out = '';
      socket.on('data', (d) => (out += d));
      socket.on('close', () => resolve(out));
      socket.on('error', () => resolve(out));
      setTimeout(() => socket.destroy(), 2000);
    });
  assert.match(await raw('NOT HTTP AT ALL\r\n\r\n'), /^HTTP\/1\.1 400/);
  assert.match(await raw('GET /rest/v1/encrypted_entries?select=id%zz HTTP/1.1\r\nHost: x\r\napikey: k\r\n\r\n'), /^HTTP\/1\.1 400/);
  // Half-open: headers promise a body that never comes; others are still served meanwhile.
  const hanging = net.connect(server.port, '127.0.0.1', () =>
    hanging.write('POST /rest/v1/encrypted_entries HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{"id":'),
  );
  hanging.on('error', () => {});
  const { error } = await alice.client.from('encrypted_entries').select('id');
  assert.equal(error, null);
  hanging.destroy();
});
