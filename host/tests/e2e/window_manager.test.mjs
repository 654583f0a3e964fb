// Under a real window manager (openbox): a second launch while the window is
// minimised brings it back and gives it the focus; one program remains.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { programPath, startDesktop } from './harness.mjs';

let desktop;
let windowManager;
let program;

/** Starts openbox on the test display; resolves with null once it manages the screen, or with how it ended. */
async function startWindowManager() {
  const child = spawn('openbox', ['--sm-disable'], { env: desktop.env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  windowManager = child;
  let log = '';
  child.stderr.on('data', (chunk) => (log += chunk));
  const exited = new Promise((resolve) =>
    child.once('close', (code, signal) => resolve(`openbox ended (${signal ?? `status ${code}`}): ${log.trim()}`)),
  );
  const managing = desktop
    .waitFor(() => xprop('-root', '_NET_SUPPORTING_WM_CHECK').includes('window id'), 'openbox to manage the screen')
    .then(
      () => null,
      (error) => error.message,
    );
  return Promise.race([managing, exited]);
}

/** Kills a process group that may already be gone. */
function killGroup(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch (error) {
    if (error.code !== 'ESRCH') throw error;
  }
}

before(async () => {
  desktop = await startDesktop({ startProgram: false });
  // The window manager is not ours: if it ends before managing the screen, it
  // gets one more start, and a second failure says how both ended.
  const first = await startWindowManager();
  if (!first) return;
  const second = await startWindowManager();
  if (second) throw new Error(`no window manager: ${first}; then ${second}`);
});
after(async () => {
  try {
    killGroup(program);
    killGroup(windowManager);
  } finally {
    await desktop?.stop();
  }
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
