// The program as a user starts it: no automation, the window opens the
// embedded page by itself, and File → Quit (Ctrl+Q) ends it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { programPath, startDesktop } from './harness.mjs';

let desktop;
before(async () => {
  desktop = await startDesktop({ startProgram: false });
});
after(() => desktop?.stop());

test('opens velliq://app/ on its own and quits on Ctrl+Q with status 0', async () => {
  // GLib prints debug messages on standard output.
  const program = spawn(programPath, [], { env: { ...desktop.env, G_MESSAGES_DEBUG: 'velliq' }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  program.stdout.on('data', (chunk) => (output += chunk));
  program.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => program.once('exit', (code, signal) => resolve({ code, signal })));
  try {
    await desktop.waitFor(() => output.includes('page load finished: velliq://app/'), 'the first page load', 30000);
    const quit = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Velliq$', 'windowfocus', '--sync', 'key', 'ctrl+q'], {
      env: desktop.env,
      encoding: 'utf8',
    });
    assert.equal(quit.status, 0, quit.stderr);
    assert.deepEqual(await exited, { code: 0, signal: null });
    assert.deepEqual(desktop.programPids(), []);
  } finally {
    program.kill('SIGKILL');
  }
});
