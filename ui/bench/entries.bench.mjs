// Entry repository benchmark at 10,000 entries: create, save (seal + write +
// tag index), first list page and tag queries, measured
//   1. in Node on the browser's SQLite build, in memory (the engine alone),
//   2. in Debian's Chromium through the in-browser engine (worker + OPFS SAH
//      pool), with and without cross-origin isolation,
//   3. in the desktop program through the host's SQL bridge (when built).
// BENCH_ENTRIES overrides the count. Prints one table of figures (ms).
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { bundleBench } from './benchBundle.mjs';
import { desktopProgramBuilt, figuresByEngine, runInChromiumPage, runInDesktopProgram } from './benchPages.mjs';

const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const work = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-entries-bench-'));
const results = {};

async function bundle(name, entry, format) {
  return bundleBench('page', path.join(work, name), { entry, name, format });
}

async function inNode() {
  const dir = await bundle('node', 'nodeBench.ts', 'es');
  const { runNodeBench } = await import(pathToFileURL(path.join(dir, 'node.js')).href);
  return runNodeBench(count);
}

// Both use the SAH pool; isolation only changes what else the page may do.
async function inChromium(isolated) {
  return runInChromiumPage(await bundle('browser'), 'runBrowserBench', [count], { isolated });
}

async function inDesktop() {
  if (!desktopProgramBuilt()) return { skipped: 'the desktop program is not built' };
  const script = await fsp.readFile(path.join(await bundle('desktop', 'desktopBench.ts', 'iife'), 'desktop.js'), 'utf8');
  return runInDesktopProgram(script, `velliqBench.start(${count});`);
}

try {
  for (const [name, run] of [
    ['node (sqlite-wasm, memory)', inNode],
    ['chromium, isolated (sahpool)', () => inChromium(true)],
    ['chromium (sahpool)', () => inChromium(false)],
    ['desktop (SQL bridge)', inDesktop],
  ]) {
    try {
      results[name] = await run();
    } catch (error) {
      results[name] = { failed: String(error?.message ?? error).split('\n')[0] };
    }
  }
} finally {
  await fsp.rm(work, { recursive: true, force: true });
}

// One row per figure, one column per engine: easier to compare side by side.
const figures = figuresByEngine(results);
console.log(
  `entry repository at ${count} entries (ms; create and save are single operations on the filled database; ` +
    'saveCalls: back-end calls per save; statement: one trivial statement, the round trip alone)',
);
console.table(figures);
(await import('./benchResults.mjs')).recordBenchFigures('entries', results);
if (Object.values(results).some((r) => r.failed)) process.exitCode = 1;
