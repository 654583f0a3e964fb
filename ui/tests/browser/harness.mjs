// Browser test harness: serves the built interface layer (build/ui) on a free
// loopback port with path routing, and drives Debian's Chromium through
// playwright-core. Every test starts and stops its own server and browser.
import http from 'node:http';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repoRoot = path.resolve(fileURLToPath(new URL('../../..', import.meta.url)));
export const uiDist = path.join(repoRoot, 'build/ui');

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.txt': 'text/plain; charset=utf-8',
};

/**
 * Serves build/ui on 127.0.0.1 with unknown paths answering index.html.
 * `isolated` adds the cross-origin isolation headers (enables the opfs VFS);
 * `dir` serves another build folder instead (e.g. a test-mode build);
 * `fallback: false` answers unknown paths with 404 instead of index.html.
 * Resolves with { url, close, requests } where requests lists every path asked for.
 */
export async function serveUi({ isolated = false, dir = uiDist, fallback = true } = {}) {
  const root = path.resolve(dir);
  if (fallback && !fs.existsSync(path.join(root, 'index.html'))) throw new Error(`${root} is missing: run make build first`);
  const requests = [];
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://x');
    requests.push(url.pathname);
    let file = path.join(root, path.normalize(decodeURIComponent(url.pathname)));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (!(await fsp.stat(file)).isFile()) throw new Error('dir');
    } catch {
      if (!fallback) {
        res.writeHead(404).end();
        return;
      }
      file = path.join(root, 'index.html');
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
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise((r) => {
        server.closeAllConnections?.();
        server.close(() => r());
      }),
  };
}

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * Starts Debian's Chromium with a fresh profile folder. Resolves with
 * { context, close }; `context` is a playwright BrowserContext whose pages
 * share storage (IndexedDB, OPFS, locks) as tabs of one profile do.
 */
export async function launchBrowser(options = {}) {
  const userDataDir = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    ...options,
  });
  return {
    context,
    close: async () => {
      await context.close().catch(() => {});
      await fsp.rm(userDataDir, { recursive: true, force: true });
    },
  };
}
