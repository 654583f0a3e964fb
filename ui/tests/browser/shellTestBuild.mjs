// Builds the interface layer in test mode (which adds the window.__velliqTest
// hook for setting the session view and the held key) into a temporary folder.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { repoRoot } from './harness.mjs';

const run = promisify(execFile);

/** Resolves with { dir, remove } once the test-mode build is written. */
export async function buildTestModeUi() {
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-ui-test-'));
  await run(
    process.execPath,
    [
      path.join(repoRoot, 'node_modules/vite/bin/vite.js'),
      'build',
      '--config',
      'ui/vite.config.ts',
      '--mode',
      'test',
      '--outDir',
      dir,
      '--logLevel',
      'error',
    ],
    { cwd: repoRoot, maxBuffer: 16 * 1024 * 1024 },
  );
  return { dir, remove: () => fsp.rm(dir, { recursive: true, force: true }) };
}
