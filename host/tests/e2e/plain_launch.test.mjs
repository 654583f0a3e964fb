// The program as a user starts it: no automation, the window opens the
// embedded page by itself, and File → Quit (Ctrl+Q) ends it. The headless X
// server has only software GL, so the page is drawn without compositing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { programPath, startDesktop } from './harness.mjs';

let desktop;
before(async () => {
  desktop = await startDesktop({ startProgram: false });
});
after(() => desktop?.stop());

/** How many colours the whole screen shows now: a blank or black window shows one or two. */
function coloursOnScreen() {
  const shot = spawnSync('sh', ['-c', 'import -window root png:- | convert png:- -format %k info:'], {
    env: desktop.env,
    encoding: 'utf8',
  });
  return Number(shot.stdout.trim()) || 0;
}

test('opens velliq://app/ on its own, drawn without compositing on software GL, and quits on Ctrl+Q with status 0', async () => {
  // GLib prints debug messages on standard output.
  const program = spawn(programPath, [], { env: { ...desktop.env, G_MESSAGES_DEBUG: 'velliq' }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  program.stdout.on('data', (chunk) => (output += chunk));
  program.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => program.once('exit', (code, signal) => resolve({ code, signal })));
  try {
    await desktop.waitFor(() => output.includes('page load finished: velliq://app/'), 'the first page load', 30000);
    assert.match(output, /GL devices: \d+ .*; drawing without compositing \(software GL\)/);
    // The welcome screen's text, buttons and brand mark are painted, not a blank window.
    await desktop.waitFor(() => coloursOnScreen() > 50, 'the page painted on the screen', 15000);
    const focus = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Velliq$', 'windowfocus', '--sync'], {
      env: desktop.env,
      encoding: 'utf8',
    });
    assert.equal(focus.status, 0, focus.stderr);
    // Typed into the focused window as a keyboard would: sent to the window
    // itself, the key's release could find it already gone once Ctrl+Q quit.
    const quit = spawnSync('xdotool', ['key', 'ctrl+q'], { env: desktop.env, encoding: 'utf8' });
    assert.equal(quit.status, 0, quit.stderr);
    assert.deepEqual(await exited, { code: 0, signal: null });
    assert.deepEqual(desktop.programPids(), []);
  } finally {
    program.kill('SIGKILL');
  }
});
