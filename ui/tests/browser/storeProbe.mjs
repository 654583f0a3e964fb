// Builds the store probe page (fixtures/store-probe.html) with the program's
// own Vite configuration into a temporary folder and serves it on loopback,
// optionally cross-origin isolated, so tests drive the real worker on OPFS.
import http from 'node:http';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { build } from 'vite';
import { repoRoot } from './harness.mjs';

const PROBE = 'tests/browser/fixtures/store-probe.html';
const MIME = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };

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

/** Serves `dir` on 127.0.0.1; `isolated` adds the headers that enable the opfs engine. */
export async function serveDir(dir, { isolated = false } = {}) {
  const requests = [];
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://x');
    requests.push(url.pathname);
    const file = path.join(dir, path.normalize(decodeURIComponent(url.pathname)));
    const ok =
      file.startsWith(dir) &&
      (await fsp.stat(file).then(
        (s) => s.isFile(),
        () => false,
      ));
    if (!ok) {
      res.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': MIME[path.extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (isolated) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    res.writeHead(200, headers);
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () =>
      new Promise((r) => {
        server.closeAllConnections?.();
        server.close(() => r());
      }),
  };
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
