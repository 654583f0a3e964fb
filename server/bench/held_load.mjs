// Held load on loopback: many realtime subscribers and steady writers at once,
// for a fixed time. Prints writes per second, the latency from starting a
// write to each subscriber's notice (p50/p99), the server's peak resident
// memory, and counts of lost and cross-user notices (both must be 0).
// Nothing here asserts on time.
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { startServer, stopAll, PUBLISHABLE_KEY } from '../tests/harness.mjs';
import { entryRow } from '../tests/fixtures.mjs';
import { RawSocket, waitFor } from '../tests/realtime-client.mjs';

const WRITERS = Number(process.env.BENCH_HOLD_WRITERS ?? 20);
const SUBSCRIBERS = Number(process.env.BENCH_HOLD_SUBSCRIBERS ?? 200);
const SECONDS = Number(process.env.BENCH_HOLD_SECONDS ?? 60);

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

// One process stands in for many clients, all from 127.0.0.1.
const server = await startServer({ maxConnectionsPerAddress: SUBSCRIBERS + WRITERS + 50, authRequestsPerAddress: 1000 });
try {
  const users = [];
  for (let i = 0; i < WRITERS; i++) users.push(await server.signIn());

  // Subscribers spread evenly over the users; each records what it hears.
  const subscribers = [];
  for (let i = 0; i < SUBSCRIBERS; i++) {
    const user = users[i % WRITERS];
    const socket = await RawSocket.open(server.url, { apikey: PUBLISHABLE_KEY });
    const reply = await socket.join(`held-${i}`, { token: user.session.access_token, filter: `user_id=eq.${user.user.id}` });
    if (reply[4].status !== 'ok') throw new Error(`join ${i}: ${JSON.stringify(reply)}`);
    const heard = new Map(); // entry id -> time heard
    let foreign = 0;
    socket.ws.on('message', (data) => {
      const frame = JSON.parse(data.toString());
      if (frame[3] !== 'postgres_changes') return;
      const record = frame[4].data.record;
      if (record.user_id !== user.user.id) foreign += 1;
      heard.set(record.id, performance.now());
    });
    subscribers.push({ user, socket, heard, foreign: () => foreign });
  }

  // Writers insert one entry after another for their own user until time is up.
  const started = new Map(); // entry id -> { at, userId }
  const deadline = performance.now() + SECONDS * 1000;
  const t0 = performance.now();
  await Promise.all(
    users.map(async (user) => {
      const headers = {
        apikey: PUBLISHABLE_KEY,
        authorization: `Bearer ${user.session.access_token}`,
        'content-type': 'application/json',
        prefer: 'return=minimal',
      };
      while (performance.now() < deadline) {
        const row = entryRow(user.user.id);
        started.set(row.id, { at: performance.now(), userId: user.user.id });
        const res = await fetch(`${server.url}/rest/v1/encrypted_entries`, { method: 'POST', headers, body: JSON.stringify(row) });
        if (res.status !== 201) throw new Error(`write: ${res.status} ${await res.text()}`);
        await res.arrayBuffer();
      }
    }),
  );
  const elapsed = (performance.now() - t0) / 1000;

  // Every subscriber must hear every write of its user.
  const expected = (s) => [...started].filter(([, w]) => w.userId === s.user.user.id).length;
  await waitFor(() => subscribers.every((s) => s.heard.size >= expected(s)), 30000, 'the last notices').catch(() => {});
  const latencies = [];
  let lost = 0;
  let foreign = 0;
  for (const s of subscribers) {
    foreign += s.foreign();
    for (const [id, w] of started) {
      if (w.userId !== s.user.user.id) continue;
      const at = s.heard.get(id);
      if (at === undefined) lost += 1;
      else latencies.push(at - w.at);
    }
  }
  latencies.sort((a, b) => a - b);
  const status = readFileSync(`/proc/${server.child.pid}/status`, 'utf8');
  const peakKb = Number(/VmHWM:\s+(\d+) kB/.exec(status)?.[1] ?? NaN);

  console.log(
    `held load (${SUBSCRIBERS} realtime subscribers, ${WRITERS} writers, ${elapsed.toFixed(0)} s): ` +
      `${(started.size / elapsed).toFixed(0)} writes/s (${started.size} writes, ${latencies.length} notices); ` +
      `notice latency p50 ${percentile(latencies, 50).toFixed(1)} ms, p99 ${percentile(latencies, 99).toFixed(1)} ms; ` +
      `server peak RSS ${(peakKb / 1024).toFixed(1)} MiB; lost notices ${lost}; cross-user notices ${foreign}`,
  );
  for (const s of subscribers) s.socket.close();
  if (lost || foreign) process.exitCode = 1;
} finally {
  await stopAll();
}
