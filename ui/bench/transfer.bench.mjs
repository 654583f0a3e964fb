// Transfer benchmark: export of 10,000 entries (budget 3 s) and import of a
// 5,000-file Markdown archive (budget 10 s), with the peak resident memory of
// each, in Node on the browser's SQLite build. BENCH_EXPORT_ENTRIES and
// BENCH_IMPORT_FILES change the sizes. Prints one table of figures.
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const exportCount = Number(process.env.BENCH_EXPORT_ENTRIES ?? 10_000);
const importCount = Number(process.env.BENCH_IMPORT_FILES ?? 5_000);
// Inside the checkout, so the bundle's packages resolve from its node_modules.
const work = path.resolve(here, '../../build/bench-transfer');
try {
  await build({
    configFile: false,
    root: here,
    logLevel: 'error',
    build: {
      outDir: work,
      emptyOutDir: true,
      target: 'es2022',
      minify: false,
      ssr: true,
      rollupOptions: { input: path.join(here, 'transfer/transferBench.ts'), output: { entryFileNames: 'transfer.mjs', format: 'es' } },
    },
  });
  const { runTransferBench } = await import(pathToFileURL(path.join(work, 'transfer.mjs')).href);
  // A fixed loop shows how busy the machine was: about 100-150 ms on an idle core.
  const loopStart = performance.now();
  let sink = 0;
  for (let i = 0; i < 1e8; i++) sink += i % 7;
  const loopMs = Math.round(performance.now() - loopStart);
  const figures = await runTransferBench(exportCount, importCount);
  console.log(`calibration: a 1e8-step loop took ${loopMs} ms (${sink > 0 ? 'done' : ''}); load average ${os.loadavg()[0].toFixed(1)}`);
  console.table(figures);
  console.log(`export ${figures.exportMs} ms (budget 3000), import ${figures.importTotalMs} ms (budget 10000)`);
  (await import('./benchResults.mjs')).recordBenchFigures('transfer', { ...figures, calibrationLoopMs: loopMs });
} finally {
  await fsp.rm(work, { recursive: true, force: true });
}
