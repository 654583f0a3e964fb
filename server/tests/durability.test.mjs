// Rows acknowledged to the client survive kill -9 of the server.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, stopAll } from './harness.mjs';
import { entryRow, ENTRY_COLUMNS } from './fixtures.mjs';

after(stopAll);

test('acknowledged writes and sessions survive a crash', async () => {
  const server = await startServer();
  const { client, user, session, email } = await server.signIn();
  const code = await server.readCode(email);
  const rows = Array.from({ length: 20 }, (_, i) => entryRow(user.id, { updated_at: `2026-03-01T00:00:${String(i).padStart(2, '0')}.000Z` }));
  // Acknowledged one by one, then the process dies without any shutdown.
  for (const row of rows) assert.equal((await client.from('encrypted_entries').insert(row)).error, null);
  const changed = await client.from('encrypted_entries').update({ nonce: 'after-update' }).eq('id', rows[0].id).select();
  assert.equal(changed.data.length, 1);
  assert.equal((await client.from('encrypted_entries').delete().eq('id', rows[1].id)).error, null);
  assert.equal((await client.from('app_settings').upsert([{ user_id: user.id, key: 'theme', value: 'dark', updated_at: rows[0].updated_at }], { onConflict: 'user_id,key' })).error, null);

  const secretPath = join(server.dataDir, 'jwt_secret');
  const secret = readFileSync(secretPath, 'utf8');
  for (const file of ['jwt_secret', 'velliq.db']) {
    assert.equal(statSync(join(server.dataDir, file)).mode & 0o777, 0o600, `${file} is private`);
  }
  assert.ok(!server.output.includes(secret.trim()), 'the signing secret is never printed');

  await server.restart('SIGKILL');
  // Refresh tokens and sign-in codes are kept only as hashes, in the database and its log alike.
  for (const file of readdirSync(server.dataDir)) {
    const bytes = readFileSync(join(server.dataDir, file)).toString('latin1');
    assert.ok(!bytes.includes(session.refresh_token), `${file} holds no refresh token in clear`);
    assert.ok(!bytes.includes(`:${code}`) && !bytes.includes(`"${code}"`), `${file} holds no sign-in code in clear`);
  }
  assert.equal(readFileSync(secretPath, 'utf8'), secret, 'the secret is kept, not replaced');

  const back = await client.from('encrypted_entries').select(ENTRY_COLUMNS).order('updated_at', { ascending: true });
  assert.equal(back.error, null, 'the signing secret and the session survive too');
  const expected = rows.filter((_, i) => i !== 1).map((r, i) => (i === 0 ? { ...r, nonce: 'after-update' } : r));
  assert.deepEqual(back.data, expected);
  const setting = await client.from('app_settings').select('value').eq('key', 'theme').single();
  assert.equal(setting.data.value, 'dark');
  const refreshed = await client.auth.refreshSession();
  assert.equal(refreshed.error, null);
});
