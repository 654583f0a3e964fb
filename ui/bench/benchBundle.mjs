// Builds a benchmark's page or script from its own folder under ui/bench with
// Vite: unminified, so profiles name the program's functions, and with module
// workers, as the program builds them. One builder for every bench, so each
// measures code built the same way.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, createServer } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));

/**
 * Builds `ui/bench/<folder>` into `outDir` (emptied first) and returns
 * `outDir`. Without `entry` the folder's index.html is built as a page; with
 * `entry` (a file in the folder) one script `<name>.js` in `format` ('es' or
 * 'iife'), leaving the `external` packages as imports.
 */
export async function bundleBench(folder, outDir, { entry, name, format = 'es', external = [] } = {}) {
  const root = path.join(here, folder);
  await build({
    configFile: false,
    root,
    base: '/',
    logLevel: 'error',
    worker: { format: 'es' },
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      minify: false,
      ...(entry ? { lib: { entry: path.join(root, entry), formats: [format], name: 'velliqBench', fileName: () => `${name}.js` } } : {}),
      ...(external.length ? { rollupOptions: { external } } : {}),
    },
  });
  return outDir;
}

/**
 * A Vite server in middleware mode over the repository, for loading bench
 * modules from source in Node (`server.ssrLoadModule('/ui/bench/…')`): no
 * config file, no watching, no dependency discovery. The caller closes it.
 */
export function startSourceServer() {
  return createServer({
    configFile: false,
    root: path.resolve(here, '../..'),
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, watch: null },
    optimizeDeps: { noDiscovery: true },
  });
}
