// Sync engine benchmark against the real backend (build/bin/velliq-server): the
// first full pull of 10,000 entries into an empty device (budget 3 s), a push
// of 1,000 dirty entries, and a sync run with nothing to do at 10,000 entries
// (budget 100 ms), measured
//   1. in Node on the browser's SQLite build, in memory,
//   2. in Debian's Chromium through the in-browser engine (worker + OPFS),
//   3. in the desktop program through the host's SQL bridge (when built; run
//      it under `flock /tmp/velliq-desktop.lock` when others share the machine).
// Each engine gets its own user with the same seeded entries. Beside each
// figure stand same-run references from the same page: the bare requests of
// the pull, and a fixed loop, so the machine's load can be factored out.
// BENCH_ENTRIES and BENCH_PUSH override the counts; BENCH_ENGINES picks engines
// (comma list of node, chromium, desktop).
import fsp from 'node:fs/promises';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { bundleBench } from './benchBundle.mjs';
import { startServer, stopAll } from '../../server/tests/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../..');
const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const pushCount = Number(process.env.BENCH_PUSH ?? 1_000);
const engines = (process.env.BENCH_ENGINES ?? 'node,chromium,desktop').split(',');
// Inside the checkout, so the bundles' package imports resolve from its node_modules.
const work = path.resolve(repoRoot, 'build/bench-sync');

async function bundle(name, entry, format, external = []) {
  return bundleBench('sync', path.join(work, name), { entry, name, format, external });
}

const results = {};
try {
  const node = await import(
    pathToFileURL(
      path.join(
        await bundle('node', 'nodeSync.ts', 'es', ['@supabase/supabase-js', '@sqlite.org/sqlite-wasm', 'libsodium-wrappers-sumo', 'diff']),
        'node.js',
      ),
    ).href
  );
  const server = await startServer();
  /** A new user whose server rows are the seeded entries; the page gets the session's tokens. */
  const seededUser = async () => {
    const { client, user, session } = await server.signIn();
    await node.seedServer(client, user.id, count);
    return { client, handed: { url: server.url, accessToken: session.access_token, refreshToken: session.refresh_token } };
  };

  const runs = {
    'node (sqlite-wasm, memory)': async () => node.runNodeSyncBench((await seededUser()).client, pushCount),
    'chromium (opfs-sahpool)': async () => {
      const { serveUi, launchBrowser } = await import('../tests/browser/harness.mjs');
      const dir = await bundle('browser');
      const ui = await serveUi({ dir });
      const browser = await launchBrowser();
      try {
        const { handed } = await seededUser();
        const page = await browser.context.newPage();
        await page.goto(`${ui.url}/index.html`);
        await page.waitForFunction(() => typeof window.runSyncBench === 'function');
        return await page.evaluate(([s, n]) => window.runSyncBench(s, n), [handed, pushCount]);
      } finally {
        await browser.close();
        await ui.close();
      }
    },
    'desktop (SQL bridge)': async () => {
      const harness = path.join(repoRoot, 'host/tests/e2e/harness.mjs');
      if (!fs.existsSync(harness) || !fs.existsSync(path.join(repoRoot, 'build/bin/velliq'))) {
        return { skipped: 'the desktop program is not built' };
      }
      const { startDesktop } = await import(pathToFileURL(harness).href);
      const script = await fsp.readFile(path.join(await bundle('desktop', 'desktopSync.ts', 'iife'), 'desktop.js'), 'utf8');
      const { handed } = await seededUser();
      const desktop = await startDesktop();
      try {
        await desktop.open('/');
        await desktop.execute(`${script}\nvelliqBench.start(arguments[0], arguments[1]); return true;`, handed, pushCount);
        const deadline = Date.now() + 10 * 60_000;
        for (;;) {
          const outcome = await desktop.execute('return window.velliqBenchResult ?? null');
          if (outcome?.error) throw new Error(outcome.error);
          if (outcome?.figures) return outcome.figures;
          if (Date.now() > deadline) throw new Error('the desktop run did not finish within 10 minutes');
          await new Promise((r) => setTimeout(r, 1000));
        }
      } finally {
        await desktop.stop();
      }
    },
  };
  for (const [name, run] of Object.entries(runs)) {
    if (!engines.some((e) => name.startsWith(e))) continue;
    try {
      results[name] = await run();
    } catch (error) {
      results[name] = { failed: String(error?.message ?? error).split('\n')[0] };
    }
  }
} finally {
  await stopAll();
  await fsp.rm(work, { recursive: true, force: true });
}

const figures = {};
for (const [engine, outcome] of Object.entries(results)) {
  for (const [figure, value] of Object.entries(outcome)) (figures[figure] ??= {})[engine] = value;
}
console.log(
  `sync engine against the real backend, ${count} entries, push of ${pushCount} (ms unless named; budgets: first pull 3000, no-change run 100; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs)`,
);
console.table(figures);
(await import('./benchResults.mjs')).recordBenchFigures('sync', results);
if (Object.values(results).some((r) => r.failed)) process.exitCode = 1;
