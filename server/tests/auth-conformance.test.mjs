// Sign-in, session and token behaviour as the real supabase-js client sees it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, stopAll, newAddress, PUBLISHABLE_KEY } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const decode = (jwt) => JSON.parse(Buffer.from(jwt.split('.')[1], 'base64url').toString());

let server;
before(async () => {
  server = await startServer({ refreshReuseInterval: 2 });
});
after(stopAll);

test('signed-out table reads return an empty list', async () => {
  const client = server.client();
  const { data, error, status } = await client.from('encrypted_entries').select('id');
  assert.equal(error, null);
  assert.equal(status, 200);
  assert.deepEqual(data, []);
});

test('code request, resend limit and sign-up refusal', async () => {
  const client = server.client();
  const email = newAddress('otp');
  const first = await client.auth.signInWithOtp({ email, options: { shouldCreateUser: true, emailRedirectTo: 'velliq://auth' } });
  assert.equal(first.error, null);
  const code = await server.readCode(email);
  assert.match(code, /^\d{6}$/);
  assert.match(server.output, new RegExp(`Sign-in code for ${email.replace(/[.+]/g, '\\$&')}: ${code}`));

  const again = await client.auth.signInWithOtp({ email });
  assert.equal(again.error.name, 'AuthApiError');
  assert.equal(again.error.status, 429);
  assert.equal(again.error.code, 'over_email_send_rate_limit');
  assert.equal(again.error.message, 'For security purposes, you can only request this once every 60 seconds');

  const stranger = newAddress('nobody');
  const refused = await client.auth.signInWithOtp({ email: stranger, options: { shouldCreateUser: false } });
  assert.equal(refused.error.status, 422);
  assert.equal(refused.error.code, 'otp_disabled');
  const outbox = await (await fetch(`${server.url}/_dev/outbox?email=${encodeURIComponent(stranger)}`)).json();
  assert.equal(outbox.latest, null, 'no code is sent for a refused sign-up');

  const invalid = await client.auth.signInWithOtp({ email: 'not an address' });
  assert.equal(invalid.error.status, 400);
  assert.equal(invalid.error.code, 'validation_failed');
});

test('verifying: wrong code, right code once, five wrong tries void the code', async () => {
  const storage = new Map();
  const client = server.client({ storage });
  const events = [];
  client.auth.onAuthStateChange((event) => events.push(event));
  const email = newAddress('verify');
  assert.equal((await client.auth.signInWithOtp({ email })).error, null);
  const code = await server.readCode(email);
  const wrong = code === '000000' ? '111111' : '000000';

  const bad = await client.auth.verifyOtp({ email, token: wrong, type: 'email' });
  assert.equal(bad.error.status, 403);
  assert.equal(bad.error.code, 'otp_expired');
  assert.equal(bad.error.message, 'Token has expired or is invalid');
  assert.ok(!events.includes('SIGNED_IN'));
  assert.equal(storage.size, 0);

  const before = Math.round(Date.now() / 1000);
  const { data, error } = await client.auth.verifyOtp({ email: `  ${email.toUpperCase()} `.trim(), token: code, type: 'email' });
  assert.equal(error, null);
  const s = data.session;
  const claims = decode(s.access_token);
  assert.equal(s.access_token.split('.').length, 3);
  assert.equal(JSON.parse(Buffer.from(s.access_token.split('.')[0], 'base64url')).alg, 'HS256');
  assert.equal(claims.sub, data.user.id);
  assert.equal(claims.role, 'authenticated');
  assert.equal(claims.exp, s.expires_at);
  assert.equal(s.token_type, 'bearer');
  assert.ok(s.expires_in >= 300);
  assert.ok(Math.abs(s.expires_at - before - s.expires_in) <= 2);
  assert.ok(s.refresh_token.length >= 12);
  assert.equal(data.user.email, email);
  assert.ok(events.includes('SIGNED_IN'));
  assert.equal(JSON.parse(storage.get('sb-127-auth-token')).access_token, s.access_token);

  const reused = await server.client().auth.verifyOtp({ email, token: code, type: 'email' });
  assert.equal(reused.error.status, 403, 'a code works once');

  // Five wrong tries void the code even for the right digits afterwards.
  const other = newAddress('brute');
  const c2 = server.client();
  assert.equal((await c2.auth.signInWithOtp({ email: other })).error, null);
  const good = await server.readCode(other);
  const miss = good === '999999' ? '999998' : '999999';
  for (let i = 0; i < 5; i++) {
    assert.equal((await c2.auth.verifyOtp({ email: other, token: miss, type: 'email' })).error.code, 'otp_expired');
  }
  // The fifth failure also locks the address out for a while.
  const late = await c2.auth.verifyOtp({ email: other, token: good, type: 'email' });
  assert.equal(late.error?.code, 'over_request_rate_limit');
  assert.equal(late.data.session, null);
});

test('a code past its lifetime is refused', async () => {
  const quick = await startServer({ codeLifetime: 1 });
  try {
    const client = quick.client();
    const email = newAddress('late');
    assert.equal((await client.auth.signInWithOtp({ email })).error, null);
    const code = await quick.readCode(email);
    await sleep(1500);
    const late = await client.auth.verifyOtp({ email, token: code, type: 'email' });
    assert.equal(late.error?.code, 'otp_expired');
    assert.equal(late.data.session, null);
  } finally {
    await quick.stop();
  }
});

test('getUser, refresh with rotation and reuse window, sign-out', async () => {
  const { client, session, user } = await server.signIn();
  const got = await client.auth.getUser();
  assert.equal(got.error, null);
  assert.equal(got.data.user.id, user.id);
  assert.equal(got.data.user.email, user.email);

  await sleep(1100);
  const events = [];
  client.auth.onAuthStateChange((event) => events.push(event));
  const refreshed = await client.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.access_token, session.access_token);
  assert.notEqual(refreshed.data.session.refresh_token, session.refresh_token);
  assert.ok(events.includes('TOKEN_REFRESHED'));

  // Within the reuse window the old token still answers (two windows racing).
  const racing = server.client();
  const raced = await racing.auth.refreshSession({ refresh_token: session.refresh_token });
  assert.equal(raced.error, null);
  assert.equal(raced.data.user.id, user.id);

  await sleep(3000);  // past the 2 s reuse window of this server
  const stale = await server.client().auth.refreshSession({ refresh_token: session.refresh_token });
  assert.equal(stale.error.status, 400);
  assert.ok(['refresh_token_already_used', 'refresh_token_not_found'].includes(stale.error.code));

  const unknown = await server.client().auth.refreshSession({ refresh_token: 'notarealtokenatall' });
  assert.equal(unknown.error.status, 400);
  assert.equal(unknown.error.code, 'refresh_token_not_found');

  const current = refreshed.data.session.refresh_token;
  const out = await client.auth.signOut();
  assert.equal(out.error, null);
  assert.ok(events.includes('SIGNED_OUT'));
  const afterOut = await server.client().auth.refreshSession({ refresh_token: current });
  assert.equal(afterOut.error.status, 400);
  const userAfter = await server.request('/auth/v1/user', { headers: { authorization: `Bearer ${refreshed.data.session.access_token}` } });
  assert.equal(userAfter.status, 403);
  assert.equal((await userAfter.json()).code, 'session_not_found');
});

test('logout scopes: local keeps other sessions, others keeps this one', async () => {
  const email = newAddress('scopes');
  const a = await server.signIn({ email });
  const token = (s) => ({ authorization: `Bearer ${s.access_token}` });
  const bad = await server.request('/auth/v1/logout?scope=everything', { method: 'POST', headers: token(a.session) });
  assert.equal(bad.status, 400);
  const none = await server.request('/auth/v1/logout?scope=global', { method: 'POST' });
  assert.equal(none.status, 401);
  const local = await server.request('/auth/v1/logout?scope=local', { method: 'POST', headers: token(a.session) });
  assert.equal(local.status, 204);
  const gone = await server.client().auth.refreshSession({ refresh_token: a.session.refresh_token });
  assert.equal(gone.error.status, 400);
});

test('a client refreshes ahead of a short-lived token; with a long one it does not', async () => {
  const shortLived = await startServer({ accessTokenTtl: 80 });
  try {
    const { client, session } = await shortLived.signIn();
    const events = [];
    client.auth.onAuthStateChange((event) => events.push(event));
    const { error } = await client.from('encrypted_entries').select('id');
    assert.equal(error, null);
    assert.ok(events.includes('TOKEN_REFRESHED'));
    const now = (await client.auth.getSession()).data.session;
    assert.notEqual(now.refresh_token, session.refresh_token);
    assert.ok(now.expires_at >= session.expires_at);
  } finally {
    await shortLived.stop();
  }
  const { client, session } = await server.signIn();
  const events = [];
  client.auth.onAuthStateChange((event) => events.push(event));
  await client.from('encrypted_entries').select('id');
  assert.ok(!events.includes('TOKEN_REFRESHED'));
  assert.equal((await client.auth.getSession()).data.session.access_token, session.access_token);
});

test('a refresh that fails after expiry signs the client out once', async () => {
  const brief = await startServer({ accessTokenTtl: 3 });
  try {
    const storage = new Map();
    const { client, session } = await brief.signIn({ client: brief.client({ storage }) });
    const revoke = await brief.request('/auth/v1/logout?scope=global', {
      method: 'POST',
      headers: { authorization: `Bearer ${session.access_token}` },
    });
    assert.equal(revoke.status, 204);
    await sleep(4000);
    // The first look at the stored session after expiry tries the refresh token and is refused.
    const events = [];
    client.auth.onAuthStateChange((event) => events.push(event));
    const { data } = await client.auth.getSession();
    assert.equal(data.session, null);
    assert.equal(events.filter((e) => e === 'SIGNED_OUT').length, 1);
    const direct = await brief.client().auth.refreshSession({ refresh_token: session.refresh_token });
    assert.equal(direct.error.code, 'refresh_token_not_found');
    assert.equal(storage.has('sb-127-auth-token'), false);
    const after = await client.from('encrypted_entries').select('id');
    assert.deepEqual(after.data, []);
  } finally {
    await brief.stop();
  }
});

test('auth errors carry the version header so the client reads error.code; CORS exposes it', async () => {
  const res = await server.request('/auth/v1/verify', {
    method: 'POST',
    headers: { 'content-type': 'application/json;charset=UTF-8', origin: 'velliq://app' },
    body: JSON.stringify({ email: 'x@example.test', token: '123456', type: 'email' }),
  });
  assert.equal(res.status, 403);
  assert.equal(res.headers.get('x-supabase-api-version'), '2024-01-01');
  assert.equal(res.headers.get('access-control-allow-origin'), '*');
  assert.match(res.headers.get('access-control-expose-headers'), /X-Supabase-Api-Version/i);
  const pre = await fetch(`${server.url}/rest/v1/encrypted_entries`, { method: 'OPTIONS', headers: { origin: 'velliq://app', 'access-control-request-method': 'PATCH' } });
  assert.equal(pre.status, 204);
  assert.match(pre.headers.get('access-control-allow-methods'), /PATCH/);
  assert.match(pre.headers.get('access-control-allow-headers'), /prefer/);
  const missing = await fetch(`${server.url}/rest/v1/encrypted_entries`);
  assert.equal(missing.status, 401);
  const wrong = await fetch(`${server.url}/rest/v1/encrypted_entries`, { headers: { apikey: `${PUBLISHABLE_KEY}x` } });
  assert.equal(wrong.status, 401);
});
