// Sign-in codes cannot be guessed by repetition: wrong codes count against the
// address across resends and lock it out for a growing time, one client
// address has a budget of code requests and checks, and the gap between two
// codes to one address holds even after the last code was used.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { newAddress, startServer, stopAll } from './harness.mjs';
import { sleep } from './realtime-client.mjs';

after(stopAll);

const wrong = (code) => (code === '000000' ? '111111' : '000000');

test('failed codes lock the address out for a growing time, across resends, even for the right code', async () => {
  const LOCKOUT_S = 2;
  const server = await startServer({ codeLockout: LOCKOUT_S, codeResendGap: 1 });
  const client = server.client();
  const email = newAddress('guess');
  const verify = (token) => client.auth.verifyOtp({ email, token, type: 'email' });

  assert.equal((await client.auth.signInWithOtp({ email })).error, null);
  const first = await server.readCode(email);
  for (let i = 0; i < 3; i++) assert.equal((await verify(wrong(first))).error.code, 'otp_expired');
  // A new code does not give the guesser fresh tries.
  await sleep(1100);
  assert.equal((await client.auth.signInWithOtp({ email })).error, null);
  const second = await server.readCode(email, { previous: first });
  for (let i = 0; i < 2; i++) assert.equal((await verify(wrong(second))).error.code, 'otp_expired');

  const locked = await verify(second);
  assert.equal(locked.error.status, 429, 'the right code is refused while locked out');
  assert.equal(locked.error.code, 'over_request_rate_limit');
  assert.equal(locked.data.session, null);

  await sleep(LOCKOUT_S * 1000 + 200);
  // The next five failures lock it out for twice as long.
  for (let i = 0; i < 5; i++) assert.equal((await verify(wrong(second))).error.code, 'otp_expired');
  await sleep(LOCKOUT_S * 1000 + 200);
  assert.equal((await verify(second)).error.status, 429, 'still locked: the second lockout is longer');
  await sleep(LOCKOUT_S * 1000);

  // After the lockout a fresh code signs in, and success clears the count.
  assert.equal((await client.auth.signInWithOtp({ email })).error, null);
  const third = await server.readCode(email, { previous: second });
  assert.equal((await verify(wrong(third))).error.code, 'otp_expired');
  const { data, error } = await verify(third);
  assert.equal(error, null);
  assert.ok(data.session.access_token);
});

test('the resend gap survives a used code, and one client address has a budget of code requests', async () => {
  const server = await startServer({ codeResendGap: 2, authRequestsPerAddress: 6 });
  const email = newAddress('gap');
  const { client } = await server.signIn({ email }); // 2 requests: /otp and /verify
  const again = await client.auth.signInWithOtp({ email });
  assert.equal(again.error?.status, 429, 'no new code right after signing in');
  assert.equal(again.error.code, 'over_email_send_rate_limit');
  assert.equal(again.error.message, 'For security purposes, you can only request this once every 2 seconds');
  await sleep(2100);
  assert.equal((await client.auth.signInWithOtp({ email })).error, null, 'a code after the gap');

  // Two of the six are left; other addresses do not reset the budget.
  assert.equal((await client.auth.signInWithOtp({ email: newAddress('other') })).error, null);
  assert.equal((await client.auth.verifyOtp({ email, token: '000000', type: 'email' })).error.code, 'otp_expired');
  const over = await client.auth.signInWithOtp({ email: newAddress('third') });
  assert.equal(over.error?.status, 429);
  assert.equal(over.error.code, 'over_request_rate_limit');
  // Sessions and the rest of the API are not part of that budget.
  assert.equal((await client.auth.getUser()).error, null);
});
