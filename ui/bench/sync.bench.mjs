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
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { bundleBench } from './benchBundle.mjs';
import { desktopProgramBuilt, figuresByEngine, runInChromiumPage, runInDesktopProgram } from './benchPages.mjs';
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
      const dir = await bundle('browser');
      const { handed } = await seededUser();
      return runInChromiumPage(dir, 'runSyncBench', [handed, pushCount]);
    },
    'desktop (SQL bridge)': async () => {
      if (!desktopProgramBuilt()) return { skipped: 'the desktop program is not built' };
      const script = await fsp.readFile(path.join(await bundle('desktop', 'desktopSync.ts', 'iife'), 'desktop.js'), 'utf8');
      const { handed } = await seededUser();
      return runInDesktopProgram(script, 'velliqBench.start(arguments[0], arguments[1]);', [handed, pushCount], {
        minutes: 10,
        pollMs: 1000,
      });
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

const figures = figuresByEngine(results);
console.log(
  `sync engine against the real backend, ${count} entries, push of ${pushCount} (ms unless named; budgets: first pull 3000, no-change run 100; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs)`,
);
console.table(figures);
(await import('./benchResults.mjs')).recordBenchFigures('sync', results);
if (Object.values(results).some((r) => r.failed)) process.exitCode = 1;
