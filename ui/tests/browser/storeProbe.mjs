// Builds the store probe page (fixtures/store-probe.html) with the program's
// own Vite configuration into a temporary folder and serves it on loopback,
// optionally cross-origin isolated, so tests drive the real worker on OPFS.
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { build } from 'vite';
import { repoRoot, serveUi } from './harness.mjs';

const PROBE = 'tests/browser/fixtures/store-probe.html';

/** Resolves with { dir, remove } once the probe page is built. */
export async function buildStoreProbe() {
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-store-probe-'));
  await build({
    configFile: path.join(repoRoot, 'ui/vite.config.ts'),
    logLevel: 'error',
    build: { outDir: dir, emptyOutDir: true, rollupOptions: { input: path.join(repoRoot, 'ui', PROBE) } },
  });
  return { dir, remove: () => fsp.rm(dir, { recursive: true, force: true }) };
}

/** Serves `dir` on 127.0.0.1 without path routing; `isolated` adds the headers that enable the opfs engine. */
export function serveDir(dir, { isolated = false } = {}) {
  return serveUi({ dir, isolated, fallback: false });
}

/** Opens the probe in a new tab of `context`; resolves with the page once `window.store` is there. */
export async function openProbeTab(context, baseUrl) {
  const page = await context.newPage();
  page.consoleLines = [];
  page.on('console', (m) => page.consoleLines.push(m.text()));
  await page.goto(`${baseUrl}/${PROBE}`);
  await page.waitForFunction(() => window.storeReady === true, null, { timeout: 30000 });
  return page;
}
