// Table reads and writes as the real supabase-js client emits them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { startServer, stopAll } from './harness.mjs';
import { entryRow, ENTRY_COLUMNS } from './fixtures.mjs';

let server;
let alice;
before(async () => {
  server = await startServer();
  alice = await server.signIn();
});
after(stopAll);

test('filtered, ordered pull compares timestamps as instants and returns them byte for byte', async () => {
  const { client, user } = alice;
  const stamps = ['2026-05-01T12:00:00.123Z', '2026-05-01T12:00:00.123001+00:00', '2026-05-01T14:00:00.500+02:00'];
  // The third is 12:00:00.500 UTC: later than the second despite its text.
  const rows = stamps.map((updated_at) => entryRow(user.id, { updated_at }));
  const ins = await client.from('encrypted_entries').insert(rows.reverse());
  assert.equal(ins.error, null);
  assert.equal(ins.status, 201);

  const all = await client.from('encrypted_entries').select(ENTRY_COLUMNS).eq('user_id', user.id).order('updated_at', { ascending: true });
  assert.equal(all.error, null);
  const ours = all.data.filter((r) => stamps.includes(r.updated_at));
  assert.deepEqual(ours.map((r) => r.updated_at), stamps, 'sorted by instant, text unchanged');

  for (const watermark of ['2026-05-01T12:00:00.123Z', '2026-05-01T12:00:00.123+00:00', '2026-05-01 12:00:00.123']) {
    const later = await client
      .from('encrypted_entries')
      .select('id, updated_at')
      .eq('user_id', user.id)
      .gt('updated_at', watermark)
      .order('updated_at', { ascending: true });
    assert.equal(later.error, null, watermark);
    assert.deepEqual(later.data.map((r) => r.updated_at).filter((t) => stamps.includes(t)), stamps.slice(1), watermark);
  }
});

test('maybeSingle and single over zero and one row', async () => {
  const { client, user } = alice;
  const missing = randomUUID();
  const none = await client.from('encrypted_entries').select(ENTRY_COLUMNS).eq('id', missing).eq('user_id', user.id).maybeSingle();
  assert.deepEqual([none.data, none.error, none.status], [null, null, 200]);
  const strict = await client.from('encrypted_entries').select('id').eq('id', missing).single();
  assert.equal(strict.status, 406);
  assert.equal(strict.error.code, 'PGRST116');

  const row = entryRow(user.id);
  await client.from('encrypted_entries').insert(row);
  const one = await client.from('encrypted_entries').select('id, nonce').eq('id', row.id).maybeSingle();
  assert.deepEqual(one.data, { id: row.id, nonce: row.nonce });
  const oneStrict = await client.from('encrypted_entries').select('id').eq('id', row.id).single();
  assert.deepEqual(oneStrict.data, { id: row.id });
});

test('insert with and without representation; duplicate keys', async () => {
  const { client, user } = alice;
  // Text with quotes, escapes, control characters and non-ASCII must come back unchanged.
  const row = entryRow(user.id, { icon: 'b"o\\o\nk\u0001\u007f é 😀 \u2028', pinned_at: '2026-01-02T03:04:05.678Z' });
  const withRep = await client.from('encrypted_entries').insert(row).select('id, updated_at').single();
  assert.equal(withRep.status, 201);
  assert.deepEqual(Object.keys(withRep.data).sort(), ['id', 'updated_at']);
  assert.equal(withRep.data.updated_at, row.updated_at);

  const plain = await client.from('encrypted_entries').insert(entryRow(user.id));
  assert.equal(plain.status, 201);
  assert.equal(plain.data, null);

  const dup = await client.from('encrypted_entries').insert(row);
  assert.equal(dup.status, 409);
  assert.equal(dup.error.code, '23505');
  assert.match(dup.error.message, /^duplicate key value violates unique constraint "/);

  const full = await client.from('encrypted_entries').select(ENTRY_COLUMNS).eq('id', row.id).single();
  assert.deepEqual(full.data, row, 'every column comes back exactly as sent');
});

test('unknown columns are refused by name and nothing is written', async () => {
  const legacy = await startServer({ legacyEntriesLayout: true });
  try {
    const { client, user } = await legacy.signIn();
    const { entry_type, deleted_at, icon, pinned_at, ...old } = entryRow(user.id);
    const row = { ...old, icon: 'x' };
    const ins = await client.from('encrypted_entries').insert(row);
    assert.equal(ins.status, 400);
    assert.equal(ins.error.code, 'PGRST204');
    assert.equal(ins.error.message, "Could not find the 'icon' column of 'encrypted_entries' in the schema cache");
    const upd = await client.from('encrypted_entries').update({ icon: 'x' }).eq('id', row.id).select();
    assert.equal(upd.error.code, 'PGRST204');
    const sel = await client.from('encrypted_entries').select('id, icon');
    assert.equal(sel.status, 400);
    assert.equal(sel.error.code, '42703');
    assert.equal(sel.error.message, 'column encrypted_entries.icon does not exist');
    const nothing = await client.from('encrypted_entries').select('id');
    assert.deepEqual(nothing.data, []);

    // Each refusal names one newer column, so the client's fallback can drop them one by one.
    let payload = entryRow(user.id);
    const newer = ['entry_type', 'deleted_at', 'icon', 'pinned_at'];
    for (let round = 0; round < 4; round++) {
      const res = await client.from('encrypted_entries').insert(payload).select().single();
      assert.equal(res.error.code, 'PGRST204');
      const named = newer.filter((c) => c in payload && res.error.message.includes(`'${c}'`));
      assert.equal(named.length, 1, res.error.message);
      delete payload[named[0]];
    }
    const ok = await client.from('encrypted_entries').insert(payload).select().single();
    assert.equal(ok.error, null);
    assert.deepEqual(ok.data, payload);
  } finally {
    await legacy.stop();
  }
});

test('conditional update, update of a missing row, delete', async () => {
  const { client, user } = alice;
  const row = entryRow(user.id);
  await client.from('encrypted_entries').insert(row);
  const next = new Date(Date.now() + 1000).toISOString();
  const stale = await client
    .from('encrypted_entries')
    .update({ nonce: 'n2', updated_at: next })
    .eq('id', row.id)
    .eq('updated_at', '2000-01-01T00:00:00.000Z')
    .select();
  assert.deepEqual([stale.status, stale.data], [200, []]);
  const upd = await client
    .from('encrypted_entries')
    .update({ nonce: 'n2', updated_at: next })
    .eq('id', row.id)
    .eq('updated_at', row.updated_at)
    .select();
  assert.equal(upd.status, 200);
  assert.equal(upd.data.length, 1);
  assert.equal(upd.data[0].nonce, 'n2');
  assert.equal(upd.data[0].updated_at, next);
  const noRep = await client.from('encrypted_entries').update({ icon: 'pen' }).eq('id', row.id);
  assert.equal(noRep.status, 204);

  const del = await client.from('encrypted_entries').delete().eq('id', row.id).eq('user_id', user.id);
  assert.equal(del.status, 204);
  assert.equal(del.data, null);
  const gone = await client.from('encrypted_entries').select('id').eq('id', row.id);
  assert.deepEqual(gone.data, []);
});

test('upserts on the unique keys the client names merge into one row', async () => {
  const { client, user } = alice;
  const cases = [
    ['app_settings', 'user_id,key', { key: 'editor.font', value: 'a', updated_at: '2026-01-01T00:00:00.000Z' }, { value: 'b', updated_at: '2026-01-02T00:00:00.000Z' }],
    ['tag_order', 'user_id,parent_path,name', { parent_path: '', name: 'work', position: 0, updated_at: '2026-01-01T00:00:00.000Z' }, { position: 3 }],
    ['user_preferences', 'user_id', { journal_enabled: true, notes_enabled: false, updated_at: '2026-01-01T00:00:00.000Z' }, { notes_enabled: true }],
  ];
  for (const [table, onConflict, first, change] of cases) {
    const a = await client.from(table).upsert([{ user_id: user.id, ...first }], { onConflict });
    assert.equal(a.error, null, table);
    const merged = { user_id: user.id, ...first, ...change };
    const b = await client.from(table).upsert([merged], { onConflict });
    assert.equal(b.error, null, table);
    const rows = await client.from(table).select('*').eq('user_id', user.id);
    assert.equal(rows.data.length, 1, table);
    assert.deepEqual(rows.data[0], merged, table);
    const rep = await client.from(table).upsert(merged, { onConflict }).select();
    assert.deepEqual(rep.data, [merged], table);
    const noKey = await client.from(table).upsert(merged, { onConflict: 'updated_at' });
    assert.equal(noKey.status, 400, table);
    assert.equal(noKey.error.code, '42P10', table);
  }
  const prefs = await client.from('user_preferences').select('journal_enabled, notes_enabled, updated_at').eq('user_id', user.id).maybeSingle();
  assert.deepEqual(prefs.data, { journal_enabled: true, notes_enabled: true, updated_at: '2026-01-01T00:00:00.000Z' });
});

test('key verification record: one per user, read back as written', async () => {
  const { client, user } = await server.signIn();
  const record = {
    user_id: user.id,
    encrypted_blob: 'YmxvYg==',
    nonce: 'bm9uY2U=',
    kdf_algo: 'argon2id',
    kdf_salt: '\\x00112233445566778899aabbccddeeff',
    kdf_params: { m: 19456, t: 2, p: 1 },
    kdf_iters: null,
  };
  assert.equal((await client.from('key_verification').insert(record)).error, null);
  const again = await client.from('key_verification').insert(record);
  assert.equal(again.error.code, '23505');
  const read = await client.from('key_verification').select('encrypted_blob, nonce, kdf_iters, kdf_algo, kdf_salt, kdf_params').eq('user_id', user.id).maybeSingle();
  const { user_id, ...expected } = record;
  assert.deepEqual(read.data, expected);
});

test('an expired token is refused with PGRST303', async () => {
  const brief = await startServer({ accessTokenTtl: 1 });
  try {
    const { session } = await brief.signIn();
    await new Promise((r) => setTimeout(r, 2100));
    const client = brief.client({ global: { headers: { Authorization: `Bearer ${session.access_token}` } } });
    const res = await client.from('encrypted_entries').select('id');
    assert.equal(res.status, 401);
    assert.equal(res.error.code, 'PGRST303');
    assert.equal(res.error.message, 'JWT expired');
  } finally {
    await brief.stop();
  }
});
