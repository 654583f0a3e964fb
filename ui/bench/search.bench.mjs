// Search index benchmark at 10,000 entries of about 2 KB: the palette's whole
// build (read, decrypt, index in slices), indexing alone, query latency and
// the heap the index holds, measured
//   1. in Node on the browser's SQLite build, in memory (with the heap figure
//      and a general-purpose index on the same texts for comparison),
//   2. in Debian's Chromium through the in-browser engine (worker + OPFS),
//   3. in the desktop program through the host's SQL bridge (when built).
// BENCH_ENTRIES overrides the count; BENCH_ENGINES=node,chromium,desktop picks
// the engines (all three by default). Prints one table of figures (ms unless named).
import fsp from 'node:fs/promises';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { bundleBench } from './benchBundle.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../..');
const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const work = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-search-bench-'));
const results = {};
const engines = (process.env.BENCH_ENGINES ?? 'node,chromium,desktop').split(',');

async function bundle(name, entry, format) {
  return bundleBench('search', path.join(work, name), { entry, name, format });
}

async function inNode() {
  const dir = await bundle('node', 'nodeSearch.ts', 'es');
  const { runNodeSearchBench } = await import(pathToFileURL(path.join(dir, 'node.js')).href);
  const figures = await runNodeSearchBench(count);
  // Heap and the comparison run in a fresh process with the collector exposed.
  const extras = execFileSync(
    process.execPath,
    [
      '--expose-gc',
      '--input-type=module',
      '-e',
      `const m = await import(${JSON.stringify(pathToFileURL(path.join(dir, 'node.js')).href)}); console.log(JSON.stringify(m.runNodeExtras(${count})));`,
    ],
    { encoding: 'utf8', maxBuffer: 1 << 20 },
  );
  return { ...figures, ...JSON.parse(extras.trim().split('\n').pop()) };
}

async function inChromium() {
  const { serveUi, launchBrowser } = await import('../tests/browser/harness.mjs');
  const dir = await bundle('browser');
  const server = await serveUi({ dir });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => typeof window.runSearchBench === 'function');
    return await page.evaluate((n) => window.runSearchBench(n), count);
  } finally {
    await browser.close();
    await server.close();
  }
}

async function inDesktop() {
  const harness = path.join(repoRoot, 'host/tests/e2e/harness.mjs');
  if (!fs.existsSync(harness) || !fs.existsSync(path.join(repoRoot, 'build/bin/velliq'))) {
    return { skipped: 'the desktop program is not built' };
  }
  // The program's own search worker, built with it (the injected bench script cannot carry one).
  const worker = fs.readdirSync(path.join(repoRoot, 'build/ui/assets')).find((name) => /^searchWorker-.*\.js$/.test(name));
  if (!worker) return { skipped: 'the built program has no search worker' };
  const { startDesktop } = await import(pathToFileURL(harness).href);
  const script = await fsp.readFile(path.join(await bundle('desktop', 'desktopSearch.ts', 'iife'), 'desktop.js'), 'utf8');
  const desktop = await startDesktop();
  try {
    await desktop.open('/');
    await desktop.execute(`${script}\nvelliqBench.start(${count}, ${JSON.stringify(`/assets/${worker}`)}); return true;`);
    const deadline = Date.now() + 20 * 60_000;
    for (;;) {
      const outcome = await desktop.execute('return window.velliqBenchResult ?? null');
      if (outcome?.error) throw new Error(outcome.error);
      if (outcome?.figures) return outcome.figures;
      if (Date.now() > deadline) throw new Error('the desktop run did not finish within 20 minutes');
      await new Promise((r) => setTimeout(r, 2000));
    }
  } finally {
    await desktop.stop();
  }
}

try {
  for (const [name, run] of [
    ['node (sqlite-wasm, memory)', inNode],
    ['chromium (opfs-sahpool)', inChromium],
    ['desktop (SQL bridge)', inDesktop],
  ]) {
    if (!engines.some((engine) => name.startsWith(engine))) continue;
    try {
      results[name] = await run();
    } catch (error) {
      results[name] = { failed: String(error?.message ?? error).split('\n')[0] };
    }
  }
} finally {
  await fsp.rm(work, { recursive: true, force: true });
}

const figures = {};
for (const [engine, outcome] of Object.entries(results)) {
  for (const [figure, value] of Object.entries(outcome)) (figures[figure] ??= {})[engine] = value;
}
console.log(`search index at ${count} entries (ms unless named; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs)`);
console.table(figures);
(await import('./benchResults.mjs')).recordBenchFigures('search', results);
if (Object.values(results).some((r) => r.failed)) process.exitCode = 1;
