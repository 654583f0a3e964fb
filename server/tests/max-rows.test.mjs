// --max-rows caps every table read the way a hosted backend does: a read
// without a limit, or with a larger one, returns at most that many rows; a
// smaller limit and an offset still apply, so a client can page to the end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, stopAll } from './harness.mjs';
import { entryRow } from './fixtures.mjs';

let capped, open;
before(async () => {
  [capped, open] = await Promise.all([startServer({ maxRows: 2 }), startServer()]);
});
after(stopAll);

async function seed(server) {
  const { client, user } = await server.signIn();
  const rows = Array.from({ length: 5 }, (_, i) => entryRow(user.id, { id: `00000000-0000-4000-8000-00000000000${i}` }));
  assert.equal((await client.from('encrypted_entries').insert(rows)).error, null);
  return { client, user };
}

test('reads are capped, limits and offsets still apply, writes are not capped', async () => {
  const { client, user } = await seed(capped);
  const ids = async (query) => {
    const { data, error } = await query;
    assert.equal(error, null);
    return data.map((r) => r.id.slice(-1));
  };
  const all = () => client.from('encrypted_entries').select('id').order('id');
  for (const [query, expected] of [
    [all(), ['0', '1']],
    [all().limit(100), ['0', '1']],
    [all().limit(1), ['0']],
    [all().range(2, 10), ['2', '3']],
    [all().range(4, 10), ['4']],
    [all().gt('id', '00000000-0000-4000-8000-000000000001'), ['2', '3']],
  ]) {
    assert.deepEqual(await ids(query), expected);
  }
  const { data, error } = await client.from('encrypted_entries').update({ icon: 'x' }).eq('user_id', user.id).select('id');
  assert.equal(error, null);
  assert.equal(data.length, 5);
});

test('without the setting every row comes back', async () => {
  const { client } = await seed(open);
  const { data } = await client.from('encrypted_entries').select('id');
  assert.equal(data.length, 5);
});
