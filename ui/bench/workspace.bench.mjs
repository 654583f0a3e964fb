// Workspace figures in Debian's Chromium on a test-mode build: first paint of
// the three panes after unlocking with 10,000 entries in the local database,
// and a theme switch (Settings, "Dark mode" / "Light mode") to the next paint.
// BENCH_ENTRIES overrides the count, BENCH_RUNS the number of unlocks.
import { launchBrowser, serveUi } from '../tests/browser/harness.mjs';
import { buildTestModeUi } from '../tests/browser/shellTestBuild.mjs';

const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const runs = Number(process.env.BENCH_RUNS ?? 7);
const SWITCHES = 20;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil(xs.length * 0.95) - 1)];
const ms = (x) => `${x.toFixed(1)} ms`;

/** Unlocks at the address and resolves with the time from unlocking to the first frame showing the panes. */
async function unlockToPaint(page, address) {
  await page.waitForFunction(() => window.__velliqTest !== undefined && document.getElementById('root').childElementCount > 0);
  return page.evaluate(
    (to) =>
      new Promise((resolve, reject) => {
        const start = performance.now();
        window.__velliqTest.setSession('bench-user');
        window.__velliqTest.setMasterKey(true);
        window.__velliqTest.navigate(to);
        const deadline = start + 60000;
        const poll = () => {
          if (document.querySelector('[data-pane="entry"]'))
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
          else if (performance.now() > deadline) {
            const { isDbReady, dbError } = window.__velliqTest.state();
            reject(new Error(`the panes never appeared at ${location.pathname} (database ready: ${isDbReady}, error: ${dbError})`));
          } else requestAnimationFrame(poll);
        };
        poll();
      }),
    address,
  );
}

const build = await buildTestModeUi();
const server = await serveUi({ dir: build.dir });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(server.url + '/');
  await unlockToPaint(page, '/journal');
  // Sealed-looking rows in one statement: the frame's start-up cost is the database's, not the cipher's.
  await page.evaluate(
    (n) =>
      window.__velliqTest.runSql(
        `WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ${n})
         INSERT OR IGNORE INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status)
         SELECT printf('00000000-0000-4000-8000-%012d', i), strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || i || ' hours'),
                CASE WHEN i % 2 THEN 'journal' ELSE 'note' END, hex(randomblob(600)), hex(randomblob(24)),
                '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'synced' FROM k`,
      ),
    count,
  );
  const paints = [];
  for (let i = 0; i < runs; i++) {
    await page.goto(server.url + `/?run=${i}`);
    paints.push(await unlockToPaint(page, '/journal'));
  }
  console.log(
    `chromium, ${count} entries: unlock to first paint of the panes median ${ms(median(paints))}, p95 ${ms(p95(paints))} (${runs} runs)`,
  );

  await page.evaluate(() => window.__velliqTest.navigate('/settings'));
  await page.waitForSelector('[aria-label="Dark mode"]');
  const switches = [];
  for (let i = 0; i < SWITCHES; i++) {
    switches.push(
      await page.evaluate(
        (label) =>
          new Promise((resolve) => {
            const start = performance.now();
            document.querySelector(`[aria-label="${label}"]`).click();
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
          }),
        i % 2 ? 'Light mode' : 'Dark mode',
      ),
    );
  }
  console.log(`chromium: theme switch to next paint median ${ms(median(switches))}, p95 ${ms(p95(switches))} (${SWITCHES} switches)`);
} finally {
  await browser.close();
  await server.close();
  await build.remove();
}
