// Realtime change feeds with the real supabase-js client: subscribe, heartbeat,
// INSERT/UPDATE/DELETE delivery, token refresh pushes, leave, isolation and
// the older 1.0.0 framing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, stopAll } from './harness.mjs';
import { entryRow } from './fixtures.mjs';
import { recordingTransport, sleep, subscribeToEntries, waitFor } from './realtime-client.mjs';

after(stopAll);

/** Signs a user in twice: one client listens, the other writes through REST. */
async function listenerAndWriter(server, realtimeOptions = {}) {
  const storage = new Map();
  const listener = await server.signIn({ client: server.client({ storage, realtime: realtimeOptions }) });
  // The writer shares the stored session, as a second window of the app would.
  const writer = server.client({ storage });
  return { listener: listener.client, writer, user: listener.user };
}

describe('realtime with supabase-js (vsn 2.0.0)', () => {
  let server;
  before(async () => {
    server = await startServer();
  });

  test('subscribes, answers heartbeats and delivers own changes as the REST API renders them', async () => {
    const { transport, log } = recordingTransport();
    const beats = [];
    const { listener, writer, user } = await listenerAndWriter(server, {
      transport,
      heartbeatIntervalMs: 1000,
      heartbeatCallback: (status) => beats.push(status),
    });
    const events = [];
    const { channel, statuses } = subscribeToEntries(listener, user.id, (payload) => events.push(payload));
    await waitFor(() => statuses.some((s) => s.status === 'SUBSCRIBED'), 10000, 'SUBSCRIBED');

    assert.match(log.urls[0], /\/realtime\/v1\/websocket\?apikey=[^&]+&vsn=2\.0\.0$/);
    assert.ok(log.received.length > 0 && log.received.every((f) => typeof f === 'string' && Array.isArray(JSON.parse(f))));

    const row = entryRow(user.id);
    const inserted = await writer.from('encrypted_entries').insert(row).select('*').single();
    assert.equal(inserted.error, null);
    const updated = await writer
      .from('encrypted_entries')
      .update({ encrypted_blob: 'bmV3', updated_at: new Date(Date.now() + 1000).toISOString() })
      .eq('id', row.id)
      .eq('user_id', user.id)
      .select('*');
    assert.equal(updated.error, null);
    const deleted = await writer.from('encrypted_entries').delete().eq('id', row.id).eq('user_id', user.id);
    assert.equal(deleted.error, null);

    await waitFor(() => events.length >= 3, 5000, 'three change events');
    assert.deepEqual(events.map((e) => e.eventType), ['INSERT', 'UPDATE', 'DELETE']);
    for (const e of events) {
      assert.equal(e.schema, 'public');
      assert.equal(e.table, 'encrypted_entries');
      assert.match(e.commit_timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    }
    assert.deepEqual(events[0].new, inserted.data);
    assert.deepEqual(events[0].old, {});
    assert.deepEqual(events[1].new, updated.data[0]);
    assert.equal(events[1].old.id, row.id);
    assert.deepEqual(events[2].new, {});
    assert.equal(events[2].old.id, row.id);

    // The socket stays up on 1 s heartbeats, every one answered.
    await sleep(5000);
    assert.ok(beats.filter((b) => b === 'ok').length >= 3, `heartbeats: ${beats.join(',')}`);
    assert.ok(!beats.includes('timeout') && !beats.includes('error'), `heartbeats: ${beats.join(',')}`);
    assert.ok(!statuses.some((s) => s.status !== 'SUBSCRIBED'), JSON.stringify(statuses));
    assert.equal(log.urls.length, 1, 'the socket never reconnected');

    // After leaving, nothing more arrives.
    assert.equal(await listener.removeChannel(channel), 'ok');
    const before = events.length;
    await writer.from('encrypted_entries').insert(entryRow(user.id));
    await sleep(500);
    assert.equal(events.length, before);
  });

  test("a second user can neither subscribe to nor hear the first user's rows", async () => {
    const alice = await listenerAndWriter(server);
    const bob = await server.signIn();

    const aliceEvents = [];
    const aliceFeed = subscribeToEntries(alice.listener, alice.user.id, (p) => aliceEvents.push(p));
    const bobOwnEvents = [];
    const bobFeed = subscribeToEntries(bob.client, bob.user.id, (p) => bobOwnEvents.push(p));
    const bobSnoopEvents = [];
    const bobSnoop = subscribeToEntries(bob.client, bob.user.id, (p) => bobSnoopEvents.push(p), {
      filterUserId: alice.user.id,
    });
    await waitFor(() => aliceFeed.statuses.some((s) => s.status === 'SUBSCRIBED'), 10000, 'Alice subscribed');
    await waitFor(() => bobFeed.statuses.some((s) => s.status === 'SUBSCRIBED'), 10000, 'Bob subscribed');
    await waitFor(() => bobSnoop.statuses.some((s) => s.status === 'CHANNEL_ERROR'), 10000, 'snooping refused');
    assert.match(String(bobSnoop.statuses.find((s) => s.status === 'CHANNEL_ERROR').error), /Unauthorized/);

    await alice.writer.from('encrypted_entries').insert(entryRow(alice.user.id));
    await waitFor(() => aliceEvents.length === 1, 5000, "Alice's event");
    await sleep(300);
    assert.equal(bobOwnEvents.length, 0);
    assert.equal(bobSnoopEvents.length, 0);
    assert.ok(!bobSnoop.statuses.some((s) => s.status === 'SUBSCRIBED'));
    await bob.client.removeAllChannels();
  });
});

describe('realtime across token refreshes', () => {
  let server;
  before(async () => {
    // Tokens live 5 s, so every getSession() refreshes, and supabase-js
    // pushes each refreshed token to the joined channel.
    server = await startServer({ accessTokenTtl: 5 });
  });

  test('events keep arriving after the first token expired, carried by access_token pushes', async () => {
    const { transport, log } = recordingTransport();
    const storage = new Map();
    const { client: listener, user } = await server.signIn({ client: server.client({ storage, realtime: { transport } }) });
    const firstToken = (await listener.auth.getSession()).data.session.access_token;
    const firstExp = JSON.parse(Buffer.from(firstToken.split('.')[1], 'base64url')).exp;
    const events = [];
    const { statuses } = subscribeToEntries(listener, user.id, (p) => events.push(p));
    await waitFor(() => statuses.some((s) => s.status === 'SUBSCRIBED'), 10000, 'SUBSCRIBED');

    // The app's own REST traffic is what refreshes the session; stand in for it.
    const activity = setInterval(() => listener.auth.getSession().catch(() => {}), 1000);
    try {
      await waitFor(() => Date.now() / 1000 > firstExp + 2, 10000, 'the first token to expire');
    } finally {
      clearInterval(activity);
    }
    const pushes = log.sent.map((f) => JSON.parse(f)).filter((f) => f[3] === 'access_token');
    assert.ok(pushes.length >= 1, 'the client pushed a refreshed token');
    assert.notEqual(pushes.at(-1)[4].access_token, firstToken);

    // A second window of the app writes, with the session as stored now.
    const writer = server.client({ storage });
    await writer.from('encrypted_entries').insert(entryRow(user.id));
    await waitFor(() => events.length === 1, 5000, 'an event after the first expiry');
    assert.ok(!statuses.some((s) => s.status === 'CLOSED' || s.status === 'CHANNEL_ERROR'), JSON.stringify(statuses));
  });
});

describe('realtime with supabase-js (vsn 1.0.0)', () => {
  test('joins and delivers with object frames', async () => {
    const server = await startServer();
    const { transport, log } = recordingTransport();
    const { listener, writer, user } = await listenerAndWriter(server, { transport, vsn: '1.0.0' });
    const events = [];
    const { statuses } = subscribeToEntries(listener, user.id, (p) => events.push(p));
    await waitFor(() => statuses.some((s) => s.status === 'SUBSCRIBED'), 10000, 'SUBSCRIBED');
    assert.match(log.urls[0], /vsn=1\.0\.0/);
    assert.ok(log.received.every((f) => !Array.isArray(JSON.parse(f))));

    const row = entryRow(user.id, { icon: 'star' });
    await writer.from('encrypted_entries').insert(row);
    await waitFor(() => events.length === 1, 5000, 'the INSERT event');
    assert.equal(events[0].eventType, 'INSERT');
    assert.equal(events[0].new.id, row.id);
    assert.equal(events[0].new.icon, 'star');
  });
});


describe('realtime across a server restart', () => {
  test('the client rejoins on its own after a crash and changes flow again', async () => {
    const server = await startServer();
    const { listener, writer, user } = await listenerAndWriter(server);
    const events = [];
    const { statuses } = subscribeToEntries(listener, user.id, (p) => events.push(p));
    await waitFor(() => statuses.some((s) => s.status === 'SUBSCRIBED'), 10000, 'SUBSCRIBED');

    await server.restart('SIGKILL');
    await waitFor(() => statuses.some((s) => s.status === 'CHANNEL_ERROR'), 10000, 'the channel to notice the drop');
    const errorAt = statuses.findIndex((s) => s.status === 'CHANNEL_ERROR');
    await waitFor(() => statuses.slice(errorAt).some((s) => s.status === 'SUBSCRIBED'), 20000, 'the rejoin');

    await writer.from('encrypted_entries').insert(entryRow(user.id));
    await waitFor(() => events.length === 1, 5000, 'an event after the rejoin');
    assert.equal(events[0].eventType, 'INSERT');
  });
});
