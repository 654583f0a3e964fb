// Under a real window manager (openbox): a second launch while the window is
// minimised brings it back and gives it the focus; one program remains.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { programPath, startDesktop } from './harness.mjs';

let desktop;
let windowManager;
let program;
before(async () => {
  desktop = await startDesktop({ startProgram: false });
  windowManager = spawn('openbox', ['--sm-disable'], { env: desktop.env, stdio: 'ignore', detached: true });
  await desktop.waitFor(() => xprop('-root', '_NET_SUPPORTING_WM_CHECK').includes('window id'), 'openbox to manage the screen');
});
after(async () => {
  if (program && program.exitCode === null) process.kill(-program.pid, 'SIGKILL');
  if (windowManager) process.kill(-windowManager.pid, 'SIGKILL');
  await desktop?.stop();
});

function xdotool(...args) {
  return spawnSync('xdotool', args, { env: desktop.env, encoding: 'utf8' }).stdout.trim();
}
function xprop(...args) {
  return spawnSync('xprop', args, { env: desktop.env, encoding: 'utf8' }).stdout;
}
const programWindow = () => xdotool('search', '--onlyvisible', '--name', '^Velliq$').split('\n').filter(Boolean)[0];
const minimised = (id) => /window state: Iconic/.test(xprop('-id', id, 'WM_STATE'));
const active = () => xdotool('getactivewindow');

test('a second launch restores the minimised window and focuses it', async () => {
  program = spawn(programPath, [], {
    env: { ...desktop.env, G_MESSAGES_DEBUG: 'velliq' },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  let output = '';
  for (const stream of [program.stdout, program.stderr]) stream.on('data', (chunk) => (output += chunk));
  await desktop.waitFor(() => output.includes('page load finished: velliq://app/'), 'the first page load', 30000);
  const id = await desktop.waitFor(programWindow, 'the program window');

  for (const round of [1, 2]) {
    xdotool('windowminimize', '--sync', id);
    await desktop.waitFor(() => minimised(id), `the window to be minimised (${round})`);
    assert.notEqual(active(), id);

    const second = await desktop.launchAgain();
    assert.equal(second.code, 0, second.output);
    await desktop.waitFor(() => !minimised(id) && active() === id, `the window to come back with the focus (${round})`);
    assert.match(xprop('-id', id, '_NET_WM_STATE'), /^(?!.*_NET_WM_STATE_HIDDEN)/s);
    assert.equal(desktop.programPids().length, 1);
  }
});
