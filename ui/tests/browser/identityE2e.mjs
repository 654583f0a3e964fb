// End-to-end helpers for the sign-in journey: the real backend (through the
// backend's test harness), a production build of the interface layer pointed
// at it, and a static server with path routing.
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { build } from 'vite';
import { repoRoot, serveUi } from './harness.mjs';
import { startServer, stopAll } from '../../../server/tests/harness.mjs';

export { stopAll as stopBackends };

/**
 * Starts the real backend (with its development outbox) on a free port, or
 * on `port` when the program under test was built for that address; other
 * options go to the backend's test harness (e.g. accessTokenTtl).
 * Resolves with { server, url, stop, latestCode(email), signUp(email), clientAs(accessToken) }.
 */
export async function startBackend({ port = 0, ...serverOptions } = {}) {
  const server = await startServer({ ...serverOptions, ...(port ? { extraArgs: [`--listen=127.0.0.1:${port}`] } : {}) });
  return {
    server,
    url: server.url,
    stop: () => server.stop(),
    /** The latest sign-in code the outbox holds for the address. */
    latestCode: (email) => server.readCode(email),
    /** Signs a new address up from Node; resolves with { session, userId, client }. */
    signUp: async (email) => {
      const { client, user, session } = await server.signIn({ email });
      return { client, session, userId: user.id };
    },
    /** A Node client that acts with the given access token. */
    clientAs: (accessToken) => server.client({ global: { headers: { Authorization: `Bearer ${accessToken}` } } }),
  };
}

/** The web storage key under which the backend client keeps the session for `url`. */
export function sessionStorageKey(url) {
  return `sb-${new URL(url).hostname.split('.')[0]}-auth-token`;
}

/**
 * Builds the interface layer for the given backend into a temporary folder.
 * Resolves with the folder; the caller removes it.
 */
export async function buildUiFor(backendUrl) {
  const outDir = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-identity-ui-'));
  const saved = process.env.VELLIQ_BACKEND_URL;
  process.env.VELLIQ_BACKEND_URL = backendUrl;
  try {
    await build({
      configFile: path.join(repoRoot, 'ui/vite.config.ts'),
      logLevel: 'error',
      build: { outDir, emptyOutDir: true },
    });
  } finally {
    if (saved === undefined) delete process.env.VELLIQ_BACKEND_URL;
    else process.env.VELLIQ_BACKEND_URL = saved;
  }
  return outDir;
}

/** Serves a build folder on a free loopback port; unknown paths answer index.html. */
export function serveFolder(root) {
  return serveUi({ dir: root });
}
