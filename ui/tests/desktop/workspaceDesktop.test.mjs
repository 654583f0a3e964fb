// The workspace frame inside the real desktop program: after signing up and
// creating the key, the window at its 720 px minimum shows the narrow
// presentation and a wide window the three panes on the same address; a
// theme chosen in Settings paints the page and survives a restart.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { startDesktop } from '../../../host/tests/e2e/harness.mjs';
import { startBackend, stopBackends } from '../browser/identityE2e.mjs';
import { signUpWithKey } from './desktopSignUp.mjs';

const BUILT_BACKEND_PORT = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);

describe('workspace frame in the desktop program', () => {
  let backend;
  let desktop;
  before(async () => {
    backend = await startBackend({ port: BUILT_BACKEND_PORT });
    desktop = await startDesktop();
  });
  after(async () => {
    await desktop?.stop();
    await stopBackends();
  });

  const path = async () => {
    const url = new URL(await desktop.currentUrl());
    return url.pathname + url.search;
  };
  const present = (css) => desktop.execute((s) => document.querySelector(s) !== null, css);

  /** Saves a picture for a look by eye (with VELLIQ_SCREENSHOT_DIR) once the page has drawn two frames since the last change. */
  async function picture(name) {
    if (!process.env.VELLIQ_SCREENSHOT_DIR) return;
    await desktop.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
    await desktop.screenshot(`${process.env.VELLIQ_SCREENSHOT_DIR}/${name}.png`);
  }

  /** Resizes the program's window; the window manager-less X server applies the size hints itself. */
  function resizeWindow(width, height) {
    const r = spawnSync(
      'xdotool',
      ['search', '--onlyvisible', '--name', '^Velliq', 'windowsize', '--sync', String(width), String(height)],
      {
        env: desktop.env,
        encoding: 'utf8',
      },
    );
    assert.equal(r.status, 0, r.stderr);
  }

  it('signs up and creates the key, reaching the workspace', async () => {
    await signUpWithKey(desktop, backend, { prefix: 'frame' });
    await desktop.open('/notes?tag=work%2Fdeep&id=abc');
    await desktop.waitFor(() => present('[data-pane="entry"], [role="tablist"]'), 'the workspace', 15000);
  });

  it('at the 720 px minimum the tab bar shows; wide, the three panes on the same address', async () => {
    resizeWindow(600, 600);
    await desktop.waitFor(() => present('[role="tablist"]'), 'the narrow presentation');
    assert.equal(await desktop.execute('return window.innerWidth'), 720);
    assert.equal(await present('[data-pane]'), false);

    resizeWindow(1200, 760);
    await desktop.waitFor(() => present('[data-pane="entry"]'), 'the wide presentation');
    assert.equal(await present('[role="tablist"]'), false);
    assert.equal(await desktop.execute(() => document.querySelector('[data-slot="entry-pane"]').dataset.entryId), 'abc');
    assert.equal(await path(), '/notes?tag=work%2Fdeep&id=abc');
    await picture('desktop-wide-light');
  });

  it('a dark theme chosen in Settings paints the page and survives a restart', async () => {
    await desktop.click('button[aria-label="Open settings"]');
    await desktop.waitFor(() => present('[aria-label="Dark mode"]'), 'the settings panel');
    await desktop.click('[aria-label="Dark mode"]');
    await desktop.click('[data-action="theme"]');
    await desktop.click('[aria-label="Midnight theme"]');
    await desktop.click('[aria-label="Close theme picker"]');
    const painted = () => desktop.execute(() => getComputedStyle(document.body).getPropertyValue('--velliq-bg').trim().toUpperCase());
    assert.equal(await painted(), '#0E1320');

    await desktop.restart();
    await desktop.open('/journal');
    await desktop.waitFor(() => present('[data-pane="entry"], [role="tablist"]'), 'the workspace after the restart', 15000);
    assert.equal(await painted(), '#0E1320');
    assert.equal(await desktop.execute(() => document.body.dataset.velliqTheme), 'dark');
    await picture('desktop-wide-dark');
    resizeWindow(600, 700);
    await desktop.waitFor(() => present('[role="tablist"]'), 'the narrow presentation');
    await picture('desktop-narrow-dark');
  });
});
