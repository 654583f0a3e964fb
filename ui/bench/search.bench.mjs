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
import { desktopProgramBuilt, figuresByEngine, runInChromiumPage, runInDesktopProgram } from './benchPages.mjs';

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
  return runInChromiumPage(await bundle('browser'), 'runSearchBench', [count]);
}

async function inDesktop() {
  if (!desktopProgramBuilt()) return { skipped: 'the desktop program is not built' };
  // The program's own search worker, built with it (the injected bench script cannot carry one).
  const worker = fs.readdirSync(path.join(repoRoot, 'build/ui/assets')).find((name) => /^searchWorker-.*\.js$/.test(name));
  if (!worker) return { skipped: 'the built program has no search worker' };
  const script = await fsp.readFile(path.join(await bundle('desktop', 'desktopSearch.ts', 'iife'), 'desktop.js'), 'utf8');
  return runInDesktopProgram(script, `velliqBench.start(${count}, ${JSON.stringify(`/assets/${worker}`)});`);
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

const figures = figuresByEngine(results);
console.log(`search index at ${count} entries (ms unless named; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs)`);
console.table(figures);
(await import('./benchResults.mjs')).recordBenchFigures('search', results);
if (Object.values(results).some((r) => r.failed)) process.exitCode = 1;
