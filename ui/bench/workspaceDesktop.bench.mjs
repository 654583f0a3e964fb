// Workspace figures inside the desktop program: with 10,000 entries in the
// local database and the key in the keychain, the time from loading the page
// to the first paint of the three panes (session and key restore, database
// open, the frame), and a theme switch to the next paint. Needs the built
// program and the backend's built port free; skipped otherwise.
// BENCH_ENTRIES overrides the count, BENCH_RUNS the number of loads.
import fs from 'node:fs';
import { programPath, startDesktop, userDrawingEnv } from '../../host/tests/e2e/harness.mjs';
import { startBackend, stopBackends } from '../tests/browser/identityE2e.mjs';
import { signUpWithKey } from '../tests/desktop/desktopSignUp.mjs';

const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const runs = Number(process.env.BENCH_RUNS ?? 7);
const SWITCHES = 20;
const port = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil(xs.length * 0.95) - 1)];
const ms = (x) => `${x.toFixed(1)} ms`;

if (!fs.existsSync(programPath)) {
  console.log('desktop workspace: skipped (build/bin/velliq is missing: run make build)');
  process.exit(0);
}

let backend;
try {
  backend = await startBackend({ port });
} catch (error) {
  console.log(`desktop workspace: skipped (backend port ${port} unavailable: ${error.message})`);
  process.exit(0);
}
// Drawn as a plain launch of the program draws on this machine.
const desktop = await startDesktop({ extraEnv: userDrawingEnv() });
try {
  await signUpWithKey(desktop, backend, { prefix: 'bench' });
  const seeded = await desktop.invoke('plugin:sql|execute', {
    db: 'sqlite:velliq.db',
    query: `WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ${count})
            INSERT OR IGNORE INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status)
            SELECT printf('00000000-0000-4000-8000-%012d', i), strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || i || ' hours'),
                   CASE WHEN i % 2 THEN 'journal' ELSE 'note' END, hex(randomblob(600)), hex(randomblob(24)),
                   '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'synced' FROM k`,
    values: [],
  });
  if (!seeded.ok) throw new Error(seeded.error);

  const paints = [];
  for (let i = 0; i < runs; i++) {
    await desktop.open(`/journal?run=${i}`);
    paints.push(
      await desktop.executeAsync(`
        const done = arguments[arguments.length - 1];
        const poll = () => {
          if (document.querySelector('[data-pane="entry"]')) requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now())));
          else setTimeout(poll, 5);
        };
        poll();`),
    );
  }
  console.log(
    `desktop, ${count} entries: page load to first paint of the panes (key from the keychain) median ${ms(median(paints))}, p95 ${ms(p95(paints))} (${runs} loads)`,
  );

  await desktop.open('/settings');
  await desktop.waitFor(
    () => desktop.execute(() => document.querySelector('[aria-label="Dark mode"]') !== null),
    'the settings panel',
    15000,
  );
  const switches = [];
  for (let i = 0; i < SWITCHES; i++) {
    switches.push(
      await desktop.executeAsync(
        `const done = arguments[arguments.length - 1];
         const start = performance.now();
         document.querySelector('[aria-label="' + arguments[0] + '"]').click();
         requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));`,
        i % 2 ? 'Light mode' : 'Dark mode',
      ),
    );
  }
  console.log(`desktop: theme switch to next paint median ${ms(median(switches))}, p95 ${ms(p95(switches))} (${SWITCHES} switches)`);
} finally {
  await desktop.stop();
  await stopBackends();
}
