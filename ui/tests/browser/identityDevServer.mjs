// Serves the interface layer's sources through Vite's development server on a
// free loopback port, so browser tests can load single modules (through the
// fixture pages in ./fixtures) without a test hook in the shipped build.
import path from 'node:path';
import { createServer } from 'vite';
import { repoRoot } from './harness.mjs';

/** Starts the server; resolves with { url, close }. */
export async function startIdentityDevServer() {
  const server = await createServer({
    configFile: path.join(repoRoot, 'ui/vite.config.ts'),
    logLevel: 'error',
    clearScreen: false,
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, watch: null },
  });
  await server.listen();
  const { port } = server.httpServer.address();
  return { url: `http://127.0.0.1:${port}`, close: () => server.close() };
}

/** Opens the identity probe page in `page` and waits until its modules are loaded. */
export async function openProbe(page, baseUrl) {
  await page.goto(`${baseUrl}/tests/browser/fixtures/identity-probe.html`);
  await page.waitForFunction(() => window.identityReady === true, null, { timeout: 30000 });
}
