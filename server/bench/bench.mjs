// Server benchmarks on loopback, through the real supabase-js client:
//   1. a filtered, ordered pull of 10,000 entries of 3 KiB each;
//   2. single-row conditional updates per second (PATCH ... id=eq & updated_at=eq);
//   3. realtime latency from a REST write to the change callback in another client.
// Each prints its figures; nothing here asserts on time.
import { randomBytes, randomUUID } from 'node:crypto';
import { performance } from 'node:perf_hooks';
import { startServer, stopAll } from '../tests/harness.mjs';
import { ENTRY_COLUMNS, entryRow } from '../tests/fixtures.mjs';

const ROWS = Number(process.env.BENCH_ROWS ?? 10000);
const BLOB_BYTES = 3 * 1024;
const PULL_RUNS = Number(process.env.BENCH_PULL_RUNS ?? 5);
const UPDATES = Number(process.env.BENCH_UPDATES ?? 2000);
const LATENCY_SAMPLES = Number(process.env.BENCH_LATENCY_SAMPLES ?? 300);

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const ms = (v) => `${v.toFixed(1)} ms`;

function isoAt(base, offsetMs) {
  return new Date(base + offsetMs).toISOString();
}

async function seedEntries(client, userId) {
  const base = Date.UTC(2026, 0, 1);
  const blob = randomBytes(BLOB_BYTES).toString('base64').slice(0, BLOB_BYTES);
  for (let start = 0; start < ROWS; start += 500) {
    const batch = [];
    for (let i = start; i < Math.min(ROWS, start + 500); i++) {
      batch.push(entryRow(userId, { encrypted_blob: blob, updated_at: isoAt(base, i), created_at: isoAt(base, i) }));
    }
    const { error } = await client.from('encrypted_entries').insert(batch);
    if (error) throw new Error(`seeding: ${error.message}`);
  }
}

async function benchPull(client, userId) {
  const times = [];
  let rows = 0;
  for (let run = 0; run < PULL_RUNS; run++) {
    const t0 = performance.now();
    const { data, error } = await client
      .from('encrypted_entries')
      .select(ENTRY_COLUMNS)
      .eq('user_id', userId)
      .gt('updated_at', '2025-12-31T23:59:59.999Z')
      .order('updated_at', { ascending: true });
    times.push(performance.now() - t0);
    if (error) throw new Error(`pull: ${error.message}`);
    rows = data.length;
  }
  times.sort((a, b) => a - b);
  console.log(`pull of ${rows} rows x ${BLOB_BYTES} B (filtered, ordered): median ${ms(percentile(times, 50))}, best ${ms(times[0])} over ${PULL_RUNS} runs`);
}

async function benchConditionalUpdates(client, userId) {
  // A small working set of rows, each updated in turn under its last updated_at,
  // exactly as the sync engine pushes an edit.
  const rows = [];
  for (let i = 0; i < 50; i++) rows.push(entryRow(userId, { id: randomUUID() }));
  const { error } = await client.from('encrypted_entries').insert(rows);
  if (error) throw new Error(`update rows: ${error.message}`);
  let stamp = Date.UTC(2027, 0, 1);
  const t0 = performance.now();
  for (let i = 0; i < UPDATES; i++) {
    const row = rows[i % rows.length];
    const next = new Date(++stamp).toISOString();
    const res = await client
      .from('encrypted_entries')
      .update({ encrypted_blob: row.encrypted_blob, nonce: row.nonce, updated_at: next })
      .eq('id', row.id)
      .eq('updated_at', row.updated_at)
      .select('id, updated_at');
    if (res.error || res.data.length !== 1) throw new Error(`conditional update ${i} failed: ${JSON.stringify(res.error ?? res.data)}`);
    row.updated_at = next;
  }
  const seconds = (performance.now() - t0) / 1000;
  console.log(`conditional single-row updates: ${(UPDATES / seconds).toFixed(0)} req/s (${UPDATES} sequential requests in ${seconds.toFixed(2)} s)`);
}

async function benchRealtimeLatency(server, storage, userId) {
  const listener = server.client({ storage });
  const writer = server.client({ storage });
  const arrived = new Map();
  let subscribed = false;
  const channel = listener
    .channel(`encrypted_entries_changes:${userId}:${randomUUID()}`)
    .on('postgres_changes', { event: '*', schema: 'public', table: 'encrypted_entries', filter: `user_id=eq.${userId}` }, (p) => {
      arrived.get(p.new?.id)?.(performance.now());
    })
    .subscribe((status) => (subscribed ||= status === 'SUBSCRIBED'));
  while (!subscribed) await new Promise((r) => setTimeout(r, 20));

  const samples = [];
  const writes = []; // the REST round trip alone, for scale
  for (let i = 0; i < LATENCY_SAMPLES; i++) {
    const row = entryRow(userId);
    const heard = new Promise((resolve) => arrived.set(row.id, resolve));
    const t0 = performance.now();
    const { error } = await writer.from('encrypted_entries').insert(row);
    const acknowledged = performance.now();
    if (error) throw new Error(`latency insert: ${error.message}`);
    const t1 = await Promise.race([heard, new Promise((r) => setTimeout(() => r(null), 5000))]);
    if (t1 === null) throw new Error('a change event never arrived');
    samples.push(t1 - t0);
    writes.push(acknowledged - t0);
    arrived.delete(row.id);
  }
  samples.sort((a, b) => a - b);
  writes.sort((a, b) => a - b);
  console.log(`realtime REST insert -> callback in another client: p50 ${ms(percentile(samples, 50))}, p99 ${ms(percentile(samples, 99))}, max ${ms(samples.at(-1))} (${LATENCY_SAMPLES} samples; the REST insert alone: p50 ${ms(percentile(writes, 50))})`);
  await listener.removeChannel(channel);
}

const server = await startServer({ maxBodyBytes: 16 * 1024 * 1024 });
try {
  const storage = new Map();
  const { client, user } = await server.signIn({ client: server.client({ storage }) });
  const t0 = performance.now();
  await seedEntries(client, user.id);
  console.log(`seeded ${ROWS} entries in ${((performance.now() - t0) / 1000).toFixed(1)} s`);
  await benchPull(client, user.id);
  await benchConditionalUpdates(client, user.id);
  await benchRealtimeLatency(server, storage, user.id);
} finally {
  await stopAll();
}
