// Transfer benchmark: export of 10,000 entries (budget 3 s) and import of a
// 5,000-file Markdown archive (budget 10 s), with the peak resident memory of
// each, in Node on the browser's SQLite build. BENCH_EXPORT_ENTRIES and
// BENCH_IMPORT_FILES change the sizes. Prints one table of figures.
import fsp from 'node:fs/promises';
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
  const figures = await runTransferBench(exportCount, importCount);
  console.table(figures);
  console.log(`export ${figures.exportMs} ms (budget 3000), import ${figures.importTotalMs} ms (budget 10000)`);
} finally {
  await fsp.rm(work, { recursive: true, force: true });
}
