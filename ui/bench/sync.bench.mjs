// Sync engine benchmark against the real backend (build/bin/velliq-server):
// the first full pull of 10,000 entries into an empty device, a push of 1,000
// dirty entries, and a sync run with nothing to do at 10,000 entries.
// Measured in Node on the browser's SQLite build (in memory). BENCH_ENTRIES
// and BENCH_PUSH override the counts. Budgets: first pull <= 3000 ms,
// no-change sync <= 100 ms.
import fsp from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'vite';
import { startServer, stopAll } from '../../server/tests/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const pushCount = Number(process.env.BENCH_PUSH ?? 1_000);
// Inside the checkout, so the bundle's package imports resolve from its node_modules.
const work = path.resolve(here, '../../build/bench-sync');

try {
  await build({
    configFile: false,
    root: path.join(here, 'page'),
    logLevel: 'error',
    build: {
      outDir: work,
      emptyOutDir: true,
      target: 'es2022',
      minify: false,
      lib: { entry: path.join(here, 'page', 'syncNodeBench.ts'), formats: ['es'], fileName: () => 'sync.js' },
      rollupOptions: { external: ['@supabase/supabase-js', '@sqlite.org/sqlite-wasm', 'libsodium-wrappers-sumo', 'diff'] },
    },
  });
  const { runSyncBench } = await import(pathToFileURL(path.join(work, 'sync.js')).href);
  const server = await startServer();
  const { client, user } = await server.signIn();
  const figures = await runSyncBench(client, user.id, count, pushCount);
  console.log(`sync engine, Node + sqlite-wasm in memory, real backend (${count} entries, push of ${pushCount})`);
  console.table({
    'first full pull into an empty device': { ms: Math.round(figures.firstFullPull), budget: 3000 },
    [`push of ${pushCount} dirty entries`]: { ms: Math.round(figures.pushDirty), budget: '-' },
    'no-change sync run': { ms: Math.round(figures.noChangeSync), budget: 100 },
  });
  (await import('./benchResults.mjs')).recordBenchFigures('sync', figures);
} finally {
  await stopAll();
  await fsp.rm(work, { recursive: true, force: true });
}
