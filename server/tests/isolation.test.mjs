// A second user can neither read, change, delete, insert for, nor take over
// the first user's rows; the anon role sees and changes nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, stopAll } from './harness.mjs';
import { entryRow, ENTRY_COLUMNS } from './fixtures.mjs';

let server, alice, bob, aliceRow;
before(async () => {
  server = await startServer();
  alice = await server.signIn();
  bob = await server.signIn();
  aliceRow = entryRow(alice.user.id);
  assert.equal((await alice.client.from('encrypted_entries').insert(aliceRow)).error, null);
  assert.equal((await alice.client.from('app_settings').insert({ user_id: alice.user.id, key: 'k', value: 'alice', updated_at: aliceRow.updated_at })).error, null);
});
after(stopAll);

async function aliceSees() {
  const { data } = await alice.client.from('encrypted_entries').select(ENTRY_COLUMNS).eq('id', aliceRow.id).single();
  return data;
}

test('reads: filtered by the other id or not at all, nothing of the first user shows', async () => {
  for (const query of [
    bob.client.from('encrypted_entries').select('id').eq('user_id', alice.user.id),
    bob.client.from('encrypted_entries').select('id').eq('id', aliceRow.id),
    bob.client.from('encrypted_entries').select('id'),
    bob.client.from('app_settings').select('*'),
    server.client().from('encrypted_entries').select('id'),
  ]) {
    const { data, error } = await query;
    assert.equal(error, null);
    assert.deepEqual(data, []);
  }
});

test('updates and deletes of the other user match nothing', async () => {
  const upd = await bob.client.from('encrypted_entries').update({ nonce: 'stolen' }).eq('id', aliceRow.id).select();
  assert.deepEqual([upd.status, upd.data], [200, []]);
  const all = await bob.client.from('encrypted_entries').update({ nonce: 'stolen' }).select();
  assert.deepEqual(all.data, []);
  const del = await bob.client.from('encrypted_entries').delete().eq('id', aliceRow.id);
  assert.equal(del.status, 204);
  const anon = await server.client().from('encrypted_entries').delete().eq('id', aliceRow.id);
  assert.equal(anon.error, null);
  assert.deepEqual(await aliceSees(), aliceRow);
});

test('inserts and upserts for another owner are refused', async () => {
  const cases = [
    ['insert naming the other user', () => bob.client.from('encrypted_entries').insert(entryRow(alice.user.id)), 403],
    ['upsert over the other user\'s id', () => bob.client.from('encrypted_entries').upsert(entryRow(bob.user.id, { id: aliceRow.id })), 403],
    ['upsert of the other user\'s setting', () => bob.client.from('app_settings').upsert([{ user_id: alice.user.id, key: 'k', value: 'bob', updated_at: aliceRow.updated_at }], { onConflict: 'user_id,key' }), 403],
    ['update handing a row to the other user', () => bob.client.from('encrypted_entries').update({ user_id: alice.user.id }).eq('user_id', bob.user.id), null],
    ['anon insert', () => server.client().from('encrypted_entries').insert(entryRow(alice.user.id)), 401],
  ];
  // Give bob one row so the hand-over case has something to try on.
  await bob.client.from('encrypted_entries').insert(entryRow(bob.user.id));
  for (const [name, run, status] of cases) {
    const res = await run();
    if (status === null) {
      assert.equal(res.error?.code, '42501', name);
      continue;
    }
    assert.equal(res.status, status, name);
    assert.equal(res.error.code, '42501', name);
  }
  assert.deepEqual(await aliceSees(), aliceRow);
  const setting = await alice.client.from('app_settings').select('value').eq('key', 'k').single();
  assert.equal(setting.data.value, 'alice');
  const bobs = await bob.client.from('encrypted_entries').select('user_id');
  assert.ok(bobs.data.every((r) => r.user_id === bob.user.id));
});
