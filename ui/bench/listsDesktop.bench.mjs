// Entry lists inside the desktop program at 10,000 entries (≈ 2 KB each, 300
// tags): the first list page when the journal is opened from another list,
// the same on a fresh page load, and a scroll through the whole journal
// (frames over 50 ms). The entries are sealed here with the account's own
// key, read back from the keychain, so the program decrypts real rows.
// Needs the built program and the backend's built port free; skipped
// otherwise. BENCH_ENTRIES overrides the count, BENCH_RUNS the number of opens.
import fs from 'node:fs';
import sodium from 'libsodium-wrappers-sumo';
import { programPath, startDesktop, userDrawingEnv } from '../../host/tests/e2e/harness.mjs';
import { startBackend, stopBackends } from '../tests/browser/identityE2e.mjs';
import { signUpWithKey } from '../tests/desktop/desktopSignUp.mjs';

const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const runs = Number(process.env.BENCH_RUNS ?? 7);
const BATCH = 250;
const port = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(0)} ms`;

if (!fs.existsSync(programPath)) {
  console.log('desktop lists: skipped (build/bin/velliq is missing: run make build)');
  process.exit(0);
}

let backend;
try {
  backend = await startBackend({ port });
} catch (error) {
  console.log(`desktop lists: skipped (backend port ${port} unavailable: ${error.message})`);
  process.exit(0);
}
await sodium.ready;
// Drawn as a plain launch of the program draws on this machine.
const desktop = await startDesktop({ extraEnv: userDrawingEnv() });

/** Inserts `count` journal entries sealed with `key`, a few hundred rows per bridge call. */
async function seed(key) {
  const filler = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit. '.repeat(34);
  const stamp = '2026-01-01T00:00:00.000Z';
  for (let first = 0; first < count; first += BATCH) {
    const values = [];
    const rows = [];
    const tagValues = [];
    const tags = [];
    for (let i = first; i < Math.min(count, first + BATCH); i++) {
      const nonce = sodium.randombytes_buf(sodium.crypto_secretbox_NONCEBYTES);
      const text = `# Entry ${i}\n${filler}\n#topic${i % 300}/sub${i % 7}`;
      const sealed = sodium.crypto_secretbox_easy(sodium.from_string(text), nonce, key);
      const date = new Date(Date.UTC(2026, 0, 1) - i * 3_600_000 * 7).toISOString();
      rows.push("(?, ?, 'journal', ?, ?, ?, ?, 'synced', ?)");
      tags.push('(?, ?)');
      tagValues.push(`00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, `topic${i % 300}/sub${i % 7}`);
      values.push(
        `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
        date,
        Buffer.from(sealed).toString('base64'),
        Buffer.from(nonce).toString('base64'),
        stamp,
        stamp,
        stamp,
      );
    }
    const done = await desktop.invoke('plugin:sql|execute', {
      db: 'sqlite:velliq.db',
      query: `INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status, tags_indexed_at) VALUES ${rows.join(', ')}`,
      values,
    });
    if (!done.ok) throw new Error(done.error);
    // The tag index is current, as after the program's own saves and pulls.
    const indexed = await desktop.invoke('plugin:sql|execute', {
      db: 'sqlite:velliq.db',
      query: `INSERT INTO entry_tags (entry_id, tag) VALUES ${tags.join(', ')}`,
      values: tagValues,
    });
    if (!indexed.ok) throw new Error(indexed.error);
  }
}

/** Milliseconds from `start` (a page-side expression) until the journal list shows a row. */
const untilFirstRow = (startExpression) =>
  desktop.executeAsync(`
    const done = arguments[arguments.length - 1];
    const started = ${startExpression};
    const poll = () => {
      if (document.querySelector('.velliq-list-pane .velliq-entry-row')) done(performance.now() - started);
      else requestAnimationFrame(poll);
    };
    poll();`);

try {
  await signUpWithKey(desktop, backend, { prefix: 'lists-bench' });
  const stored = await desktop.invoke('keychain_get', { account: 'velliq_master_key' });
  const key = Buffer.from(stored.ok && typeof stored.value === 'string' ? stored.value : '', 'base64');
  if (key.length !== 32) throw new Error('the master key is not in the keychain');
  const seedStart = performance.now();
  await seed(key);
  console.log(`desktop lists: seeded ${count} sealed entries in ${((performance.now() - seedStart) / 1000).toFixed(1)} s`);

  console.log(`desktop, ${count} entries (load ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0]}):`);
  // Opened from another list: the router moves, the journal source reads its first page.
  const fromList = [];
  await desktop.open('/pinned');
  await desktop.waitFor(() => desktop.execute(() => document.querySelector('.velliq-list-pane') !== null), 'the pinned list', 30000);
  for (let i = 0; i < runs; i++) {
    await desktop.execute(() => {
      history.pushState(null, '', '/pinned');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await new Promise((resolve) => setTimeout(resolve, 300));
    fromList.push(
      await untilFirstRow(`(() => {
        const t = performance.now();
        history.pushState(null, '', '/journal');
        dispatchEvent(new PopStateEvent('popstate'));
        return t;
      })()`),
    );
  }

  // The same route change to the empty trash: what a list costs before it reads or draws a row.
  const emptyList = [];
  for (let i = 0; i < runs; i++) {
    await desktop.execute(() => {
      history.pushState(null, '', '/pinned');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await new Promise((resolve) => setTimeout(resolve, 300));
    emptyList.push(
      await desktop.executeAsync(`
        const done = arguments[arguments.length - 1];
        const started = performance.now();
        history.pushState(null, '', '/trash');
        dispatchEvent(new PopStateEvent('popstate'));
        const poll = () => {
          if (document.querySelector('.velliq-list-pane [data-empty], .velliq-list-pane .velliq-list-empty')) done(performance.now() - started);
          else requestAnimationFrame(poll);
        };
        poll();`),
    );
  }
  console.log(`  first list page on open   median ${ms(median(fromList))}  (${fromList.map(ms).join(', ')}); budget 100 ms`);
  console.log(`  reference: empty trash    median ${ms(median(emptyList))}`);

  // A fresh page on the journal: start of navigation to the first row, start-up included.
  const onLoad = [];
  for (let i = 0; i < runs; i++) {
    await desktop.open(`/journal?run=${i}`);
    // Polled from here (the load can outlast a page script's time limit); the page's own clock dates the row.
    onLoad.push(
      await desktop.waitFor(
        () => desktop.execute(() => (document.querySelector('.velliq-list-pane .velliq-entry-row') ? performance.now() : null)),
        'the first journal row',
        180000,
      ),
    );
  }

  // Scrolled in stretches of at most 20 s (a page script has 30 s), the frame times kept in the page between them.
  await desktop.execute(() => {
    window.__scrollFrames = [];
  });
  let scroll;
  do {
    scroll = await desktop.executeAsync(`
      const done = arguments[arguments.length - 1];
      const body = document.querySelector('.velliq-list-pane .velliq-list-body');
      const frames = window.__scrollFrames;
      let last = performance.now();
      const started = last;
      const step = (now) => {
        frames.push(now - last);
        last = now;
        body.scrollTop += 1200;
        const atEnd = body.scrollTop + body.clientHeight >= body.scrollHeight - 2 && !document.querySelector('.velliq-list-more');
        if (atEnd || now - started > 20000) {
          const total = frames.reduce((a, b) => a + b, 0) / 1000;
          done({ atEnd, frames: frames.length, slow: frames.filter((f) => f > 50).length, worst: Math.max(...frames), seconds: total });
        } else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);`);
  } while (!scroll.atEnd && scroll.seconds < 300);
  console.log(`  first list page on load   median ${ms(median(onLoad))}  (navigation start to first row, start-up included)`);
  console.log(
    `  scroll through journal    ${scroll.frames} frames in ${scroll.seconds.toFixed(1)} s, ${scroll.slow} over 50 ms, worst ${scroll.worst.toFixed(0)} ms`,
  );
  (await import('./benchResults.mjs')).recordBenchFigures('listsDesktop', {
    firstListPageMs: median(fromList),
    emptyListMs: median(emptyList),
    firstListPageOnLoadMs: median(onLoad),
    scrollFramesOver50Ms: scroll.slow,
    scrollFrames: scroll.frames,
  });
} finally {
  await desktop.stop();
  await stopBackends();
}
